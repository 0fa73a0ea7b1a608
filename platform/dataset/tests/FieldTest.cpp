// Field classes: their native buffers, As... accessors, ranges, validation and change
// events, required and read-only fields, blobs.
#include "AnsiCodePage.h"
#include "ErrorText.h"
#include "MemDataSet.h"
#include "TestDir.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Gives each test its own open dataset with a new row in insert state, so values can be set at
// once. Field numbers follow the order of the definitions, and the sizes chosen here are what the
// truncation and DataSize checks rely on.
class FieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    ds.SetName("DS");
    ds.DefineField("S", ftString, 5);
    ds.DefineField("W", ftWideString, 4);
    ds.DefineField("SI", ftSmallint);
    ds.DefineField("I", ftInteger);
    ds.DefineField("WO", ftWord);
    ds.DefineField("L", ftLargeint);
    ds.DefineField("F", ftFloat);
    ds.DefineField("B", ftBoolean);
    ds.DefineField("D", ftDate);
    ds.DefineField("T", ftTime);
    ds.DefineField("DT", ftDateTime);
    ds.DefineField("M", ftMemo);
    ds.DefineField("WM", ftWideMemo);
    ds.DefineField("BL", ftBlob);
    // REQ blocks Post until it has a value, so tests that post must fill it first. RO refuses
    // values even while inserting.
    ds.DefineField("REQ", ftString, 10, true);
    ds.DefineField("RO", ftInteger, 0, false, faReadonly);
    ds.Open();
    ds.Append();
  }
  // An unknown name raises in FieldByName, so a mistyped name fails with a message and doesn't
  // hand back null.
  TField* F(const char* name) { return ds.FieldByName(name); }

  TMemDataSet ds;
};

} // namespace

TEST_F(FieldTest, DefaultFieldsTakeTheClassOfTheirType) {
  EXPECT_NE(dynamic_cast<TStringField*>(F("S")), nullptr);
  EXPECT_NE(dynamic_cast<TWideStringField*>(F("W")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(F("SI")), nullptr);
  EXPECT_NE(dynamic_cast<TWordField*>(F("WO")), nullptr);
  EXPECT_NE(dynamic_cast<TLargeintField*>(F("L")), nullptr);
  EXPECT_NE(dynamic_cast<TDateField*>(F("D")), nullptr);
  EXPECT_NE(dynamic_cast<TMemoField*>(F("M")), nullptr);
  EXPECT_NE(dynamic_cast<TWideMemoField*>(F("WM")), nullptr);
  EXPECT_EQ(F("S")->Size(), 5);
  // The buffer has room for a terminator: 5 single-byte characters plus 1 make 6, and for W 4
  // two-byte units plus 1 make 10 bytes.
  EXPECT_EQ(F("S")->DataSize(), 6);
  EXPECT_EQ(F("W")->DataSize(), 10);
  EXPECT_TRUE(F("REQ")->Required());
  EXPECT_TRUE(F("RO")->ReadOnly());
  EXPECT_EQ(F("I")->FieldNo(), 4);
  EXPECT_EQ(ErrorText([&] { ds.FieldByName("NOPE"); }), "DS: Field 'NOPE' not found");
}

TEST_F(FieldTest, TextFieldsStoreTheCodePageAndCutAtTheirSize) {
  // The size counts characters of the code page, not UTF-8 bytes: nine letters are cut to five,
  // which take seven bytes in UTF-8 but only five in the field. Cutting the UTF-8 form at five
  // bytes would keep fewer letters.
  F("S")->SetAsString("árvíztűrő");
  EXPECT_EQ(F("S")->AsString(), "árvíz");
  char native[6] = {};
  ASSERT_TRUE(F("S")->GetData(native));
  EXPECT_EQ(std::string(native), Utf8ToAnsi("árvíz")); // one byte per letter
  // Numbers are stored as text in the user's format, so 2.5 becomes "2,5" and reads back through
  // the same format.
  F("S")->SetAsFloat(2.5);
  EXPECT_EQ(F("S")->AsString(), "2,5");
  EXPECT_DOUBLE_EQ(F("S")->AsFloat(), 2.5);
  F("S")->SetAsBoolean(true);
  EXPECT_EQ(F("S")->AsString(), "T");
  EXPECT_TRUE(F("S")->AsBoolean());
  // Text that isn't a number raises when read as an integer, but text that isn't a known true
  // value simply reads as false.
  F("S")->SetAsString("x1");
  EXPECT_THROW(F("S")->AsInteger(), EConvertError);
  EXPECT_FALSE(F("S")->AsBoolean());
  F("S")->SetAsInteger(-42);
  EXPECT_EQ(F("S")->AsInteger(), -42);
  EXPECT_EQ(F("S")->AsVariant().VarType(), varString);

  F("W")->SetAsWideString(u"őűőűőű");
  EXPECT_EQ(F("W")->AsWideString(), u"őűőű");
  EXPECT_EQ(F("W")->AsString(), "őűőű");
  EXPECT_EQ(F("W")->AsVariant().VarType(), varOleStr);
}

TEST_F(FieldTest, IntegerFieldsCheckTheirRange) {
  const struct {
    const char* field;
    int64_t value;
    const char* error; // empty when accepted
  } cases[] = {
      {"SI", 32767, ""},
      {"SI", 40000,
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"WO", 65535, ""},
      {"WO", -1, "-1 is not a valid value for field 'WO'. The allowed range is 0 to 65535"},
      {"I", INT32_MIN, ""},
      {"I", int64_t(INT32_MAX) + 1,
       "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {"L", INT64_MAX, ""},
  };
  // Values go in through SetAsLargeInt for every field type, so one such as 40000 reaches the
  // range check of a 16-bit field intact and isn't narrowed on the way.
  for (const auto& c : cases) {
    // Starting from null lets the check after a refusal show that nothing was stored.
    F(c.field)->Clear();
    EXPECT_EQ(ErrorText([&] { F(c.field)->SetAsLargeInt(c.value); }),
              *c.error ? c.error : "(no error)")
        << c.field << " " << c.value;
    if (*c.error) {
      EXPECT_TRUE(F(c.field)->IsNull()) << "a refused value changes nothing";
    } else {
      EXPECT_EQ(F(c.field)->AsLargeInt(), c.value);
    }
  }
  auto* integer = static_cast<TIntegerField*>(F("I"));
  // Limits set on the field replace the range of the type, in the check and in the message: 11 is
  // refused although a 32-bit integer holds it.
  integer->SetMinValue(1);
  integer->SetMaxValue(10);
  EXPECT_EQ(ErrorText([&] { integer->SetAsInteger(11); }),
            "11 is not a valid value for field 'I'. The allowed range is 1 to 10");
  integer->SetAsFloat(2.5); // rounded to the even neighbour
  EXPECT_EQ(integer->AsInteger(), 2);
  // Blanks around a number are ignored, but any other extra character, as in "7x", refuses the
  // whole text.
  integer->SetAsString(" 7 ");
  EXPECT_EQ(integer->AsString(), "7");
  EXPECT_EQ(ErrorText([&] { integer->SetAsString("7x"); }), "'7x' is not a valid integer value");
  integer->SetAsString("");
  EXPECT_TRUE(integer->IsNull());
  EXPECT_EQ(integer->AsString(), "");
  EXPECT_TRUE(integer->AsVariant().IsNull());
  EXPECT_EQ(ErrorText([&] { integer->AsBoolean(); }), "Cannot access field 'I' as type Boolean");
  // 2 to the power of 40 fits the 64-bit field but not a 32-bit result, so AsInteger raises and
  // doesn't return the low bits.
  F("L")->SetAsLargeInt(int64_t(1) << 40);
  EXPECT_THROW(F("L")->AsInteger(), EIntOverflow);
  EXPECT_EQ(F("L")->AsVariant().VarType(), varInt64);
}

TEST_F(FieldTest, FloatAndBooleanFieldsReadTheUserFormat) {
  F("F")->SetAsString("3,25");
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 3.25);
  EXPECT_EQ(F("F")->AsString(), "3,25");
  // Only the decimal comma is accepted. A point is refused, not taken for a separator, so "3.25"
  // can't turn into 325.
  EXPECT_EQ(ErrorText([&] { F("F")->SetAsString("3.25"); }),
            "'3.25' is not a valid floating point value");
  EXPECT_THROW(F("F")->SetAsFloat(NAN), EConvertError);
  F("F")->SetAsFloat(2.5);
  EXPECT_EQ(F("F")->AsInteger(), 2);
  // A string inside a Variant is parsed by the same user format as SetAsString.
  F("F")->SetValue(Variant("1,5"));
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 1.5);

  auto* flag = static_cast<TBooleanField*>(F("B"));
  flag->SetAsString("t");
  EXPECT_TRUE(flag->AsBoolean());
  EXPECT_EQ(flag->AsString(), "True");
  // The native form is a 16-bit integer in which true is -1, not 1, so code reading the buffer
  // must not compare it with 1.
  int16_t native = 0;
  flag->GetData(&native);
  EXPECT_EQ(native, -1);
  // The first text stands for true and the second for false. Input is matched without regard to
  // case and shown in the spelling given here: "nem" comes back as "Nem".
  flag->SetDisplayValues("Igen;Nem");
  flag->SetAsString("nem");
  EXPECT_EQ(flag->AsString(), "Nem");
  EXPECT_EQ(ErrorText([&] { flag->SetAsString("x"); }),
            "'x' is not a valid boolean value for field 'B'");
  EXPECT_EQ(ErrorText([&] { flag->AsInteger(); }), "Cannot access field 'B' as type Integer");
  flag->SetValue(Variant(1));
  EXPECT_TRUE(flag->AsBoolean());
}

TEST_F(FieldTest, DateAndTimeFieldsKeepTheNativeForms) {
  const TDateTime day = EncodeDate(2024, 3, 15);
  F("D")->SetAsString("2024.03.15");
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), day);
  EXPECT_EQ(F("D")->AsString(), "2024.03.15");
  // The buffer holds a 32-bit day number, the TDateTime day shifted by DateDelta, so it can't be
  // used as a TDateTime without subtracting that again.
  int32_t dayNumber = 0;
  F("D")->GetData(&dayNumber);
  EXPECT_EQ(dayNumber, DateDelta + static_cast<int32_t>(day));
  F("D")->SetAsDateTime(day + 0.75); // the time of day is dropped
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), day);

  F("T")->SetAsString("12:30:05");
  EXPECT_EQ(F("T")->AsString(), "12:30:05");
  // A time is held as milliseconds since midnight: 12:30:05 is 45005 seconds, so 45005000.
  int32_t msecs = 0;
  F("T")->GetData(&msecs);
  EXPECT_EQ(msecs, (12 * 3600 + 30 * 60 + 5) * 1000);

  F("DT")->SetValue(Variant::FromDateTime(day + EncodeTime(9, 5, 7, 0)));
  EXPECT_EQ(F("DT")->AsString(), "2024.03.15 9:05:07");
  // A date and time is one double in milliseconds, counted from the same shifted day origin as the
  // date field. The 9:05:07 part adds 32707 seconds, or 32707000.
  double native = 0;
  F("DT")->GetData(&native);
  EXPECT_DOUBLE_EQ(native,
                   (DateDelta + day) * double(MSecsPerDay) + (9 * 3600 + 5 * 60 + 7) * 1000);
  // Even in a leap year February ends on the 29th. The date is refused, not rolled over into
  // March.
  EXPECT_EQ(ErrorText([&] { F("DT")->SetAsString("2024.02.30"); }),
            "'2024.02.30' is not a valid date and time");
  EXPECT_THROW(F("D")->SetAsDateTime(-700000), EConvertError); // before year 1
}

TEST_F(FieldTest, BlobFieldsGoThroughStreams) {
  auto* memo = static_cast<TMemoField*>(F("M"));
  EXPECT_TRUE(memo->IsNull());
  memo->SetAsString("őrölt\r\nsor");
  EXPECT_TRUE(memo->Modified());
  EXPECT_EQ(memo->AsString(), "őrölt\r\nsor");
  // A memo stores code page bytes, so BlobSize counts those and not the length of the UTF-8 text.
  const std::string ansi = Utf8ToAnsi("őrölt\r\nsor");
  EXPECT_EQ(memo->AsBytes(), std::vector<uint8_t>(ansi.begin(), ansi.end()));
  EXPECT_EQ(memo->BlobSize(), static_cast<int64_t>(ansi.size()));

  auto* wide = static_cast<TWideMemoField*>(F("WM"));
  wide->SetAsString("ab");
  // A wide memo stores UTF-16 with the low byte first, so two letters take four bytes.
  EXPECT_EQ(wide->AsBytes(), (std::vector<uint8_t>{'a', 0, 'b', 0}));
  EXPECT_EQ(wide->AsVariant().AsString(), "ab");

  auto* blob = static_cast<TBlobField*>(F("BL"));
  blob->SetAsBytes({1, 2, 3});
  // Upper case marks a blob with contents. An empty one shows "(Blob)", as checked after Clear
  // below, so the two texts differ only in case.
  EXPECT_EQ(blob->DisplayText(), "(BLOB)");
  // Without a value in REQ, Post would raise and the blob checks below would never run.
  F("REQ")->SetAsString("x");
  ds.Post();
  EXPECT_FALSE(blob->Modified());
  EXPECT_EQ(blob->AsBytes(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(memo->AsString(), "őrölt\r\nsor");
  // Clear inside an edit touches only the row being edited: Cancel brings the three posted bytes
  // back.
  ds.Edit();
  blob->Clear();
  EXPECT_TRUE(blob->IsNull());
  EXPECT_EQ(blob->DisplayText(), "(Blob)");
  ds.Cancel();
  EXPECT_EQ(blob->AsBytes().size(), 3u);
}

// The error raised by the change event doesn't reach the caller of SetAsString. It goes to the
// handler installed here, and the text stays stored.
TEST_F(FieldTest, AChangeEventFailingInsideAStreamGoesToTheProgramHandler) {
  std::vector<std::string> handled;
  SetApplicationExceptionHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      handled.push_back(e.Message());
    }
  });
  F("M")->OnChange = [](TField&) { DatabaseError("refused"); };
  F("M")->SetAsString("x"); // the stream's close raises the change event
  // The handler refers to the local vector, so it must be removed before the test ends, or a later
  // error would write to a destroyed object.
  SetApplicationExceptionHandler(nullptr);
  EXPECT_EQ(handled, (std::vector<std::string>{"refused"}));
  EXPECT_EQ(F("M")->AsString(), "x");
  // The size is over the limit as well, but the open dataset is reported first. The field without
  // a dataset below gets past that check and shows the size error.
  EXPECT_EQ(ErrorText([&] { F("S")->SetSize(MaxFieldSize + 1); }),
            "DS: Cannot perform this operation on an open dataset");
  TStringField loose;
  EXPECT_EQ(ErrorText([&] { loose.SetSize(MaxFieldSize + 1); }), "Invalid field size");
}

TEST_F(FieldTest, BlobFilesLoadAndSave) {
  TTestDir dir;
  const std::string in = dir / "in.bmp", out = dir / "out.bmp";
  // The length is given because the data holds a zero byte, where a plain literal would end after
  // "BM". The stream is a temporary, so the file is closed and complete before LoadFromFile reads
  // it.
  std::ofstream(in, std::ios::binary) << std::string("BM\0\x01\xff", 5);
  auto* blob = static_cast<TBlobField*>(F("BL"));
  blob->LoadFromFile(in);
  EXPECT_EQ(blob->AsBytes(), (std::vector<uint8_t>{'B', 'M', 0, 1, 0xff}));
  blob->SaveToFile(out);
  std::ifstream saved(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), std::string("BM\0\x01\xff", 5));
  EXPECT_THROW(blob->LoadFromFile(dir / "missing.bmp"), EFOpenError);
  EXPECT_THROW(blob->SaveToFile(dir / "no/such/dir.bmp"), EFCreateError);
  EXPECT_EQ(blob->AsBytes().size(), 5u) << "a failed load keeps the contents";
}

TEST_F(FieldTest, ValidationSeesTheNewValueAndMayRefuseIt) {
  TField* field = F("I");
  // Set before the handlers are attached, so this value leaves no entry in the log.
  field->SetAsInteger(1);
  std::vector<std::string> log;
  // During validation the field already reads as the new value. Raising here restores the old one
  // and skips OnChange: -3 is logged as validated but never as changed, and the field still holds
  // 5.
  field->OnValidate = [&](TField& f) {
    log.push_back("validate " + f.AsString());
    if (f.AsInteger() < 0) DatabaseError("negative");
  };
  field->OnChange = [&](TField& f) { log.push_back("change " + f.AsString()); };
  field->SetAsInteger(5);
  EXPECT_THROW(field->SetAsInteger(-3), EDatabaseError);
  EXPECT_EQ(field->AsInteger(), 5);
  // Clearing runs through both events as well. The null value passes the handler's test for
  // negative numbers and is logged as empty text.
  field->Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"validate 5", "change 5", "validate -3", "validate ",
                                           "change "}));
}

TEST_F(FieldTest, RequiredAndReadOnlyFieldsRefuseBeforeStoring) {
  EXPECT_EQ(ErrorText([&] { F("REQ")->Clear(); }), "Field 'REQ' must have a value");
  EXPECT_EQ(ErrorText([&] { F("RO")->SetAsInteger(1); }), "Field 'RO' cannot be modified");
  // Error messages use the display label once there is one. Before that, the field name appears.
  F("REQ")->SetDisplayLabel("Név");
  EXPECT_EQ(ErrorText([&] { ds.Post(); }), "Field 'Név' must have a value");
  // A refused Post keeps the row in insert state, so the missing value can be filled in and the
  // row posted again.
  EXPECT_EQ(ds.State(), dsInsert);
  F("REQ")->SetAsString("x");
  ds.Post();
  // After Post the dataset is no longer editing, so setting a value is refused although CanModify
  // still answers true for the field.
  EXPECT_EQ(ErrorText([&] { F("I")->SetAsInteger(1); }), "DS: Dataset not in edit or insert mode");
  EXPECT_FALSE(F("RO")->CanModify());
  EXPECT_TRUE(F("I")->CanModify());
}
