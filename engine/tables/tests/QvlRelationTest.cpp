/*
 * Exercises access to table records: writing and reading fields as text, as typed values and as
 * raw bytes, then the notifications a table sends and a virtual relation laid over it. The field
 * tests share a fixture that holds one table and one record buffer, and they mostly change that
 * buffer without storing it. Values go in through text or through a data value paired with its
 * type, and are read back as text to see what was really kept. Failures come back as negative
 * results, and a refused value must leave the old one in place.
 */
#include "BaseTableTestSupport.h"

#include "QvlAliasRelation.h"
#include "QvlNumericTypes.h"
#include "QvlRelationList.h"
#include "hvDateUtils.h"

#include <cmath>

namespace {

// A table with one column of each kind the typed access distinguishes.
std::vector<TColumnSpec> EveryKind() {
  // Tests address these columns by position, counted from 1, so a column inserted in the middle
  // shifts the field numbers used throughout the fixture's tests. New kinds belong at the end.
  return {{"C", qctChar, 1, qcoNullable, "", ""},
          {"S", qctString, 10, qcoNullable, "", ""},
          {"I", qctInt16, 0, qcoNullable, "", ""},
          {"F", qctFloat, 2, qcoNullable, "", ""},
          {"BY", qctByte, 0, qcoNullable, "", ""},
          {"BO", qctBoolean, 0, qcoNullable, "", ""},
          {"D", qctDate, 0, qcoNullable, "", ""},
          {"M", qctMemo, 0, 0, "", ""},
          {"E", qctEnum, 0, qcoNullable, "red,green,blue", ""},
          {"L", qctLongInt, 0, qcoNullable, "", ""},
          {"T", qctTime, 3, qcoNullable, "", ""},
          {"DT", qctDateTime, 0, qcoNullable, "", ""},
          {"W", qctWideString, 10, qcoNullable, "", ""},
          {"I64", qctInt64, 0, qcoNullable, "", ""},
          {"G", qctGuid, 0, qcoNullable, "", ""},
          {"B", qctBlob, 0, 0, "", ""}};
}

class Fields : public BaseTableTest {
protected:
  void SetUp() override {
    BaseTableTest::SetUp();
    T = Create("kinds", 6, EveryKind());
    // The buffer must have the table's full record size before InitRecord fills it.
    Rec.assign(size_t(T->RecordSize()), 0);
    T->InitRecord(Rec.data(), false);
  }
  // Hands over an existing text in every case. Null is written by calling SetAsStringA directly
  // with a null pointer.
  int16_t Set(int16_t field, const char* text) {
    const AnsiString s = text;
    return T->SetAsStringA(Rec.data(), field, &s, false);
  }
  std::string Get(int16_t field) { return FieldText(*T, Rec.data(), field); }

  std::unique_ptr<TQvlBaseTable> T;
  std::vector<uint8_t> Rec;
};

TEST_F(Fields, TextsOfEveryColumnKind) {
  struct Case {
    int16_t Field;
    const char* Text;
    const char* Read;
  };
  const Case cases[] = {
      {1, "x", "x"},
      {2, "hello", "hello"},
      {3, "-12", "-12"},
      {4, "3.14159", "3.14"},
      {5, "200", "200"},
      {6, "True", "True"},
      {6, "true", "False"}, // only "Ja" and "True" are true
      {6, "Ja", "True"},
      {7, "24.12.2020", "24.12.2020"},
      {7, "31.12.2020 13:00", "01.01.2021"}, // past noon counts as the next day
      {9, "green", "green"},
      {9, "\x03", "blue"}, // a code character is the value itself
      {10, "123456", "123456"},
      {11, "12:34:56", "12:34:56.000"},
      {13, "wide", "wide"},
      {14, "-9000000000", "-9000000000"},
      {15, "{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
  };
  // The cases share one record, so a later case for the same field overwrites the earlier one.
  // Each is therefore read back at once. The read text can differ from the written one: 3.14159
  // becomes 3.14 in a column with two decimals.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(T->GetFieldName(c.Field)) + " <- " + c.Text);
    ASSERT_EQ(Set(c.Field, c.Text), 0) << Services->LastErrorMsg();
    EXPECT_EQ(Get(c.Field), c.Read);
  }
  // Null through a missing text, and the conversions that fail.
  for (int16_t field : {3, 4, 6, 7, 10, 14}) {
    // These fields still hold values from the cases above, so this shows null replacing a value.
    // GetAsStringA then returns 0, where a field with text returns 1.
    ASSERT_EQ(T->SetAsStringA(Rec.data(), field, nullptr, false), 0);
    AnsiString s;
    EXPECT_EQ(T->GetAsStringA(Rec.data(), field, s), 0) << field;
  }
  // The result is the negated error code: -55 here, with 55 kept as the last error.
  EXPECT_EQ(Set(3, "abc"), -55);
  EXPECT_EQ(Services->LastErrorCode(), 55);
  EXPECT_EQ(Set(9, "purple"), -55);
  EXPECT_EQ(Set(7, "no date"), -55);
  // A memo without a chain has no text.
  AnsiString memo;
  EXPECT_EQ(T->GetAsStringA(Rec.data(), 8, memo), 0);
  EXPECT_EQ(memo, "");
}

TEST_F(Fields, MemoAndBlobFieldsAreReadThroughTheirChains) {
  ASSERT_EQ(Set(2, "row"), 0);
  // Memo and blob contents travel beside the record, each tagged with its field number (8 and 16).
  // The blob text is built with an explicit length of 3, since its zero byte would otherwise end
  // it after one byte.
  ASSERT_GT(T->AppendRecord(Rec.data(),
                            {{8, "memo text", u""}, {16, std::string("\x01\x00\xff", 3), u""}}),
            0)
      << Services->LastErrorMsg();
  // Read back from the table so that the buffer holds the block indexes of the stored chains.
  ASSERT_EQ(T->ReadRecord(1, Rec.data()), 0);
  // The record holds block indexes only: values are the stored contents...
  TQvlDataValue value;
  ASSERT_EQ(T->GetValue(Rec.data(), 8, value, nullptr), 0);
  EXPECT_EQ(T->GetColumnDef(8)->DataType->GetAnsiString(value), "memo text");
  ASSERT_EQ(T->GetValue(Rec.data(), 16, value, nullptr), 0);
  EXPECT_EQ(T->GetColumnDef(16)->DataType->GetAnsiString(value), std::string("\x01\x00\xff", 3));
  // ...and texts are the markers, in both forms.
  for (const auto& [field, marker] :
       {std::pair{int16_t(8), u"Memo"}, std::pair{int16_t(16), u"Blob"}}) {
    WideString w;
    EXPECT_EQ(T->GetAsStringW(Rec.data(), field, w), 1);
    EXPECT_EQ(w, marker);
  }
}

TEST_F(Fields, StoredValuesOutsideTheColumnRangeChangeNothing) {
  const TQvlDataType* int64 = TQvlDataType::GetDataType(qctInt64, false, 6);
  TQvlDataValue v;
  // Wraps any number as a 64-bit value, so that the column's own range decides whether it is
  // accepted, not the type it arrives in.
  auto store = [&](int16_t field, int64_t n) {
    int64->SetInteger(v, n);
    return T->SetValue(Rec.data(), field, v, int64);
  };
  Set(3, "5");
  // 40000 is above 32767, the largest 16-bit value. The 5 stored before must survive.
  EXPECT_EQ(store(3, 40000), -81);
  EXPECT_EQ(Get(3), "5");
  // One more than 2147483647, the largest 32-bit value.
  EXPECT_EQ(store(10, 2147483648LL), -81);
  EXPECT_EQ(store(10, -1), 0);
  EXPECT_EQ(Get(10), "-1");
  EXPECT_EQ(store(5, 256), -81);
  // The checked assignment: null into a column that takes none, names of an enumeration.
  const TQvlDataType* text = TQvlDataType::GetStringType(qctString, true, 20, "", 6);
  TQvlDataValue name;
  text->SetAnsiString(name, AnsiString("red"));
  EXPECT_EQ(T->PutValue(Rec.data(), 9, name, text), 0);
  EXPECT_EQ(Get(9), "red");
  text->SetAnsiString(name, AnsiString("purple"));
  // PutValue tells its failures apart: -50 for a name the enumeration lacks, -44 for text that is
  // no number, -47 for null into a column that takes none.
  EXPECT_EQ(T->PutValue(Rec.data(), 9, name, text), -50);
  text->SetAnsiString(name, AnsiString("12"));
  EXPECT_EQ(T->PutValue(Rec.data(), 10, name, text), 0);
  EXPECT_EQ(Get(10), "12");
  text->SetAnsiString(name, AnsiString("twelve"));
  EXPECT_EQ(T->PutValue(Rec.data(), 10, name, text), -44);
  EXPECT_EQ(Get(10), "12");
  TQvlDataValue none;
  const TQvlDataType* nullType = TQvlDataType::GetNullType(6);
  // The options are 0 instead of qcoNullable, which makes the column refuse null.
  auto required = Create("required", 6, {{"N", qctLongInt, 0, 0, "", ""}});
  std::vector<uint8_t> r(size_t(required->RecordSize()));
  EXPECT_EQ(required->PutValue(r.data(), 1, none, nullType), -47);
}

// A float assigned to an integer column is rounded to the nearest integer (halves to the
// even neighbour); one beyond the column's range, or no number at all, is an overflow and
// changes nothing.
TEST_F(Fields, FloatsIntoIntegerColumnsRoundOrOverflow) {
  const TQvlDataType* real = TQvlDataType::GetDataType(qctFloat, false, 6);
  struct Case {
    int16_t Field;
    double Value;
    int16_t Result;
    const char* Stored;
  };
  // 2.5 becoming 2 is the telling case, as rounding halves away from zero would give 3. For the
  // 64-bit column the limit lies near 9.22e18, so 9.2e18 fits and 1e19 does not.
  const Case cases[] = {
      {10, 2.0, 0, "2"},
      {10, 3.5, 0, "4"},
      {10, 2.5, 0, "2"},
      {10, -7.5, 0, "-8"},
      {5, 255.4, 0, "255"},
      {14, 9.2e18, 0, "9200000000000000000"},
      {3, 40000.0, -81, "5"}, // not its low 16 bits
      {5, -1.0, -81, "5"},
      {10, 2147483648.0, -81, "5"},
      {10, 1e30, -81, "5"},
      {14, 1e19, -81, "5"},
      {14, std::nan(""), -81, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Field) + " " + std::to_string(c.Value));
    // A known 5 is put back before each case, so a refused value shows up as an unchanged 5.
    ASSERT_EQ(Set(c.Field, "5"), 0);
    TQvlDataValue v;
    real->SetDouble(v, c.Value);
    // Cleared so that the code checked below comes from PutValue. A success then expects 0.
    Services->ClearLastError();
    EXPECT_EQ(T->PutValue(Rec.data(), c.Field, v, real), c.Result);
    EXPECT_EQ(Services->LastErrorCode(), -c.Result);
    EXPECT_EQ(Get(c.Field), c.Stored);
  }
}

TEST_F(Fields, GenericReadsNeverWritePastTheBuffer) {
  Set(1, "q");
  Set(2, "abcdefghij");
  Set(4, "2.5");
  Set(13, "wwwwwwwwww");
  Set(15, "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  struct Case {
    int16_t Field, Form;
    int32_t Length;
    int16_t Result;
    std::string Expected; // the bytes written (for texts), empty: not checked
  };
  // Strings are cut to fit: abcdefghij in four bytes becomes abc and a zero in form 3, or a length
  // byte of 3 followed by abc in form 4. Fixed-size values are refused whole with -14, such as a
  // GUID, which needs sixteen bytes, offered fifteen.
  const Case cases[] = {
      {1, 3, 1, -14, ""}, // a character and its terminator need two bytes
      {1, 3, 2, 0, std::string("q\0", 2)},
      {2, 3, 4, 0, std::string("abc\0", 4)},
      {2, 4, 4, 0,
       std::string("\x03"
                   "abc",
                   4)},
      {2, 1, 8, -14, ""},
      {4, 0, 4, -14, ""}, // a double needs eight bytes
      {4, 3, 6, 0, std::string("2.500\0", 6)},
      {13, 5, 8, 0, ""}, // two characters and the terminator in eight bytes
      {13, 0, 3, 0, ""},
      {15, 0, 15, -14, ""},
      {15, 3, 10, 0, std::string("{01234567\0", 10)},
      {12, 1, 4, -14, ""},
      {8, 2, 8, -14, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.Field) + " form " + std::to_string(c.Form));
    // Sixteen extra bytes of 0xEE follow the length that is passed on. A write beyond that length
    // changes one of them and fails the loop below.
    std::vector<uint8_t> buffer(size_t(c.Length) + 16, 0xEE);
    int16_t indicator = -1;
    EXPECT_EQ(T->GetRecordField(Rec.data(), c.Field, c.Form, buffer.data(), c.Length, indicator),
              c.Result);
    for (size_t i = size_t(c.Length); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0xEE) << i;
    if (c.Result == 0 && !c.Expected.empty()) {
      // Compares the full length, terminator included, so an expected text must fill the buffer
      // exactly.
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.Length), c.Expected);
    }
    if (c.Result == -14) {
      EXPECT_EQ(buffer[0], 0xEE); // nothing written
    }
  }
  // The indicator tells null: a date of 0 read as a date-time float.
  double value = -1;
  // Field 7 was not set in this test, so it is still null. Both variables start at -1 to prove
  // that the call writes them.
  int16_t indicator = -1;
  ASSERT_EQ(T->GetRecordField(Rec.data(), 7, 2, &value, 8, indicator), 0);
  EXPECT_EQ(indicator, 0);
  EXPECT_EQ(value, 0.0);
}

TEST_F(Fields, ColumnsByNameTypeFamiliesAndLinks) {
  EXPECT_EQ(T->FindColumn("", false), 0);
  EXPECT_EQ(T->FindColumn("nothing", false), 0);
  // The result is the column's position, with 0 for no match. Passing true makes the case count,
  // so "s" no longer finds "S".
  EXPECT_EQ(T->FindColumn("s", false), 2);
  EXPECT_EQ(T->FindColumn("s", true), 0);
  // Compatibility goes by family: texts with memos, floats with links, enumerations with integers.
  // Dates and date-times stay apart, and a relation column does not even match its own type.
  EXPECT_TRUE(TQvlRelation::ColumnTypesCompatible(qctString, qctWideMemo));
  EXPECT_TRUE(TQvlRelation::ColumnTypesCompatible(qctFloat, qctLink));
  EXPECT_TRUE(TQvlRelation::ColumnTypesCompatible(qctEnum, qctInt64));
  EXPECT_FALSE(TQvlRelation::ColumnTypesCompatible(qctDate, qctDateTime));
  EXPECT_FALSE(TQvlRelation::ColumnTypesCompatible(qctRelation, qctRelation));
  std::string info;
  // Field 10 is a plain integer column without a link. Here the result is not the negated error
  // code: -9999 is returned and 162 is the last error.
  EXPECT_EQ(T->GetLinkInfo(10, 1, info), -9999);
  EXPECT_EQ(Services->LastErrorCode(), 162);
  EXPECT_TRUE(T->RecordFieldsEqual(Rec.data(), Rec.data()));
}

TEST_F(BaseTableTest, NotificationsWaitUntilTheLastDisableIsLifted) {
  auto t = Create("t", 6, {{"N", qctLongInt, 0, 0, "", ""}});
  EXPECT_EQ(t->IndexCount(), 0);
  TRecordingListener a, b;
  t->AddAccessor(&a);
  t->AddAccessor(&b);
  // Disabling is counted: two calls need two enabling calls. Whatever is reported in between is
  // not replayed one by one, so the record change and the emptying arrive as a single "relation
  // changed" when the count reaches zero.
  t->EnableNotifications(false);
  t->EnableNotifications(false);
  t->NotifyRecordChanged(1);
  t->EnableNotifications(true);
  t->NotifyRelationEmptied();
  EXPECT_TRUE(a.Events.empty());
  t->EnableNotifications(true);
  t->EnableNotifications(true); // at zero already: nothing
  EXPECT_EQ(a.Events, std::vector<std::string>{"relation changed"});
  t->RemoveAccessor(&a);
  t->NotifyRecordMoved(3, 9);
  EXPECT_EQ(a.Events.size(), 1u);
  EXPECT_EQ(b.Events, (std::vector<std::string>{"relation changed", "deleted 3 moved 9"}));
  // The listeners are destroyed before the table, as they were declared after it, so they are
  // taken off first.
  t->RemoveAccessor(&b);
}

TEST_F(BaseTableTest, VirtualRelationSharesTheBaseTableAndPassesNotificationsOn) {
  auto base = Create("orders", 6, OrderColumns(6));
  TQvlVirtualRelation alias(Services.get(), "second", base.get());
  ASSERT_EQ(alias.Open(false), 0);
  EXPECT_EQ(alias.Name(), "second");
  EXPECT_EQ(alias.Level(), 6);
  // rfind with position 0 tests for a prefix; the rest of the tag is left open.
  EXPECT_EQ(alias.GetTag().rfind("VirtualRelation_", 0), 0u);
  EXPECT_EQ(alias.InitIndex("x", nullptr), -82);
  TRecordingListener onBase, onAlias;
  base->AddAccessor(&onBase);
  alias.AddAccessor(&onAlias);
  // Appended through the alias: seen through the base, both listeners told.
  std::vector<uint8_t> rec(size_t(alias.RecordSize()));
  ASSERT_EQ(alias.InitRecord(rec.data(), true), 0);
  SetOrder(alias, rec.data(), "via alias", "x", 1);
  ASSERT_EQ(alias.AppendRecord(rec.data(), {}), 1);
  EXPECT_EQ(base->RecordCount(), 1);
  EXPECT_EQ(alias.RecordCount(), 1);
  // Changed through the base: seen through the alias.
  auto orig = rec;
  SetOrder(*base, rec.data(), "via base", "y", 2);
  ASSERT_EQ(base->ReplaceRecord(rec.data(), orig.data(), {}, 1), 0);
  std::vector<uint8_t> read(rec.size());
  ASSERT_EQ(alias.ReadRecord(1, read.data()), 0);
  EXPECT_EQ(FieldText(alias, read.data(), 2), "via base");
  // The append gave "relation changed" and the replacement "changed 1". Both listeners got both
  // events, whichever side made the change.
  EXPECT_EQ(onBase.Events, (std::vector<std::string>{"relation changed", "changed 1"}));
  EXPECT_EQ(onAlias.Events, onBase.Events);
  // The alias asks its own listeners whether a record is edited.
  onAlias.Editing = 1;
  // The listener on the alias claims record 1, which blocks an edit requested through the base
  // with -105. When the alias itself is named as the one asking, its own listeners do not count
  // against it.
  EXPECT_EQ(base->CheckEdit(1, nullptr), -105);
  EXPECT_EQ(base->CheckEdit(1, &alias), 0);
  base->EndEdit(1);
  alias.RemoveAccessor(&onAlias);
  base->RemoveAccessor(&onBase);
  // Closing the alias leaves the base table open.
  EXPECT_EQ(alias.Close(), 0);
  EXPECT_FALSE(alias.Active());
  EXPECT_TRUE(base->Active());
}

} // namespace
