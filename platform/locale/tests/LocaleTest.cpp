#include "AmountText.h"
#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "OsLocale.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <limits>
#include <random>

namespace {

// Restores the process ANSI code page after a test that changes it.
struct TAnsiCodePageGuard {
  uint16_t Saved = GetAnsiCodePage();
  ~TAnsiCodePageGuard() { SetAnsiCodePage(Saved); }
};

} // namespace

TEST(AnsiCodePage, DefaultsToHungarianWindowsCodePage) {
  EXPECT_EQ(GetAnsiCodePage(), 1250);
  // ő and ű exist in 1250 (not in 1252); € is 0x80.
  EXPECT_EQ(AnsiToUtf8("\xF5\xFB\x80"), "őű€");
  EXPECT_EQ(Utf8ToAnsi("Árvíztűrő tükörfúrógép"),
            "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p");
}

TEST(AnsiCodePage, MissingCharactersBecomeQuestionMarksWithoutBestFit) {
  // õ and ñ are not in 1250: no best fit to o/n.
  EXPECT_EQ(Utf8ToAnsi("õñ日"), "???");
  EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b"); // a surrogate pair is one character
  EXPECT_EQ(WideCharToAnsi(u'\u00F5'), '?');
  EXPECT_EQ(WideCharToAnsi(u'\u0151'), '\xF5');
}

TEST(AnsiCodePage, ExactConversionRefusesWhatWouldBecomeAnotherText) {
  const struct {
    const char* Utf8;
    bool Converts;
    const char* Ansi;
  } cases[] = {
      {"Tűz ?", true, "T\xFBz ?"},      // a real '?' is its own byte
      {"\xC2\x81", true, "\x81"},       // an undefined byte's control character
      {"õ", false, ""},                 // not in 1250
      {"a\xF0\x9F\x98\x80", false, ""}, // outside the 16-bit range
      {"a\xC3", false, ""},             // malformed UTF-8
      {"", true, ""},
  };
  for (const auto& c : cases) {
    std::string ansi = "left over";
    EXPECT_EQ(Utf8ToAnsiExact(c.Utf8, ansi), c.Converts) << c.Utf8;
    EXPECT_EQ(ansi, c.Ansi) << c.Utf8;
  }
}

TEST(AnsiCodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  for (uint16_t cp : {1250, 1251, 1252, 1253, 1257, 850}) {
    std::u16string wide = CodePageToWide(cp, all);
    ASSERT_EQ(wide.size(), 256u) << cp;
    EXPECT_EQ(WideToCodePage(cp, wide), all) << cp;
  }
  // An undefined byte of 1250 reads as the control character of the same value.
  EXPECT_EQ(AnsiCharToWide('\x81'), u'\u0081');
}

TEST(AnsiCodePage, WindowsAnsiPagesHoldAsciiAsItIs) {
  // The ANSI conversions pass a plain ASCII text through unchanged under each of these
  // pages without making the page's tables: each page must agree.
  std::string ascii;
  for (int b = 0; b < 128; ++b)
    ascii += static_cast<char>(b);
  const std::u16string wide(ascii.begin(), ascii.end());
  for (uint16_t cp : {874, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    EXPECT_EQ(CodePageToWide(cp, ascii), wide) << cp;
    EXPECT_EQ(WideToCodePage(cp, wide), ascii) << cp;
  }
}

TEST(AnsiCodePage, SettingChangesEveryAnsiConversion) {
  TAnsiCodePageGuard guard;
  ASSERT_TRUE(SetAnsiCodePage(1252));
  EXPECT_EQ(AnsiToUtf8("\xF5"), "õ");
  EXPECT_EQ(Utf8ToAnsi("ő"), "?");
  EXPECT_EQ(CodePageToWide(CP_ACP, "\xF5"), u"õ");
  EXPECT_FALSE(SetAnsiCodePage(4242));
  EXPECT_FALSE(SetAnsiCodePage(CP_UTF8));
  EXPECT_EQ(GetAnsiCodePage(), 1252);
}

TEST(AnsiCodePage, MultiByteAndUtf8CodePages) {
  std::string sjis = WideToCodePage(932, u"日本a");
  EXPECT_EQ(sjis.size(), 5u);
  EXPECT_EQ(CodePageToWide(932, sjis), u"日本a");
  EXPECT_EQ(WideToCodePage(932, u"ő"), "?");
  EXPECT_EQ(CodePageToWide(CP_UTF8, "ő"), u"ő");
  EXPECT_THROW(CodePageToWide(4242, "x"), EConvertError);
  EXPECT_FALSE(IsCodePageSupported(4242));
}

TEST(Utf8, MalformedInputBecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToWide("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(WideToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(Utf8ToWide("Ő😀")), "Ő😀");
}

TEST(OsLocale, TableIsOrderedAndCoversEurope) {
  auto locales = OsLocales();
  EXPECT_TRUE(
      std::is_sorted(locales.begin(), locales.end(), [](auto& a, auto& b) { return a.Id < b.Id; }));
  const TOsLocaleInfo* hu = OsFindLocale(0x040E);
  ASSERT_NE(hu, nullptr);
  EXPECT_STREQ(hu->EnglishName, "Hungarian");
  EXPECT_EQ(hu->AnsiCodePage, 1250);
  EXPECT_EQ(OsFindLocale(0x0407)->AnsiCodePage, 1252);
  EXPECT_EQ(OsFindLocale(0x0419)->AnsiCodePage, 1251);
  EXPECT_EQ(OsFindLocale(0x1234), nullptr);
  for (const char* name :
       {"Albanian",      "Basque",     "Belarusian", "Bosnian",   "Bulgarian", "Catalan",
        "Croatian",      "Czech",      "Danish",     "Dutch",     "English",   "Estonian",
        "Faroese",       "Finnish",    "French",     "Galician",  "German",    "Greek",
        "Hungarian",     "Icelandic",  "Irish",      "Italian",   "Latvian",   "Lithuanian",
        "Luxembourgish", "Macedonian", "Maltese",    "Norwegian", "Polish",    "Portuguese",
        "Romanian",      "Romansh",    "Russian",    "Serbian",   "Slovak",    "Slovenian",
        "Spanish",       "Swedish",    "Turkish",    "Ukrainian", "Welsh"}) {
    EXPECT_TRUE(std::any_of(locales.begin(), locales.end(), [&](auto& l) {
      return std::string(l.EnglishName) == name;
    })) << name;
  }
  // Every entry has a working collator.
  for (const TOsLocaleInfo& l : locales)
    EXPECT_EQ(OsCompareStrings(l.Id, 0, u"a", u"b"), -1) << l.IcuName;
}

TEST(OsLocale, HungarianAndGermanCollation) {
  const uint32_t hu = 0x040E, de = 0x0407, en = 0x0409;
  struct Case {
    uint32_t Locale;
    unsigned Flags;
    std::u16string A, B;
    int Expected;
  };
  const Case cases[] = {
      // cs is a letter of its own after c in Hungarian: cz < csa; not so in German.
      {hu, 0, u"cz", u"csa", -1},
      {de, 0, u"cz", u"csa", 1},
      {hu, 0, u"cukor", u"csoki", -1},
      // o and ó differ by accent only; ö is a letter of its own in Hungarian.
      {hu, OS_IGNORE_NONSPACE, u"orr", u"óra", 1},
      {hu, OS_IGNORE_NONSPACE, u"ok", u"ók", 0},
      {hu, OS_IGNORE_NONSPACE, u"ok", u"ök", -1},
      {hu, OS_IGNORE_NONSPACE, u"őz", u"pa", -1},
      {de, OS_IGNORE_NONSPACE, u"ok", u"ök", 0},
      {hu, 0, u"ok", u"ók", -1},
      // Case flags.
      {hu, OS_IGNORE_CASE, u"ALMA", u"alma", 0},
      {hu, 0, u"ALMA", u"alma", 1},
      {hu, OS_IGNORE_CASE, u"alma", u"álma", -1},
      {hu, OS_IGNORE_NONSPACE, u"Alma", u"alma", 1},
      {hu, OS_IGNORE_CASE | OS_IGNORE_NONSPACE, u"ÁLMA", u"alma", 0},
      {de, 0, u"Müller", u"Muller", 1},
      {de, 0, u"abc", u"abcd", -1},
      // Word sort: hyphens and apostrophes count only to break ties; spaces and other
      // punctuation keep their weight.
      {en, OS_IGNORE_CASE, u"cook", u"co-op", -1},
      {en, OS_IGNORE_CASE, u"cook", u"coop", -1},
      {en, OS_IGNORE_CASE, u"coop", u"co-op", -1},
      {en, 0, u"cane", u"can't", -1},
      {en, OS_IGNORE_CASE, u"can't", u"cant", 1},
      {en, OS_IGNORE_CASE | OS_IGNORE_NONSPACE, u"can't", u"cant", 0},
      {en, OS_IGNORE_CASE, u"a b", u"ab", -1},
      {en, OS_IGNORE_CASE, u"a.c", u"ab", -1},
      {hu, OS_IGNORE_CASE, u"Kovács Zoltán", u"Kovácsné", -1},
      {hu, OS_IGNORE_CASE, u"Kovács-Nagy", u"Kovácsné", -1},
      {hu, OS_IGNORE_CASE, u"Kovácsné", u"Kovács-Tóth", -1},
      {hu, 0, u"cz", u"cs-a", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsCompareStrings(c.Locale, c.Flags, c.A, c.B), c.Expected)
        << c.Locale << " " << c.Flags << " " << WideToUtf8(c.A) << " " << WideToUtf8(c.B);
  EXPECT_THROW(OsCompareStrings(0x1234, 0, u"a", u"b"), EOsLocaleError);
}

// Texts of plain characters (dates, numbers) are compared by their codes without the
// collator; the collator itself must agree on every such pair, and a text with any other
// character goes to the collator.
TEST(OsLocale, PlainTextsCompareAsTheCollatorOrdersThem) {
  const uint32_t hu = 0x040E;
  const TOsCollation& huCollation = OsCollation(hu, 0);
  std::string plain;
  for (unsigned c = 0; c < 128; ++c)
    if (huCollation.IsPlain(c)) plain += char(c);
  // The colon sorts before the full stop and the digits in Hungarian, unlike its code.
  EXPECT_EQ(plain, " ,./0123456789");
  const struct {
    std::u16string A, B;
    int Expected;
  } cases[] = {
      {u"2016.03.10", u"2016.11.20", -1},
      {u"2016.03.10", u"2016.03.10", 0},
      {u"2016.03", u"2016.03.10", -1},
      {u"", u"0", -1},
      {u"10", u"9", -1},
      {u"1 000", u"1,5", -1},
      {u"1.5x", u"10", TOsCollation::NotPlain}, // a letter after the first difference
      {u"12a", u"13", TOsCollation::NotPlain},
      {u"1-2", u"12", TOsCollation::NotPlain},
      {u"12:30", u"12.30", TOsCollation::NotPlain},
      {u"2016.03.1\u00E1", u"2016.03.10", TOsCollation::NotPlain},
  };
  for (const auto& c : cases)
    EXPECT_EQ(huCollation.ComparePlain(c.A.data(), c.A.size(), c.B.data(), c.B.size()), c.Expected)
        << WideToUtf8(c.A) << " " << WideToUtf8(c.B);
  const std::string bytes = "2016.03.1\xE1";
  EXPECT_EQ(huCollation.ComparePlain(bytes.data(), bytes.size(), "2016.03.10", 10),
            TOsCollation::NotPlain);

  // Random texts over each collation's plain characters, many with a common start, are
  // ordered by their codes exactly as the collator orders them.
  std::mt19937 random(7);
  for (uint32_t locale : {hu, 0x0407u, 0x0409u, 0x0405u, 0x040Au, 0x0411u, 0x0401u, 0x041Fu})
    for (unsigned flags : {0u, OS_IGNORE_CASE, OS_IGNORE_CASE | OS_IGNORE_NONSPACE}) {
      const TOsCollation& collation = OsCollation(locale, flags);
      std::u16string set;
      for (char16_t c = 0; c < 128; ++c)
        if (collation.IsPlain(c)) set += c;
      ASSERT_GE(set.size(), 10u) << locale; // the digits at least
      auto text = [&](size_t length) {
        std::u16string t;
        while (t.size() < length)
          t += set[random() % set.size()];
        return t;
      };
      const auto* coll = static_cast<const UCollator*>(collation.Collator());
      for (int i = 0; i < 3000; ++i) {
        const std::u16string start = text(random() % 6);
        const std::u16string a = start + text(random() % 6), b = start + text(random() % 6);
        const UCollationResult r =
            ucol_strcoll(coll, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
        const int expected = r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
        ASSERT_EQ(collation.ComparePlain(a.data(), a.size(), b.data(), b.size()), expected)
            << locale << " " << flags << " '" << WideToUtf8(a) << "' '" << WideToUtf8(b) << "'";
      }
    }
}

TEST(OsLocale, CasingKeepsLengthAndLigaturesExpand) {
  EXPECT_EQ(OsUpper(0x040E, u"árvíztűrő ß"), u"ÁRVÍZTŰRŐ ß");
  EXPECT_EQ(OsLower(0x040E, u"ÁRVÍZTŰRŐ \u0178"), u"árvíztűrő \u00FF");
  EXPECT_EQ(OsUpper(0x0407, u"a\U00010428"), u"A\U00010400"); // outside the BMP
  EXPECT_THROW(OsUpper(7, u"a"), EOsLocaleError);
  EXPECT_EQ(OsExpandLigatures(u"Æsop Straße ﬁx œ"), u"AEsop Strasse fix oe");
  EXPECT_EQ(OsExpandLigatures(u""), u"");
}

TEST(FormatSettings, FixedHungarianRecord) {
  const TFormatSettings& s = UserFormatSettings();
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_EQ(s.ShortDateFormat, "yyyy.MM.dd");
  EXPECT_EQ(s.LongTimeFormat, "H:mm:ss");
  EXPECT_EQ(s.LongDayNames[0], "vasárnap");
}

TEST(FormatSettings, PatternFormatter) {
  TDateTimeParts p;
  p.Year = 2015, p.Month = 8, p.Day = 9, p.Hour = 13, p.Minute = 5, p.Second = 7,
  p.Millisecond = 42;
  struct Case {
    const char* Pattern;
    const char* Expected;
  };
  const Case cases[] = {
      {"yyyy.MM.dd", "2015.08.09"},
      {"dd.mm.yyyy", "09.08.2015"},
      {"d.mm.yy", "9.08.15"},
      {"m/d/yy", "8/9/15"},
      {"H:mm:ss", "13:05:07"}, // m after an hour is minutes
      {"hh:nn:ss.zzz", "13:05:07.042"},
      {"h:nn:ss,z", "13:05:07,42"},
      {"h:nn am/pm", "1:05 du."},
      {"h a/p", "1 p"},
      {"dddd, yyyy. mmmm d.", "vasárnap, 2015. augusztus 9."},
      {"'h' \"mm\" h", "h mm 13"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTimePattern(c.Pattern, p), c.Expected) << c.Pattern;
  p.Hour = 0;
  EXPECT_EQ(FormatDateTimePattern("h am/pm", p), "12 de.");
}

// The amount format: thousands grouped by a blank, a decimal comma, the decimals asked for;
// no minus sign on a value that shows as 0.
TEST(AmountTextTest, GroupsThousandsWithADecimalComma) {
  const struct {
    double Value;
    int Decimals;
    const char* Expected;
  } cases[] = {{105588000, 0, "105 588 000"},
               {105592725, 0, "105 592 725"},
               {397.15, 2, "397,15"},
               {1500000, 0, "1 500 000"},
               {-2197100, 0, "-2 197 100"},
               {999, 0, "999"},
               {1000, 0, "1 000"},
               {-0.004, 2, "0,00"},
               {1234.5, 1, "1 234,5"},
               {0, 0, "0"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatAmount(c.Value, c.Decimals), c.Expected) << c.Value;
  EXPECT_EQ(FormatAmount(std::numeric_limits<double>::infinity(), 0), "?");
  const struct {
    double Value;
    int Decimals;
  } decimals[] = {{105588000, 0}, {397.15, 2}, {0.1 + 0.2, 1}, {1.5, 1}, {2.2517, 4}, {-36225, 0}};
  for (const auto& c : decimals)
    EXPECT_EQ(AmountDecimals(c.Value), c.Decimals) << c.Value;
}

// What a user types or pastes into an amount reads back as the amount; the format's own
// texts read back to the value shown.
TEST(AmountTextTest, ReadsTypedAndGroupedAmounts) {
  const struct {
    const char* Text;
    double Value;
  } read[] = {{"154 000", 154000},   {"154000", 154000},
              {"397,15", 397.15},    {"397.15", 397.15},
              {"1234,5", 1234.5},    {"1234.5", 1234.5},
              {"-1 234,5", -1234.5}, {"  105 588 000 ", 105588000},
              {"1\u00A0500", 1500},  {"+12", 12},
              {",5", 0.5},           {"0", 0}};
  for (const auto& c : read) {
    double value = -1;
    EXPECT_TRUE(ParseAmount(c.Text, value)) << c.Text;
    EXPECT_EQ(value, c.Value) << c.Text;
  }
  for (double shown : {154000.0, 397.15, -1234.5, 105588000.0, 0.25, 1e12}) {
    double value = 0;
    const std::string text = FormatAmount(shown, AmountDecimals(shown));
    EXPECT_TRUE(ParseAmount(text, value)) << text;
    EXPECT_EQ(value, shown) << text;
  }
  for (const char* refused :
       {"", " ", "-", ",", "1 23", "12 3456", "1234 567", "1 234 56", " 1  234", "1,234.5",
        "1.234.567", "1e5", "12a", "1 234,5 6", "--5", "1 ,5", "inf"}) {
    double value = 7;
    EXPECT_FALSE(ParseAmount(refused, value)) << '"' << refused << '"';
    EXPECT_EQ(value, 7) << refused;
  }
}
