/*
 * Checks the functions that write and read single field values inside a record buffer. The tests
 * fix the byte layout for each combination of type, field size, table level and null indicator,
 * then read values back. The indicator is the last byte at level 5 and the first at level 6,
 * except for Char, which keeps it last. Setters and getters have to be given the same size, level
 * and indicator flag, because the buffer itself does not record them.
 */
#include "QvlFieldCodecs.h"

#include "ValueTestSupport.h"
#include "hvBytes.h"
#include "hvDateUtils.h"

#include <functional>

namespace {

// Every field is written at offset 2 of a buffer filled with 0xEE so that stray writes
// and the bytes a text leaves alone are visible.
constexpr int32_t At = 2;

// Allocates two spare bytes on either side of the field. The callback receives the start of the
// whole buffer, so it must pass At as the offset itself. Checked are the very first byte and the
// one right behind the field; the returned slice holds just the field, including any 0xEE the
// writer left.
std::vector<uint8_t> Field(int32_t size, const std::function<void(uint8_t*)>& write) {
  std::vector<uint8_t> buffer(size + 4, 0xEE);
  write(buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[size + At], 0xEE) << "wrote past the field";
  return std::vector<uint8_t>(buffer.begin() + At, buffer.begin() + At + size);
}

struct TLayoutCase {
  const char* Name;
  // Counts the whole field with its indicator, since the setters work out the payload from it.
  int32_t Size;
  std::function<void(uint8_t*)> Write;
  std::vector<uint8_t> Expected;
};

} // namespace

TEST(FieldCodecs, ByteLayoutsPerTypeAndLevel) {
  // Two UTF-16 units, so the stored count is 2 and the second character appears as 0x51, 0x01.
  const char16_t wide[] = u"h\u0151";
  // The first three members are chosen so that their little-endian bytes, followed by the last
  // eight, read 1 to 16 in order.
  const TGUID guid{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
  // Numbers are stored low byte first. Half past twelve is 750 minutes, 0x02EE, giving EE 02. The
  // packed date 2015-08-09 is 2015 * 512 + 8 * 32 + 9 = 0x0FBF09. 14:15:16.789 is 51316789
  // milliseconds, 0x030F0835. A time payload of two bytes holds minutes, one of four bytes
  // milliseconds.
  const std::vector<TLayoutCase> cases = {
      {"Int16 nullable level 5", 3,
       [](uint8_t* b) { SetInt16Field(b, At, 3, false, 0x1234, 5, true); }, Bytes({0x34, 0x12, 1})},
      {"Int16 nullable level 6", 3,
       [](uint8_t* b) { SetInt16Field(b, At, 3, false, 0x1234, 6, true); }, Bytes({1, 0x34, 0x12})},
      {"Int16 plain", 2, [](uint8_t* b) { SetInt16Field(b, At, 2, false, -2, 6, false); },
       Bytes({0xFE, 0xFF})},
      {"LongInt nullable level 5", 5,
       [](uint8_t* b) { SetInt32Field(b, At, 5, false, 0x01020304, 5, true); },
       Bytes({4, 3, 2, 1, 1})},
      {"Int64 nullable level 6", 9,
       [](uint8_t* b) { SetInt64Field(b, At, 9, false, 0x0102030405060708LL, 6, true); },
       Bytes({1, 8, 7, 6, 5, 4, 3, 2, 1})},
      {"Float nullable level 6", 9,
       [](uint8_t* b) { SetDoubleField(b, At, 9, false, 1.0, 6, true); },
       Bytes({1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"Byte nullable level 5", 2, [](uint8_t* b) { SetByteField(b, At, 2, false, 200, 5, true); },
       Bytes({200, 1})},
      {"Char nullable level 6", 2, [](uint8_t* b) { SetCharField(b, At, 2, false, 'A', 6, true); },
       Bytes({'A', 1})},
      {"Char level 1 goes through the OEM table", 1,
       [](uint8_t* b) { SetCharField(b, At, 1, false, char(0xE9), 1, false); }, Bytes({0x82})},
      {"String(5) nullable level 5", 7,
       [](uint8_t* b) { SetAnsiStrField(b, At, 7, false, "abc", 3, 5, true); },
       Bytes({3, 'a', 'b', 'c', 0xEE, 0xEE, 1})},
      {"String(5) nullable level 6", 7,
       [](uint8_t* b) { SetAnsiStrField(b, At, 7, false, "abc", 3, 6, true); },
       Bytes({1, 3, 'a', 'b', 'c', 0xEE, 0xEE})},
      {"String of one byte payload", 1,
       [](uint8_t* b) { SetAnsiStrField(b, At, 1, false, "xy", 2, 6, false); }, Bytes({'x'})},
      {"Time of minutes: 12:30", 2,
       [](uint8_t* b) { SetTimeField(b, At, 2, false, 750 * TicksPerMinute, 6, false); },
       Bytes({0xEE, 0x02})},
      {"Time of milliseconds nullable level 6", 5,
       [](uint8_t* b) { SetTimeField(b, At, 5, false, 1000 * TicksPerMs, 6, true); },
       Bytes({1, 0xE8, 3, 0, 0})},
      {"DateTime level 5 without indicator", 8,
       [](uint8_t* b) {
         // Date and time are two 32-bit numbers: 545 is 0x221, stored as 21 02 00 00, and the time
         // is one millisecond.
         SetTimeStampField(b, At, 8, false, {545, 1}, 5, false);
       },
       Bytes({0x21, 2, 0, 0, 1, 0, 0, 0})},
      {"WideString(3) nullable level 6", 9,
       [&](uint8_t* b) { SetWideStrField(b, At, 9, false, wide, 2, 6, true); },
       Bytes({1, 2, 0, 'h', 0, 0x51, 0x01, 0xEE, 0xEE})},
      {"Guid nullable level 5", 17,
       [&](uint8_t* b) { SetGuidField(b, At, 17, false, guid, 5, true); },
       Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1})},
      {"RecordId null is zero", 4, [](uint8_t* b) { SetAutoIncField(b, At, true, 77); },
       Bytes({0, 0, 0, 0})},
      {"Date with a level 5 indicator", 5,
       [](uint8_t* b) { SetInt32Field(b, At, 5, false, PackDate(2015, 8, 9), 5, true); },
       Bytes({0x09, 0xBF, 0x0F, 0, 1})},
      {"DateTime with a level 5 indicator", 9,
       [](uint8_t* b) {
         // 86399999 is the last millisecond of a day, 0x05265BFF; the indicator follows as the
         // ninth byte.
         SetTimeStampField(b, At, 9, false, {545, 86399999}, 5, true);
       },
       Bytes({0x21, 2, 0, 0, 0xFF, 0x5B, 0x26, 0x05, 1})},
      {"DateTime with a level 6 indicator", 9,
       [](uint8_t* b) {
         // Same values as the plain case, but the leading indicator moves the date to offset 1 and
         // the time to offset 5.
         SetTimeStampField(b, At, 9, false, {545, 1}, 6, true);
       },
       Bytes({1, 0x21, 2, 0, 0, 1, 0, 0, 0})},
      {"DateTime null without indicator is eight zeros", 8,
       [](uint8_t* b) {
         // The passed values are ignored once the null argument is true. Without an indicator,
         // eight zero bytes are the only sign of null.
         SetTimeStampField(b, At, 8, true, {545, 1}, 6, false);
       },
       Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"Enum null without indicator", 1,
       [](uint8_t* b) { SetFieldNull(b, At, 1, 6, false, qctEnum); }, Bytes({0})},
      {"Time of milliseconds nullable level 5: 14:15:16.789", 5,
       [](uint8_t* b) { SetTimeField(b, At, 5, false, 51316789 * TicksPerMs, 5, true); },
       Bytes({0x35, 0x08, 0x0F, 0x03, 1})},
      {"Time of minutes nullable level 5: null keeps the value bytes zero", 3,
       [](uint8_t* b) { SetTimeField(b, At, 3, true, 750 * TicksPerMinute, 5, true); },
       Bytes({0, 0, 0})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Field(c.Size, c.Write), c.Expected) << c.Name;
}

// Size 257 less the indicator leaves 256 bytes, so the count takes one byte and 255 characters
// fit. Size 259 leaves 258, so the count takes two bytes and 256 characters fit.
TEST(FieldCodecs, LengthPrefixFollowsThePayloadSize) {
  // Payload = size minus the indicator: up to 256 bytes take a 1-byte length, more a
  // 16-bit one. String(255) and String(256) nullable at level 6, String(255) at level 5.
  struct {
    const char* Name;
    int32_t Size;
    int16_t Level;
    int32_t LengthAt, CharsAt, IndicatorAt;
    bool Wide;
  } const cases[] = {
      {"String(255) level 6", 257, 6, 1, 2, 0, false},
      {"String(255) level 5", 257, 5, 0, 1, 256, false},
      {"String(256) level 6", 259, 6, 1, 3, 0, true},
      {"String(256) level 5", 259, 5, 0, 2, 258, true},
  };
  const std::string text(300, 'q');
  for (const auto& c : cases) {
    std::vector<uint8_t> b(c.Size, 0xEE);
    SetAnsiStrField(b.data(), 0, c.Size, false, text.data(), 300, c.Level, true);
    const int32_t max = c.Size - 1 - (c.Wide ? 2 : 1);
    EXPECT_EQ(b[c.IndicatorAt], 1) << c.Name;
    EXPECT_EQ(c.Wide ? LoadLE<uint16_t>(&b[c.LengthAt]) : b[c.LengthAt], max) << c.Name;
    EXPECT_EQ(b[c.CharsAt], 'q') << c.Name;
    EXPECT_EQ(b[c.CharsAt + max - 1], 'q') << c.Name;
    // A shorter text overwrites only the count and its own characters. The byte after ab still
    // holds a q from the first write, so code comparing raw records would see leftovers that are
    // not part of the value.
    SetAnsiStrField(b.data(), 0, c.Size, false, "ab", 2, c.Level, true);
    EXPECT_EQ(c.Wide ? LoadLE<uint16_t>(&b[c.LengthAt]) : b[c.LengthAt], 2) << c.Name;
    EXPECT_EQ(b[c.CharsAt + 2], 'q') << c.Name << ": the bytes after a text are kept";
  }
}

TEST(FieldCodecs, LongTextsUseTwoByteLengthsAndAreCut) {
  // String(256) nullable at level 6: indicator, 16-bit length, 256 characters.
  std::vector<uint8_t> buffer(259, 0);
  // Longer than both fields below, so the stored count has to be the number of characters kept,
  // 256 and 20, not the 300 passed in.
  const std::string text(300, 'q');
  SetAnsiStrField(buffer.data(), 0, 259, false, text.data(), 300, 6, true);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(LoadLE<uint16_t>(&buffer[1]), 256);
  AnsiString back;
  ASSERT_TRUE(GetAnsiStrField(buffer.data(), 0, 259, 6, true, back));
  EXPECT_EQ(back, std::string(256, 'q'));

  // String(20) not nullable: 1-byte length, first 20 characters kept.
  std::vector<uint8_t> small(21, 0);
  SetAnsiStrField(small.data(), 0, 21, false, text.data(), 300, 6, false);
  EXPECT_EQ(small[0], 20);
  ASSERT_TRUE(GetAnsiStrField(small.data(), 0, 21, 6, false, back));
  EXPECT_EQ(back.size(), 20u);
}

TEST(FieldCodecs, NullWithAndWithoutIndicator) {
  std::vector<uint8_t> b(16, 0);
  // Fields without indicator: zeros are null where the type allows it.
  EXPECT_TRUE(FieldIsNull(b.data(), qctDate, 0, 6, false, 4));
  EXPECT_TRUE(FieldIsNull(b.data(), qctEnum, 0, 6, false, 1));
  EXPECT_TRUE(FieldIsNull(b.data(), qctDateTime, 0, 6, false, 8));
  // Zero is an ordinary Int16 value, so without an indicator such a field cannot be null.
  EXPECT_FALSE(FieldIsNull(b.data(), qctInt16, 0, 6, false, 2));
  TQvlTimeStamp stamp{7, 7};
  EXPECT_FALSE(GetTimeStampField(b.data(), 0, 8, 6, false, stamp));
  EXPECT_EQ(stamp.Date, 7) << "a null reading leaves the result untouched";
  // Date 0 with time 1 is a value; both halves must be zero for a DateTime without indicator to
  // count as null.
  SetTimeStampField(b.data(), 0, 8, false, {0, 1}, 6, false);
  EXPECT_FALSE(FieldIsNull(b.data(), qctDateTime, 0, 6, false, 8));
  EXPECT_TRUE(GetTimeStampField(b.data(), 0, 8, 6, false, stamp));
  EXPECT_EQ(stamp.Time, 1);

  // With indicator: SetFieldNull clears only the indicator.
  SetInt32Field(b.data(), 0, 5, false, 99, 5, true);
  SetFieldNull(b.data(), 0, 5, 5, true, qctLongInt);
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(LoadLE<int32_t>(b.data()), 99);
  int32_t n = 5;
  EXPECT_FALSE(GetInt32Field(b.data(), 0, 5, 5, true, n));
  EXPECT_EQ(n, 0) << "number readers deliver 0 for null";

  TGUID g{1, 2, 3, {4}};
  // The value bytes are filled with 0xAB so that an all-zero result can only come from the reader,
  // which clears the Guid for a null field. The time stamp reader above leaves its result alone
  // instead.
  std::fill(b.begin(), b.end(), 0xAB);
  b[0] = 0; // level 6 indicator
  EXPECT_FALSE(GetGuidField(b.data(), 0, 17, 6, true, g));
  EXPECT_EQ(CompareGuids(g, TGUID{}), 0);

  // A Char keeps its indicator in the last byte at every level.
  std::vector<uint8_t> c = Bytes({'Z', 0});
  char ch = 0;
  EXPECT_FALSE(GetCharField(c.data(), 0, 2, 6, true, ch));
  EXPECT_TRUE(FieldIsNull(c.data(), qctChar, 0, 6, true, 2));
  SetFieldNull(c.data(), 0, 2, 6, true, qctChar);
  EXPECT_EQ(c, Bytes({'Z', 0}));
}

TEST(FieldCodecs, ReadersRoundTrip) {
  std::vector<uint8_t> b(40, 0);
  int64_t ticks = 0;
  // Three bytes less the indicator leave a 2-byte payload, which stores whole minutes; 510 minutes
  // therefore come back exactly.
  SetTimeField(b.data(), 0, 3, false, 510 * TicksPerMinute, 6, true);
  ASSERT_TRUE(GetTimeField(b.data(), 0, 3, 6, true, ticks));
  EXPECT_EQ(ticks, 510 * TicksPerMinute);
  SetTimeField(b.data(), 0, 8, false, 123456789, 6, false);
  ASSERT_TRUE(GetTimeField(b.data(), 0, 8, 6, false, ticks));
  EXPECT_EQ(ticks, 123456789) << "8-byte time payloads hold raw ticks";

  WideString w;
  // (9 - 2 - 1) / 2 = 3 units fit, so six characters are cut to abc.
  SetWideStrField(b.data(), 0, 9, false, u"abcdef", 6, 5, true);
  ASSERT_TRUE(GetWideStrField(b.data(), 0, 9, 5, true, w));
  EXPECT_EQ(w, u"abc") << "cut to (size - 2 - indicator) / 2";

  char ch = 0;
  // At level 1 the character is converted to the OEM table on writing and back on reading, so the
  // caller gets 0xE9 again although the stored byte differs.
  SetCharField(b.data(), 0, 1, false, char(0xE9), 1, false);
  ASSERT_TRUE(GetCharField(b.data(), 0, 1, 1, false, ch));
  EXPECT_EQ(uint8_t(ch), 0xE9);

  uint8_t flag = 9;
  SetByteField(b.data(), 0, 1, false, 0, 6, false);
  EXPECT_FALSE(GetBooleanField(b.data(), 0, 1, 6, false, flag));
  int32_t id = 0;
  SetAutoIncField(b.data(), 0, false, 0);
  // A RecordId field has no indicator. The flag passed to the reader decides whether a stored zero
  // means null or is returned as the value 0.
  EXPECT_FALSE(GetAutoIncField(b.data(), 0, true, id));
  EXPECT_TRUE(GetAutoIncField(b.data(), 0, false, id));
}
