/*
 * Pins the helpers that split, quote, pad, convert and copy text, and the conversions between
 * numbers and text. Positions are 1-based throughout, and the scanning routines take the position
 * by reference and move it, so a test resets it to 1 before it scans a new text. The number tests
 * run under a fixture that switches the C library to a decimal comma, since their results must not
 * depend on it. Expected values are exact texts, including what happens with empty input, limits
 * and cut-off lengths.
 */
#include "AnsiCodePage.h"
#include "SysExceptions.h"
#include "hvStrUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Returns the list by value so that a test can compare it with a literal vector in one expression.
// A bracket of 0 means that there is none.
std::vector<std::string> ListTokens(std::string_view text, char separator, char bracket) {
  std::vector<std::string> items;
  SplitToList(text, separator, bracket, items);
  return items;
}

// Runs a test under a Hungarian C library locale (decimal comma), as the program does
// once its toolkit has called setlocale.
class HungarianCLocale : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("LC_NUMERIC", "hu_HU.UTF-8", 1);
    // The empty name makes setlocale read the environment, which is why setenv comes first.
    // LC_ALL, if set, outranks LC_NUMERIC, so a successful call does not prove that Hungarian is
    // active; the check of the decimal point does.
    ASSERT_NE(std::setlocale(LC_NUMERIC, ""), nullptr) << "hu_HU.UTF-8 is not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // setlocale acts on the whole process, so without this the decimal comma would reach the tests
  // that run later.
  void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace

TEST(Tokenising, ListTokens) {
  // A separator inside brackets does not split, the brackets themselves are removed and blanks
  // around an item are trimmed. A trailing separator adds no empty item, as "a," shows below.
  EXPECT_EQ(ListTokens("a, (b,c) ,d", ',', '('), (std::vector<std::string>{"a", "b,c", "d"}));
  EXPECT_EQ(ListTokens(" x ;\t'y;z' ", ';', '\''), (std::vector<std::string>{"x", "y;z"}));
  EXPECT_EQ(ListTokens("a,", ',', 0), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ListTokens("", ',', 0), (std::vector<std::string>{}));
  EXPECT_EQ(JoinList({"a", "b"}, ',', '"'), "\"a\",\"b\"");
  EXPECT_EQ(JoinList({"a", "b"}, 0, 0), "ab");
}

TEST(Tokenising, DelimitedTokensAndElements) {
  const std::string_view openers = "([{'\"";
  std::string token;
  int pos = 1;
  std::vector<std::string> items;
  // Returns 1 for a token, 0 at the end and -1 for an unclosed part. Unlike SplitToList it keeps
  // the quotes in the token, and only the 1 keeps the loop going.
  while (NextDelimitedToken("x,'a,b',y", ',', openers, token, pos) == 1)
    items.push_back(token);
  EXPECT_EQ(items, (std::vector<std::string>{"x", "'a,b'", "y"}));
  pos = 1;
  EXPECT_EQ(NextDelimitedToken("(a", ',', openers, token, pos), -1);
  pos = 1;
  EXPECT_EQ(NextDelimitedToken("a,", ',', openers, token, pos), 1);
  EXPECT_EQ(token, "a");
  // The empty token after a trailing separator is reported once, and only the call after it
  // returns 0.
  EXPECT_EQ(NextDelimitedToken("a,", ',', openers, token, pos), 1);
  EXPECT_EQ(token, "");
  EXPECT_EQ(NextDelimitedToken("a,", ',', openers, token, pos), 0);
  pos = 1;
  EXPECT_EQ(NextDelimitedToken(std::string(14, '(').append(14, ')'), ',', openers, token, pos),
            -1); // more open parts than the scanner keeps
  pos = 1;
  std::string element;
  // Braces around a whole element are stripped, while the parentheses of "f(x, y)" belong to the
  // element and stay. They still protect the comma inside.
  EXPECT_TRUE(NextListElement("{a,b}, f(x, y)", pos, element));
  EXPECT_EQ(element, "a,b");
  EXPECT_TRUE(NextListElement("{a,b}, f(x, y)", pos, element));
  EXPECT_EQ(element, "f(x, y)");
  EXPECT_FALSE(NextListElement("{a,b}, f(x, y)", pos, element));
  pos = 1;
  EXPECT_FALSE(NextListElement("[a", pos, element));
}

TEST(Tokenising, SortFieldSpecs) {
  std::string name;
  int pos = 1, length = -1;
  bool descending = false;
  // "-" marks descending order and the number after the colon is the length. Every call sets all
  // outputs anew: "Date" resets length from 20 to 0 and descending to false. A length that is no
  // number also gives 0, and the "$" is dropped from the name.
  ASSERT_TRUE(NextSortFieldSpec("-Name:20,Date,$Code:x", pos, name, length, descending));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(length, 20);
  EXPECT_TRUE(descending);
  ASSERT_TRUE(NextSortFieldSpec("-Name:20,Date,$Code:x", pos, name, length, descending));
  EXPECT_EQ(name, "Date");
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(descending);
  ASSERT_TRUE(NextSortFieldSpec("-Name:20,Date,$Code:x", pos, name, length, descending));
  EXPECT_EQ(name, "Code");
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(NextSortFieldSpec("-Name:20,Date,$Code:x", pos, name, length, descending));
}

TEST(Tokenising, PositionsAndSearches) {
  const std::string_view text = "ab\r\ncde\nf";
  EXPECT_EQ(LineColToPos(text, 1, 1), 1);
  EXPECT_EQ(LineColToPos(text, 2, 2), 6);
  EXPECT_EQ(LineColToPos(text, 3, 1), 9);
  EXPECT_EQ(LineColToPos(text, 2, 9), -1);
  EXPECT_EQ(LineColToPos(text, 4, 1), -1);
  EXPECT_EQ(CharPosFromA('b', "abcb", 3), 4);
  EXPECT_EQ(CharPosFromA('x', "abcb", 1), 0);
  EXPECT_EQ(CharPosFromW(u'b', u"abcb", 1), 2);
  // The OrEnd form answers one past the last character, 3 + 1 = 4, where CharPosFromA answers 0.
  EXPECT_EQ(CharPosOrEndA('x', "abc", 1), 4);
  EXPECT_EQ(LastCharPos('b', "abcb"), 4);
  EXPECT_EQ(PosFrom("cb", "abcbcb", 4), 5);
  EXPECT_EQ(PosExA("", "abc", 1), 0);
  // Overlapping matches count: "aa" begins at places 1, 2 and 3 of "aaaa".
  EXPECT_EQ(CountSubStr("aa", "aaaa"), 3);
}

TEST(Quoting, SqlLiterals) {
  struct Case {
    const char* Text;
    const char* Literal;
  };
  // Single quotes are used unless the text contains one. With both kinds the text is cut where the
  // current quote character would appear and the pieces are joined by "+": for a'b"c the first
  // piece is in double quotes and ends before the double quote, which goes into a single-quoted
  // piece.
  const Case cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a'b\"c", "\"a'b\"+'\"c'"},
      {"a\"b'c", "'a\"b'+\"'c\""},
      {"a'b\"c'd", "\"a'b\"+'\"c'+\"'d\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuotedSqlStr(c.Text), c.Literal) << c.Text;
}

TEST(Quoting, HtmlEscapesAndUmlauts) {
  EXPECT_EQ(HtmlEntityA('<'), "&lt;");
  EXPECT_EQ(HtmlEntityA('a'), "a");
  EXPECT_EQ(HtmlEntityA('\xE4'), "&auml;"); // ä is at the same byte in 1250
  // The 8-bit form writes "ő" as a number, whereas the wide form below leaves characters above 255
  // as they are.
  EXPECT_EQ(HtmlEntityA('\xF5'), "&#337;"); // ő in 1250 is U+0151
  EXPECT_EQ(HtmlEntityW(u'\u00A2'), u"&cslash;");
  EXPECT_EQ(HtmlEntityW(u'\u00E3'), u"&#227;");
  EXPECT_EQ(HtmlEntityW(u'\u0151'), u"\u0151");
  std::string s = "a<b>&c";
  EncodeHtmlExcept(s, "<>");
  EXPECT_EQ(s, "a<b>&amp;c");
  // A hex escape swallows every hex digit after it, so the literal is split after xDF to keep the
  // "e" a separate letter. In the expected result the umlauts become capital pairs and the hyphen
  // is gone, while the space stays.
  std::string u = "M\xFC"
                  "ller-Stra\xDF"
                  "e \xC4\xD6";
  ExpandUmlautsA(u);
  EXPECT_EQ(u, "MUEllerStraSSe AEOE");
}

TEST(Padding, TrimPadAndReplace) {
  EXPECT_EQ(TrimStrA("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimRightStrA(" a \x01"), " a");
  std::string s = "xxaxx";
  TrimLeftChar(s, 'x');
  EXPECT_EQ(s, "axx");
  TrimRightChar(s, 'x');
  EXPECT_EQ(s, "a");
  // The pattern is repeated and cut to fit: five places are left after "ab", filled by "-=-=-".
  // Text that is already long enough is not shortened, and an empty pattern leaves it alone.
  EXPECT_EQ(PadWithPattern("ab", "-=", 7), "ab-=-=-");
  EXPECT_EQ(PadWithPattern("abcdef", "-", 3), "abcdef");
  EXPECT_EQ(PadWithPattern("ab", "", 5), "ab");
  s = "abc";
  PadLeftStrA(s, 5, '0');
  EXPECT_EQ(s, "00abc");
  // A width below the current length cuts the text and keeps its beginning: "00abc" becomes "00".
  PadLeftStrA(s, 2, '0');
  EXPECT_EQ(s, "00");
  s = "ab\x01"
      "cdef";
  // For a width of 3 the expected result has four bytes: "a", "b", "c" and the control character
  // between them.
  PadRightShortStr(s, 3, '.');
  EXPECT_EQ(s, std::string("ab\x01"
                           "c"));
  s = "ab";
  PadLeftShortStr(s, 4, ' ');
  EXPECT_EQ(s, "  ab");
  s = "aXbXXc";
  ReplaceAllStr(s, "X", "YY");
  EXPECT_EQ(s, "aYYbYYYYc");
  // An empty search text matches at every place, so it has to be ignored rather than replaced.
  ReplaceAllStr(s, "", "Z");
  EXPECT_EQ(s, "aYYbYYYYc");
  std::string r = RandomStr(3, 5);
  EXPECT_GE(r.size(), 3u);
  EXPECT_LE(r.size(), 5u);
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
}

TEST(CharacterClasses, IdentifiersAndLetters) {
  // The bytes after the underscore are the German umlauts and "ß". Other accented letters, such as
  // 0xE9 and 0xF5 below, are no identifier characters, while "-" and "@" are.
  for (char c : std::string("-09@AZaz_\xC4\xD6\xDC\xDF\xE4\xF6\xFC"))
    EXPECT_TRUE(IsIdentCharA(c)) << int(static_cast<uint8_t>(c));
  for (char c : std::string(" .#\xE9\xF5"))
    EXPECT_FALSE(IsIdentCharA(c)) << int(static_cast<uint8_t>(c));
  EXPECT_TRUE(IsIdentCharW(u'ü'));
  EXPECT_FALSE(IsIdentCharW(u'ő'));
  EXPECT_TRUE(IsLetterChar(u'ß'));
  EXPECT_FALSE(IsLetterChar(u'1'));
  EXPECT_TRUE(IsEmptyPWideChar(nullptr));
  EXPECT_EQ(UpCaseAsciiW(u'ä'), u'ä');
}

TEST(OemTables, FixedMappings) {
  struct Case {
    int From, To;
  };
  // Values are held as int and cast back through uint8_t, because char may be signed and 252 would
  // then compare as -4.
  const Case oemToAnsi[] = {{129, 252}, {65, 65},     {15, 164},   {20, 182},  {21, 167},
                            {156, 163}, {225, 223},   {176, 166},  {201, '+'}, {205, '-'},
                            {213, 'i'}, {220, '_'},   {223, 175},  {242, '='}, {255, 255},
                            {159, 131}, {0x7F, 0x7F}, {0x1A, 0x1A}};
  for (const Case& c : oemToAnsi)
    EXPECT_EQ(static_cast<uint8_t>(OemToAnsiChar(static_cast<char>(c.From))), c.To) << c.From;
  const Case ansiToOem[] = {{252, 129}, {163, 156}, {223, 225}, {128, '_'}, {134, 197},  {149, 7},
                            {159, 'Y'}, {255, 255}, {131, 159}, {160, 255}, {0x1A, 0x1A}};
  for (const Case& c : ansiToOem)
    EXPECT_EQ(static_cast<uint8_t>(AnsiToOemChar(static_cast<char>(c.From))), c.To) << c.From;
  // Every Latin-1 letter survives the way there and back.
  for (int c = 192; c < 255; ++c)
    EXPECT_EQ(static_cast<uint8_t>(OemToAnsiChar(AnsiToOemChar(static_cast<char>(c)))), c) << c;
  // In wide text only characters that fit in a byte go through the table: U+0081 becomes "ü", and
  // "ő" stays.
  std::u16string w = u"\u0081ő";
  OemToAnsiStrW(w);
  EXPECT_EQ(w, u"üő");
  std::string a = "\xFC\x80";
  AnsiToOemStrA(a);
  EXPECT_EQ(a, "\x81_");
}

TEST_F(HungarianCLocale, NumberTextsUseThePoint) {
  EXPECT_EQ(StrToDoubleA("1.5"), 1.5);
  EXPECT_EQ(StrToDoubleA(" -2.5e3 "), -2500.0);
  EXPECT_EQ(StrToDoubleW(u"+.25"), 0.25);
  double v = 0;
  // "inf" and "nan" are listed because the C library's own parser accepts them. "1,5" must fail
  // although the comma is the decimal character of the active locale.
  for (const char* bad : {"1,5", "", "abc", "1.5x", "inf", "nan", "--1", "1e"})
    EXPECT_FALSE(TryStrToDoubleA(bad, v)) << bad;
  EXPECT_FALSE(TryStrToDouble(u"1\u00A05", v));
  try {
    StrToDoubleA("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid double: \"1,5\"");
  }
  try {
    StrToExtendedA("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "x is not a valid floating point number");
  }
  int32_t i = 0;
  EXPECT_TRUE(TryShortStrToInt(" -42", i));
  EXPECT_EQ(i, -42);
  EXPECT_TRUE(TryShortStrToInt("$FF", i));
  EXPECT_EQ(i, 255);
  // The two limits are not symmetric: -2147483648 is the smallest 32-bit value, while 2147483648
  // is one above the largest.
  EXPECT_TRUE(TryShortStrToInt("-2147483648", i));
  EXPECT_FALSE(TryShortStrToInt("2147483648", i));
  EXPECT_FALSE(TryShortStrToInt("12a", i));
  int64_t l = 0;
  EXPECT_TRUE(TryTextToInt64("9223372036854775807", l));
  EXPECT_FALSE(TryTextToInt64("", l));

  struct Case {
    double X;
    const char* Invariant;
    const char* Shortest;
  };
  // The invariant form rounds to 15 significant digits, so 0.1 + 0.2 gives "0.3", and it changes
  // to an exponent for 1E15 and for 1.5E-6. The shortest form writes the same values without one.
  const Case cases[] = {
      {1.5, "1.5", "1.5"},
      {-0.25, "-0.25", "-0.25"},
      {100, "100", "100"},
      {1e20, "1E20", "100000000000000000000"},
      {1e15, "1E15", "1000000000000000"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {0.1 + 0.2, "0.3", "0.3"},
      {0.00001, "0.00001", "0.00001"},
      {1.5e-6, "1.5E-6", "0.0000015"},
      {2.0 / 3.0, "0.666666666666667", "0.66666666666667"}, // the 0 counts as a digit
      {0, "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrInvariant(c.X), c.Invariant) << c.X;
    EXPECT_EQ(FloatToShortestStr(c.X), c.Shortest) << c.X;
  }
  EXPECT_EQ(FloatToAnsiStr(2, 3.14159), "3.14");
  EXPECT_EQ(FloatToAnsiStr(-1, 3.5), "3.5");
  // Long fixed texts are written whole: 301 digits, the point and every decimal asked for
  // (the decimals a double has at most; further ones would only be zeros).
  struct {
    int Decimals;
    double X;
    // The length is sign, digits, point and decimals added up. The row with 1 << 30 decimals
    // expects the same length as the one with FloatMaxDecimals, because the request is capped
    // there.
    size_t Length;
  } const longTexts[] = {{200, 1e300, 301 + 1 + 200},
                         {0, -1.7976931348623157e308, 1 + 309},
                         {FloatMaxDecimals, 1e300, 301 + 1 + FloatMaxDecimals},
                         {1 << 30, 1e300, 301 + 1 + FloatMaxDecimals},
                         {FloatMaxDecimals, 4.9e-324, 1 + 1 + FloatMaxDecimals}};
  for (const auto& c : longTexts) {
    const std::string text = FloatToAnsiStr(c.Decimals, c.X);
    ASSERT_EQ(text.size(), c.Length) << c.Decimals << " " << c.X;
    EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
  }
  EXPECT_EQ(FloatToAnsiStr(200, 1e300).substr(0, 4), "1000");
  // Seven characters and the terminating zero fill the buffer exactly; "2.50000" uses all seven.
  char buf[8];
  FloatToPAnsiChar(buf, 7, 2.5);
  EXPECT_STREQ(buf, "2.50000");
}

TEST_F(HungarianCLocale, FormatNumberTextAndRounding) {
  struct Case {
    int Width, Decimals;
    char Thousands, Decimal, Pad;
    double X;
    const char* Expected;
  };
  // Grouping follows rounding: 999.999 becomes 1000.00 first and only then "1 000,00". No
  // separator stands directly after a minus sign, as -100 and -123456 show. A thousands character
  // of 0 turns grouping off.
  const Case cases[] = {
      {0, 2, ',', '.', ' ', 123456.789, "123,456.79"},
      {0, 0, ',', '.', ' ', -123456, "-123,456"},
      {0, 1, ',', '.', ' ', 1234.5, "1,234.5"},
      {0, 2, ' ', ',', ' ', 999.999, "1 000,00"},
      {10, 2, 0, ',', '*', 12.5, "*****12,50"},
      {0, 20, 0, '.', ' ', 1.0 / 3.0, "0.33333333333"}, // at most 11 decimals
      {200, 0, 0, '.', '0', 7,
       "00000000000000000000000000000000000000000000000000000000000"
       "000000000000000000007"}, // width at most 80
      {0, 0, '.', ',', ' ', 100, "100"},
      {0, 0, '.', ',', ' ', -100, "-100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumberText(c.Width, c.Decimals, c.Thousands, c.Decimal, c.Pad, c.X), c.Expected)
        << c.X;
  EXPECT_EQ(DigitWords(305), "three*zero*five");
  EXPECT_EQ(DigitWords(-42), "four*two");
  // The smallest 64-bit number has no positive counterpart in its type, so simply negating it
  // would overflow. The sign is left out, as with -42.
  EXPECT_EQ(DigitWords(std::numeric_limits<int64_t>::min()).substr(0, 10), "nine*two*t");
  struct RoundCase {
    double X;
    int32_t Expected;
  };
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is symmetric:
  // -2147483648 is clamped to -2147483647, and a NaN gives 0.
  const RoundCase rounds[] = {{2.5, 2},
                              {3.5, 4},
                              {-2.5, -2},
                              {1e12, 2147483647},
                              {-1e12, -2147483647},
                              {-2147483648.0, -2147483647},
                              {2147483646.6, 2147483647},
                              {std::nan(""), 0}};
  for (const RoundCase& r : rounds)
    EXPECT_EQ(RoundToInt32Clamped(r.X), r.Expected) << r.X;
  // One percent of the total, 12345 / 100 = 123, but at least 1: for 50 the division would give 0.
  EXPECT_EQ(ProgressStep(50), 1);
  EXPECT_EQ(ProgressStep(12345), 123);
}

TEST(Copies, TerminatedAndPrefixedBuffers) {
  char16_t wbuf[8];
  StrLCopyW(wbuf, u"abcdef", 3);
  EXPECT_EQ(std::u16string(wbuf), u"abc");
  StrPLCopyW(wbuf, u"xyz", 2);
  EXPECT_EQ(StrLenW(wbuf), 2);
  char abuf[8];
  // Keeps just the low byte of each character, so U+0151 becomes 0x51, the letter "Q".
  // PWideToShortStr below converts through a code page instead and gives "ű" its byte 0xFB.
  PWideToPAnsi(abuf, u"a\u0151b", 5);
  EXPECT_EQ(std::string(abuf), "a\x51"
                               "b"); // low bytes
  EXPECT_EQ(PWideToShortStr(u"tűz"), "t\xFBz");
  EXPECT_EQ(StrToShortStr(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CopyStrA("abcdef", 2, 3), "bcd");
  EXPECT_EQ(CopyStrA("abc", 5, 1), "");
  // A start of 0 acts like 1 and a count beyond the end is cut to what is there. A start beyond
  // the end gives empty text.
  EXPECT_EQ(CopyStrW(u"abc", 0, 9), u"abc");
  uint16_t wp[8], wp2[8];
  StrToWPStr(wp, u"hello", 4);
  EXPECT_EQ(WPStrLen(wp), 4);
  EXPECT_EQ(WPStrToStr(wp), u"hell");
  // The limit counts characters, so 2 copies "he" from "hell". WPStrMove takes no limit and copies
  // the whole value.
  WPStrCopy(wp2, wp, 2);
  EXPECT_EQ(WPStrToStr(wp2), u"he");
  WPStrMove(wp2, wp);
  EXPECT_EQ(WPStrToStr(wp2), u"hell");
  WPStrToPWideChar(wbuf, wp, 3);
  EXPECT_EQ(std::u16string(wbuf), u"hel");
}
