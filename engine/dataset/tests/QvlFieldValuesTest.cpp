/*
 * Checks how column definitions are built from the engine's field specifications and how values
 * travel through them into a raw record and back. The fixture lays columns one after another in a
 * zeroed buffer; WriteFieldValue encodes a native value at the column's position and
 * ReadFieldValue decodes it and tells whether a value is present. A null pointer clears the column
 * on writing and asks only for presence on reading. Some tests also look at or set the bytes
 * directly, to pin the stored format and not just the round trip.
 */
#include "QvlFieldValues.h"
#include "DatasetTestSupport.h"
#include "QvlDefinitions.h"
#include "QvlFieldCodecs.h"

#include <cstring>
#include <gtest/gtest.h>

#include "StubDataSet.h"

namespace {

constexpr int16_t Level = 6;
// Option bits of a column. One with NullByte starts with an indicator byte, so its size is one
// more than its payload: 5 for a 32-bit integer.
constexpr uint8_t Nullable = 32, NullByte = 8;

TQvlFieldSpec Spec(int16_t type, int32_t param, uint8_t options, int16_t position, int16_t size,
                   const std::string& selectOrLink = "") {
  // The name comes from the position, so a column at position 7 is called "C7".
  TQvlFieldSpec spec = MakeField("C" + std::to_string(position), type, param, options, selectOrLink);
  spec.InternalPosition = position;
  spec.InternalSize = size;
  return spec;
}

// A record image and the column definitions of one dataset.
class FieldValuesTest : public ::testing::Test {
protected:
  TQvlFieldDef* Column(int16_t type, int32_t param, uint8_t options, int16_t size,
                       const std::string& selectOrLink = "") {
    const TQvlFieldSpec spec = Spec(type, param, options, FNext, size, selectOrLink);
    // Columns are packed without gaps: sizes 3, 5 and 9 start at 0, 3 and 8. The declaration order
    // in a test therefore fixes the offsets it inspects.
    FNext = int16_t(FNext + size);
    return AddFieldDefFromSpec(Defs, spec, int16_t(Defs.Count() + 1));
  }
  // Passes the resolver that WriteFieldValue uses to turn an enumeration name into its ordinal.
  void Write(const TQvlFieldDef* def, const void* value) {
    WriteFieldValue(*def, Record, Level, value, [](const TQvlFieldDef& d, const std::string& name) {
      // The value list's position of the name, as the cursor answers it.
      int ordinal = 1;
      size_t start = 0;
      const std::string& list = d.Specification();
      for (;;) {
        const size_t comma = list.find(',', start);
        // Compared before the end test, so that the last name is checked too. There comma is npos,
        // and the huge length makes substr take the rest. For "Nyitott,Zart,Torolt", "Zart"
        // matches on the second pass and gives 2.
        if (list.substr(start, comma - start) == name) return ordinal;
        if (comma == std::string::npos) return 0;
        start = comma + 1;
        ++ordinal;
      }
    });
  }
  // Reads twice, the second time without a target, so every typed read also proves that both forms
  // agree on presence.
  template <class T> std::pair<bool, T> Read(const TQvlFieldDef* def) {
    T value{};
    const bool present = ReadFieldValue(*def, Record, Level, &value);
    EXPECT_EQ(ReadFieldValue(*def, Record, Level, nullptr), present);
    return {present, value};
  }

  TStubQvlDataSet DataSet;
  // Must stay below DataSet: members are built in order, and this one takes a reference to the
  // data set's FieldDefs.
  TQvlFieldDefs Defs{&DataSet, &DataSet.FieldDefs()};
  uint8_t Record[512] = {};

private:
  int16_t FNext = 0;
};

// Wraps the array in a struct because Read returns its value in a pair, which a plain array does
// not allow.
struct TText {
  char Chars[64];
};
struct TWide {
  char16_t Units[64];
};

} // namespace

TEST_F(FieldValuesTest, DefinitionsFromFieldSpecs) {
  struct TCase {
    int16_t Type;
    int32_t Param;
    uint8_t Options;
    std::string SelectOrLink;
    TQvlDbDataType DataType;
    TFieldType FieldType;
    int Size, Precision;
    std::string Specification;
    bool Required, ReadOnly;
  };
  // Without the Nullable bit a column is required, except for auto-increment, where bit 64
  // decides. Auto-increment and calculated columns are read-only. In the auto-increment list the
  // separating comma becomes a semicolon while the quoted one stays, so "a,b" remains one entry.
  const TCase cases[] = {
      {1, 20, Nullable, "Hungarian", dtString, ftString, 20, 0, "Hungarian", false, false},
      {18, 30, 0, "", dtWideString, ftWideString, 30, 0, "", true, false},
      {3, 2, Nullable, "", dtFloat, ftFloat, 0, 2, "", false, false},
      {13, 3, Nullable, "", dtTime, ftTime, 0, 3, "", false, false},
      {8, 0, Nullable, "Nyitott,Zart", dtEnum, ftWideString, 40, 0, "Nyitott,Zart", false, false},
      {9, 1, 64, "\"a,b\",c", dtAutoInc, ftAutoInc, 0, 0, "a,b;c", true, true},
      {9, 1, 0, "", dtAutoInc, ftAutoInc, 0, 0, "", false, true},
      {10, 0, Nullable, "Partner", dtLink, ftWideString, 255, 0, "Partner", false, false},
      {12, 0, Nullable, "Tetel", dtRelation, ftWideString, 8192, 0, "Tetel", false, false},
      {21, 0, Nullable, "", dtGuid, ftGuid, 38, 0, "", false, false},
      {16, 0, Nullable | 1, "", dtInteger, ftInteger, 0, 0, "", false, true}, // calculated
      {0, 1, Nullable, "", dtDate, ftDate, 0, 0, "", false, false}, // Char: dtDate
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    // Position 7 and size 9 fit no particular type; they must merely arrive unchanged in the
    // definition.
    TQvlFieldSpec spec = Spec(c.Type, c.Param, c.Options, 7, 9, c.SelectOrLink);
    FillSpecText(spec.RangeOrFormula, c.Options & 1 ? "Amount * 2" : "");
    TQvlFieldDef* def = AddFieldDefFromSpec(Defs, spec, 5);
    EXPECT_EQ(def->DataTypeQvl(), c.DataType);
    EXPECT_EQ(def->DataType(), c.FieldType);
    EXPECT_EQ(def->Size(), c.Size);
    EXPECT_EQ(def->Precision(), c.Precision);
    EXPECT_EQ(def->Specification(), c.Specification);
    EXPECT_EQ(def->Required(), c.Required);
    EXPECT_EQ((def->Attributes() & faReadonly) != 0, c.ReadOnly);
    EXPECT_EQ(def->InternalCalcField(), (c.Options & 1) != 0);
    EXPECT_EQ(def->CalcExpression(), c.Options & 1 ? "Amount * 2" : "");
    EXPECT_EQ(def->FieldNo(), 5);
    EXPECT_EQ(def->InitialFieldNo(), 5);
    EXPECT_EQ(def->BufPosition(), 7);
    EXPECT_EQ(def->BufSize(), 9);
    EXPECT_EQ(def->Options(), c.Options);
    EXPECT_EQ(def->Name(), "C7");
    // Removes the column again, since every row uses the name "C7" and the field number 5.
    Defs.TCollection::Delete(def->Index());
  }
}

TEST_F(FieldValuesTest, NumbersAndBooleansRoundTripWithNulls) {
  const uint8_t opt = Nullable | NullByte;
  TQvlFieldDef* small = Column(2, 0, opt, 3);
  TQvlFieldDef* integer = Column(16, 0, opt, 5);
  TQvlFieldDef* large = Column(20, 0, opt, 9);
  TQvlFieldDef* number = Column(3, 2, opt, 9);
  TQvlFieldDef* byte = Column(4, 0, opt, 2);
  TQvlFieldDef* flag = Column(5, 0, opt, 2);
  // Has no indicator byte, unlike the others, yet must also read as no value once null is written.
  TQvlFieldDef* id = Column(9, 1, 64, 4);

  const int16_t s = -1234;
  const int32_t i = 123456789;
  const int64_t l = int64_t(1) << 40;
  const double x = 3.25;
  // A byte travels as a 16-bit integer, and 200 would turn negative if it were read back as
  // signed. True is -1 on this side and is stored as 1.
  const int16_t b = 200, yes = -1, no = 0;
  const int32_t n = 17;
  Write(small, &s);
  Write(integer, &i);
  Write(large, &l);
  Write(number, &x);
  Write(byte, &b);
  Write(flag, &yes);
  Write(id, &n);
  EXPECT_EQ(Read<int16_t>(small), std::make_pair(true, s));
  EXPECT_EQ(Read<int32_t>(integer), std::make_pair(true, i));
  EXPECT_EQ(Read<int64_t>(large), std::make_pair(true, l));
  EXPECT_EQ(Read<double>(number), std::make_pair(true, x));
  EXPECT_EQ(Read<int16_t>(byte), std::make_pair(true, int16_t(200)));
  EXPECT_EQ(Read<int16_t>(flag), std::make_pair(true, int16_t(-1)));
  EXPECT_EQ(Read<int32_t>(id), std::make_pair(true, n));
  // Level 6: the indicator first, then the value little-endian; true is the engine's 1.
  const uint8_t integerBytes[] = {1, 0x15, 0xCD, 0x5B, 0x07};
  EXPECT_EQ(std::memcmp(Record + integer->BufPosition(), integerBytes, 5), 0);
  const uint8_t flagBytes[] = {1, 1};
  EXPECT_EQ(std::memcmp(Record + flag->BufPosition(), flagBytes, 2), 0);
  Write(flag, &no);
  EXPECT_EQ(Read<int16_t>(flag), std::make_pair(true, int16_t(0))); // false is a value

  for (TQvlFieldDef* def : {small, integer, large, number, byte, flag, id}) {
    // The columns still hold values from above, so this shows that null clears them and not that
    // they were never set.
    Write(def, nullptr);
    EXPECT_FALSE(ReadFieldValue(*def, Record, Level, nullptr)) << def->Name();
  }
}

TEST_F(FieldValuesTest, TextsEnumerationsAndGuids) {
  const uint8_t opt = Nullable | NullByte;
  TQvlFieldDef* ansi = Column(1, 10, opt, 12);
  TQvlFieldDef* wide = Column(18, 10, opt, 23);
  TQvlFieldDef* state = Column(8, 0, Nullable, 1, "Nyitott,Zart,Torolt");
  TQvlFieldDef* guid = Column(21, 0, opt, 17);

  // Converted first, because the column's limit counts ANSI characters; the expected text is cut
  // from the converted string for the same reason.
  const std::string text = Utf8ToAnsi("Árvíztűrő tükörfúrógép"); // cut to 10 characters
  Write(ansi, text.c_str());
  auto [ansiPresent, ansiValue] = Read<TText>(ansi);
  EXPECT_TRUE(ansiPresent);
  EXPECT_EQ(std::string(ansiValue.Chars), text.substr(0, 10));
  Write(ansi, "");
  EXPECT_EQ(std::string(Read<TText>(ansi).second.Chars), "");

  Write(wide, u"Tűzoltó");
  EXPECT_EQ(std::u16string(Read<TWide>(wide).second.Units), u"Tűzoltó");

  // Only the ordinal is stored, one byte for the second name in the list; reading looks the name
  // up again in the specification.
  Write(state, u"Zart");
  EXPECT_EQ(Record[state->BufPosition()], 2);
  auto [statePresent, stateValue] = Read<TWide>(state);
  EXPECT_TRUE(statePresent);
  EXPECT_EQ(std::u16string(stateValue.Units), u"Zart");
  // The resolver answers 0 here, which is also the stored form of "no value". A non-empty name
  // must therefore raise, or a misspelt one would silently clear the column.
  EXPECT_EQ(ErrorOf([&] { Write(state, u"Fuggo"); }),
            "'Fuggo' is not a valid enumeration value for this field");
  EXPECT_EQ(Record[state->BufPosition()], 2); // unchanged
  Write(state, u"");
  auto [emptyPresent, emptyValue] = Read<TWide>(state);
  EXPECT_FALSE(emptyPresent); // ordinal 0 reads as empty text
  EXPECT_EQ(std::u16string(emptyValue.Units), u"");
  Record[state->BufPosition()] = 9; // an ordinal past the list
  EXPECT_EQ(std::u16string(Read<TWide>(state).second.Units), u"");

  Write(guid, "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(std::string(Read<TText>(guid).second.Chars), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(ErrorOf([&] { Write(guid, "{nem guid}"); }),
            "'{nem guid}' is not a valid GUID value for this field");
  // An empty text clears the column, whereas any other text must parse as a GUID.
  Write(guid, "");
  EXPECT_FALSE(ReadFieldValue(*guid, Record, Level, nullptr));

  for (TQvlFieldDef* def : {ansi, wide}) {
    Write(def, nullptr);
    EXPECT_FALSE(ReadFieldValue(*def, Record, Level, nullptr));
  }
}

TEST_F(FieldValuesTest, DatesTimesAndTimeStamps) {
  // Precisions 1 and 2 get two bytes of payload, 3 and 4 get four. The date and the time stamp
  // have no indicator byte.
  TQvlFieldDef* date = Column(6, 0, Nullable, 4);
  TQvlFieldDef* seconds = Column(13, 3, Nullable | NullByte, 5);
  TQvlFieldDef* minutes = Column(13, 2, Nullable | NullByte, 3);
  TQvlFieldDef* millis = Column(13, 4, Nullable | NullByte, 5);
  TQvlFieldDef* coarse = Column(13, 1, Nullable | NullByte, 3);
  TQvlFieldDef* stamp = Column(17, 0, Nullable, 8);

  // Dates travel as the day number of a TTimeStamp, times as milliseconds since midnight and time
  // stamps as a double of milliseconds.
  const int32_t day = DateTimeToTimeStamp(EncodeDate(2024, 3, 7)).Date;
  Write(date, &day);
  EXPECT_EQ(Read<int32_t>(date), std::make_pair(true, day));
  int32_t packed = 0;
  std::memcpy(&packed, Record + date->BufPosition(), 4);
  // The record holds the date in bit fields, not as the day number: 1036288 + 96 + 7 = 1036391.
  EXPECT_EQ(packed, 2024 * 512 + 3 * 32 + 7);
  std::memset(Record + date->BufPosition(), 0, 4); // day number 0: no value
  EXPECT_FALSE(ReadFieldValue(*date, Record, Level, nullptr));

  // 45040600 ms. Coarser columns round and do not cut: seconds give 12:30:41 (45041000) and
  // minutes give 12:31 (45060000).
  const int32_t time = ((12 * 60 + 30) * 60 + 40) * 1000 + 600; // 12:30:40.600
  Write(seconds, &time);
  EXPECT_EQ(Read<int32_t>(seconds).second, ((12 * 60 + 30) * 60 + 41) * 1000);
  Write(minutes, &time);
  EXPECT_EQ(Read<int32_t>(minutes).second, (12 * 60 + 31) * 60 * 1000);
  Write(millis, &time);
  EXPECT_EQ(Read<int32_t>(millis).second, time);
  EXPECT_EQ(ErrorOf([&] { Write(coarse, &time); }),
            "This precision is not allowed for a Quorvel time field");
  Write(coarse, nullptr); // clearing it needs no precision
  EXPECT_FALSE(ReadFieldValue(*coarse, Record, Level, nullptr));

  TTimeStamp moment;
  moment.Date = day;
  // 12:30:05.678; the extra 0.4 ms added below must be gone after the round trip.
  moment.Time = 45005678;
  const double msecs = TimeStampToMSecs(moment) + 0.4; // rounded to the millisecond
  Write(stamp, &msecs);
  EXPECT_EQ(Read<double>(stamp), std::make_pair(true, TimeStampToMSecs(moment)));
  Write(stamp, nullptr);
  EXPECT_FALSE(ReadFieldValue(*stamp, Record, Level, nullptr));
  Write(date, nullptr);
  EXPECT_FALSE(ReadFieldValue(*date, Record, Level, nullptr));
}

TEST_F(FieldValuesTest, MemosAndBlobsOnlyTellWhetherAValueIsStored) {
  TQvlFieldDef* memo = Column(7, 0, Nullable, 4);
  TQvlFieldDef* blob = Column(11, 0, Nullable, 4);
  EXPECT_FALSE(ReadFieldValue(*memo, Record, Level, nullptr));
  // The record keeps just a reference to the stored data: zero, as in the fresh buffer, means no
  // value, and any other number here means there is one.
  const int32_t reference = 5;
  std::memcpy(Record + blob->BufPosition(), &reference, 4);
  EXPECT_TRUE(ReadFieldValue(*blob, Record, Level, nullptr));
  const uint8_t before = Record[blob->BufPosition()];
  Write(blob, nullptr); // not written here: the blob stream does
  EXPECT_EQ(Record[blob->BufPosition()], before);
  // Zero because the content never passes through a native value buffer.
  EXPECT_EQ(NativeValueSize(*blob), 0);
}

TEST_F(FieldValuesTest, ColumnTooSmallForItsTypeIsNeitherReadNorWritten) {
  TQvlFieldDef* number = Column(3, 2, Nullable | NullByte, 4); // a double needs 8 + 1
  TQvlFieldDef* time = Column(13, 3, Nullable | NullByte, 4);  // 3 bytes of payload
  // Bytes of 0xFF would pass for a set indicator and a value, so a false result comes from the
  // size check and not from an empty column.
  std::memset(Record, 0xFF, sizeof Record);
  // Starts non-zero to show that a refused read still clears the target.
  double x = 1;
  EXPECT_FALSE(ReadFieldValue(*number, Record, Level, &x));
  EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(ReadFieldValue(*time, Record, Level, nullptr));
  EXPECT_EQ(ErrorOf([&] { Write(number, &x); }), "Invalid field size");
  // The two columns cover bytes 0 to 7. A full nine-byte double written from 0 would have ended
  // exactly on this byte.
  EXPECT_EQ(Record[8], 0xFF); // nothing written past the column
}
