#include "AnsiCodePage.h"
#include "ExtTableTestSupport.h"
#include "QvlExtCodePage.h"
#include "QvlTextTable.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTableTest, FieldTextsGrowOnDemandAndAppendNeedsWritingMode) {
  TPlainTextTable table;
  table.AddColumn("A", qctString, 10);
  table.AddColumn("B", qctInt16, 0);
  table.SetFieldString(0, u"x");
  table.SetFieldString(1, u"y");
  table.SetFieldString(5, u"z");
  for (int i = 2; i <= 4; ++i)
    EXPECT_EQ(table.GetFieldString(i), u"") << i;
  EXPECT_EQ(table.GetFieldString(5), u"z");
  EXPECT_THROW(table.GetFieldString(6), EListError);
  EXPECT_THROW(table.GetColumnType(2), EListError);
  // A column index is 16-bit: a wild one is refused, not allocated.
  EXPECT_THROW(table.SetFieldString(2000000000, u"x"), EListError);
  EXPECT_THROW(table.SetFieldString(-1, u"x"), EListError);

  try {
    table.Append();
    ADD_FAILURE() << "append while reading";
  } catch (const ETable& e) {
    EXPECT_STREQ(e.what(), "Must be in writing mode to append");
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  table.SetWriting(true);
  table.Append();
  EXPECT_EQ(table.GetFieldString(0), u"");
  EXPECT_EQ(table.GetFieldString(5), u"z") << "only the declared columns are emptied";
}

// Bytes of a file in each declared code page, and back.
TEST(ExtCodePageTest, ConvertsThroughTheDeclaredCodePageNeverCuttingCharacters) {
  struct TCase {
    uint16_t CodePage;
    std::u16string Text;
    std::string Bytes;
    int64_t Replaced;
  };
  const TCase cases[] = {
      // The process ANSI code page is Windows-1250: Hungarian letters have bytes of their
      // own; Greek has none and becomes '?', never its low 8 bits.
      {ExtCodePageAnsi, u"őŐűŰ áé?", "\xF5\xD5\xFB\xDB \xE1\xE9?", 0},
      {ExtCodePageAnsi, u"Ωω€", "??\x80", 2},
      // OEM is code page 850 through the engine's table: é 130, Ä 142, ü 129; ő is not in
      // it.
      {ExtCodePageOem, u"éÄü", "\x82\x8E\x81", 0},
      {ExtCodePageOem, u"ő", "?", 1},
      {ExtCodePageUtf8, u"őΩ", "\xC5\x91\xCE\xA9", 0},
      {ExtCodePageUtf16, u"őA", std::string("\x51\x01\x41\x00", 4), 0},
      {852, u"őŐ", "\x8B\x8A", 0},
  };
  for (const auto& c : cases) {
    int64_t replaced = 0;
    EXPECT_EQ(ExtWideToBytes(c.CodePage, c.Text, &replaced), c.Bytes) << c.CodePage;
    EXPECT_EQ(replaced, c.Replaced) << c.CodePage;
    if (c.Replaced == 0) {
      EXPECT_EQ(ExtBytesToWide(c.CodePage, c.Bytes), c.Text) << c.CodePage;
    }
  }
  EXPECT_EQ(ExtBytesToWide(ExtCodePageUtf16, std::string("A\0B", 3)), u"A\uFFFD");
  EXPECT_TRUE(IsExtCodePageSupported(ExtCodePageUtf16));
  EXPECT_FALSE(IsExtCodePageSupported(4711));
  EXPECT_EQ(CharSetCodePage(tcsOem), ExtCodePageOem);
  EXPECT_EQ(CharSetCodePage(tcsAnsi), ExtCodePageAnsi);
}

TEST(ExtDateTextTest, ReadsOnlyTheFixedDayMonthYearForm) {
  struct TCase {
    const char* Text;
    bool Ok;
    int Year, Month, Day;
    const char* Time;
  };
  const TCase cases[] = {
      {"24.12.2014", true, 2014, 12, 24, ""},
      {"1.2.2014", true, 2014, 2, 1, ""},
      {"24.12.2014_13:45:10.123", true, 2014, 12, 24, "13:45:10.123"},
      {"24.12.2014 13:45", true, 2014, 12, 24, "13:45"},
      {"29.02.2023", false, 0, 0, 0, ""}, // no such day
      {"2014.12.24", false, 0, 0, 0, ""}, // the user's format is never read
      {"2014-12-24", false, 0, 0, 0, ""},
      {"12/24/2014", false, 0, 0, 0, ""},
      {"24.12.14", false, 0, 0, 0, ""},
      {"24.12.2014x", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    int year = 0, month = 0, day = 0;
    std::string_view time = "unset";
    ASSERT_EQ(ParseExtDateText(c.Text, year, month, day, &time), c.Ok) << c.Text;
    if (!c.Ok) continue;
    EXPECT_EQ(year, c.Year) << c.Text;
    EXPECT_EQ(month, c.Month) << c.Text;
    EXPECT_EQ(day, c.Day) << c.Text;
    EXPECT_EQ(time, c.Time) << c.Text;
  }
}

} // namespace
