/*
 * Pins the exact results of text comparison, casing, collation names and wildcard matching. Most
 * checks are tables of UTF-8 literals: each row is converted to Latin-1 bytes or UTF-16 and run
 * through both the 8-bit and the wide routine, so that the two have to agree. The engine's own
 * order, QuorvelLocale, is tested beside Hungarian and German system locales, whose answers differ
 * from it and from each other. Locale 0x1234 stands for an unknown one throughout. The tests share
 * no state and can run in any order.
 */
#include "hvStrUtils.h"
#include "AnsiCodePage.h"
#include "SysExceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <random>

namespace {

// Locale numbers as the compare routines take them. The collation name tests below expect the
// names "Hungarian" and "German" to give these same two values.
constexpr uint32_t Hungarian = 0x040E, German = 0x0407;
constexpr TStrCmpOptions NoOptions = 0;

// Latin-1 text written as UTF-8 in the test, handed to the 8-bit routines as bytes.
std::string L1(std::string_view utf8) {
  // Goes through UTF-16 because the two encodings differ in length: "ß" is two bytes in UTF-8 but
  // the single byte 0xDF in code page 1252. Passing the literal directly would make the 8-bit
  // routines see two characters.
  return WideToCodePage(1252, Utf8ToWide(utf8));
}

} // namespace

// Expected is the exact return value, not just its sign: the routines must answer -1, 0 or 1. A
// new row is therefore checked against all three values, in both argument orders for the 8-bit
// form.
TEST(EngineCollation, TableOfComparisons) {
  struct Case {
    const char* A;
    const char* B;
    TStrCmpOptions Options;
    int Expected;
  };
  // Without scoLigatureSensitive "ß" counts as "ss", so "ß" is longer than "s" and gives 1. An
  // umlaut folds to its base letter and not to two letters: "Müller" against "Mueller" compares
  // "l" with "e" at the third place and gives 1.
  const Case cases[] = {
      {"Strasse", "Straße", NoOptions, 0},
      {"Strasse", "Straße", scoLigatureSensitive, 1}, // 's' against base letter 's', then 's' > 'e'
      {"Straße", "STRASSE", NoOptions, 0},
      {"ß", "s", NoOptions, 1},
      {"Muller", "Müller", scoAccentSensitive, -1},
      {"Muller", "Müller", NoOptions, 0},
      {"Müller", "Mueller", NoOptions, 1},
      {"Mülér", "Mulér", scoAccentSensitive, 1}, // the earlier accent makes the greater
      {"Mülér", "Müler", scoAccentSensitive,
       1}, // the same accent at the same place is no tie-break
      {"Mülér", "Mülér", scoAccentSensitive, 0},
      {"abc", "abcd", NoOptions, -1},
      {"b", "abcd", NoOptions, 1},
      {"a^b", "a b", NoOptions, 0},
      {"abc", "ABC", NoOptions, 0},
      {"abc", "ABC", scoCaseSensitive, 1},
      {"a\x7F", "az", NoOptions, 1},     // 127 sorts after everything
      {"ŒUVRE", "OEUVRE", NoOptions, 1}, // Œ is one letter O, not expanded
      {"", "", NoOptions, 0},
      // Long common starts, then what follows them decides.
      {"customer 000123", "customer 000124", NoOptions, -1},
      {"customer 000123", "CUSTOMER 000123", NoOptions, 0},
      {"customer 000123", "customer 000123", NoOptions, 0},
      {"customer 0001234", "customer 000123", NoOptions, 1},
      {"common Straße", "common STRASSE", NoOptions, 0},
      {"common Mülér", "common Mulér", scoAccentSensitive, 1},
      {"common a^b", "common a b", NoOptions, 0},
      {"common a\x7F", "common az", NoOptions, 1},
  };
  for (const Case& c : cases) {
    std::string a = L1(c.A), b = L1(c.B);
    EXPECT_EQ(LocaleCompareA(a, b, c.Options, QuorvelLocale), c.Expected)
        << c.A << " / " << c.B << " options " << int(c.Options);
    // Swapping the arguments has to flip the sign. This catches a rule applied to one side only,
    // such as "ß" being expanded just in the first text.
    EXPECT_EQ(LocaleCompareA(b, a, c.Options, QuorvelLocale), -c.Expected) << c.A;
    EXPECT_EQ(LocaleCompareW(Utf8ToWide(c.A), Utf8ToWide(c.B), c.Options, QuorvelLocale),
              c.Expected)
        << c.A << " / " << c.B;
  }
  // UTF-16 above 255 compares by code: no folding of ő.
  EXPECT_EQ(LocaleCompareW(u"ő", u"o", NoOptions, QuorvelLocale), 1);
}

// The lengths are given explicitly because a plain literal would end before its zero character,
// and the terminator has to be part of the compared text.
TEST(EngineCollation, TerminatedValuesCompareAsPrefixes) {
  // 8-bit: a terminated value is greater than a text that begins with it.
  EXPECT_EQ(LocaleCompareA(std::string_view("abc\0", 4), "abcd", NoOptions, QuorvelLocale), 1);
  EXPECT_EQ(LocaleCompareA("abcd", std::string_view("abc\0", 4), NoOptions, QuorvelLocale), -1);
  // A difference before the terminator decides first: "d" is above "c" here and "b" below it in
  // the next check, so the terminator is not reached in either.
  EXPECT_EQ(LocaleCompareA(std::string_view("abd\0", 4), "abcd", NoOptions, QuorvelLocale), 1);
  EXPECT_EQ(LocaleCompareA(std::string_view("abb\0", 4), "abcd", NoOptions, QuorvelLocale), -1);
  // UTF-16: equal instead.
  EXPECT_EQ(LocaleCompareW(std::u16string_view(u"abc\0", 4), u"abcd", NoOptions, QuorvelLocale), 0);
  // Equality in UTF-16 holds only while the contents agree up to the terminator. Here "c" meets
  // "d" at the third character, which gives -1.
  EXPECT_EQ(LocaleCompareW(u"abcd", std::u16string_view(u"abd\0", 4), NoOptions, QuorvelLocale),
            -1);
  // Both terminated: their contents compare.
  EXPECT_EQ(LocaleCompareA(std::string_view("ab\0", 3), std::string_view("abc\0", 4), NoOptions,
                           QuorvelLocale),
            -1);
}

TEST(EngineCollation, PrefixCompareReportsUsedCharacters) {
  int used = -1;
  // The prefix "hal" matches "Hal" without regard to case, and used comes back as 3, the
  // characters consumed, although the text goes on. Starting used at -1 shows that the call sets
  // it.
  EXPECT_EQ(LocalePrefixCompareW(u"Hallo Welt", u"hal", -1, used, NoOptions, QuorvelLocale, -1), 0);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(LocalePrefixCompareA("Ha", "Hal", 2, used, scoLigatureSensitive, QuorvelLocale, 3),
            -1); // text ran out
  EXPECT_EQ(used, 2);
}

// In Hungarian "cs" is a letter of its own that follows "c", so "cz" sorts before "csa". German
// compares letter by letter, where "z" comes after "s", and the same pair gives the opposite
// answer.
TEST(SystemCollation, HungarianAndGermanThroughAnsiAndWide) {
  // 8-bit texts of a locale are in its code page (1250 for Hungarian).
  std::string cz = "cz", csa = "csa";
  EXPECT_EQ(LocaleCompareA(cz, csa, NoOptions, Hungarian), -1);
  EXPECT_EQ(LocaleCompareA(cz, csa, NoOptions, German), 1);
  // Hungarian treats "ő" as a different letter from "o", so it sorts later even with no options
  // set. "ó" is merely an accented "o" and differs only under scoAccentSensitive, as the next
  // checks show.
  std::string o = "ok", oo = WideToCodePage(1250, u"ők");
  EXPECT_EQ(LocaleCompareA(o, oo, NoOptions, Hungarian), -1);
  EXPECT_EQ(LocaleCompareW(u"ók", u"ok", NoOptions, Hungarian), 0);
  EXPECT_EQ(LocaleCompareW(u"ók", u"ok", scoAccentSensitive, Hungarian), 1);
  EXPECT_EQ(LocaleCompareW(u"Ók", u"ok", scoCaseSensitive, Hungarian), 1);
  EXPECT_EQ(LocaleCompareW(u"Müller", u"Muller", NoOptions, German), 0);
  // FAIL() is reached if the call returns instead of raising. The message shows the locale in
  // decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660.
  try {
    LocaleCompareW(u"a", u"b", NoOptions, 0x1234);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Locale 4660 () is not supported on this computer.");
  }
}

// A bound compared with many texts answers as LocaleCompareA does for each: plain bounds
// (digits and separators) and others, terminated texts, the engine's own order and an
// unknown locale.
TEST(SystemCollation, ComparandAnswersAsLocaleCompare) {
  // The zero is appended as a character of its own, since inside the literal it would cut the text
  // short. With it the random texts also include terminated values.
  const std::string alphabet =
      std::string("0123456789 ,./:-aAz") + '\0' + WideToCodePage(1250, u"őé");
  // The fixed seed makes the generator yield the same numbers on every run, so a failing text can
  // be reproduced. Lengths run from 0 to 6 characters.
  std::mt19937 random(7);
  std::vector<std::string> others = {"", "2016.03.10", "2016.03.1", "2016.3.9", "2016-03-10"};
  for (int i = 0; i < 300; ++i) {
    std::string text(random() % 7, ' ');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    others.push_back(text);
  }
  const std::vector<std::string> bounds = {
      "2016.03.10", "2016.3",    "",           "2016:03",
      "abc",        "2016 ,/.9", "2016.03.1a", std::string("2016\0", 5)};
  // Texts near each bound: its prefixes, and the bound with one character changed or added.
  for (const std::string& bound : bounds)
    for (size_t at = 0; at <= bound.size(); ++at) {
      // at runs up to and including the length of the bound. At the last step the prefix is the
      // whole bound, no character is replaced and the insertion below appends one. For the empty
      // bound this is the only step.
      others.push_back(bound.substr(0, at));
      for (char c : alphabet) {
        std::string changed = bound;
        if (at < bound.size()) changed[at] = c;
        others.push_back(changed);
        others.push_back(bound.substr(0, at) + c + bound.substr(at));
      }
    }
  for (uint32_t locale : {Hungarian, German, QuorvelLocale})
    for (TStrCmpOptions options :
         {NoOptions, TStrCmpOptions(scoCaseSensitive | scoAccentSensitive)})
      for (const std::string& bound : bounds) {
        // One comparand serves all the texts, so state left over from an earlier comparison would
        // show as a wrong answer for a later one. The bound is the second argument of
        // LocaleCompareA; swapping the two would flip the sign.
        const TLocaleComparandA comparand(bound, options, locale);
        for (const std::string& other : others)
          ASSERT_EQ(comparand.CompareWith(other), LocaleCompareA(other, bound, options, locale))
              << locale << " " << options << " '" << other << "' against '" << bound << "'";
      }
  // Constructing a comparand for an unknown locale must not raise, as this line stands outside
  // EXPECT_THROW. The error comes with the first comparison.
  const TLocaleComparandA unknown("2016", NoOptions, 0x1234);
  EXPECT_THROW(unknown.CompareWith("2015"), Exception);
}

TEST(Collations, NamesAndLocales) {
  uint32_t locale = 0;
  // Starts with all eight low bits set, so that a parser which only adds its flags and leaves old
  // ones in place fails the first check.
  TStrCmpOptions options = 0xFF;
  EXPECT_TRUE(ParseCollationName("German_CI_AS", locale, options));
  EXPECT_EQ(locale, German);
  EXPECT_EQ(options, scoAccentSensitive);
  // The language part is matched without regard to case. A missing accent part means
  // accent-sensitive, and in "Hungarian_AI" a missing case part means case-insensitive, which
  // leaves options at 0.
  EXPECT_TRUE(ParseCollationName("german_cs", locale, options));
  EXPECT_EQ(options, scoCaseSensitive | scoAccentSensitive);
  EXPECT_TRUE(ParseCollationName("Hungarian_AI", locale, options));
  EXPECT_EQ(locale, Hungarian);
  EXPECT_EQ(options, 0);
  // The empty name is valid and selects the engine's own order, with ligatures and accents
  // significant.
  EXPECT_TRUE(ParseCollationName("", locale, options));
  EXPECT_EQ(locale, QuorvelLocale);
  EXPECT_EQ(options, scoLigatureSensitive | scoAccentSensitive);
  EXPECT_FALSE(ParseCollationName("Klingon_CI", locale, options));
  EXPECT_EQ(CollationLocale("quorvel"), 0u); // the engine collation only as written
  EXPECT_EQ(CollationLocale("ENGLISH"), 0x0409u);
  EXPECT_EQ(LocaleName(QuorvelLocale), "Quorvel");
  EXPECT_EQ(LocaleName(German), "German");
  EXPECT_EQ(LocaleName(Hungarian), ""); // nine letters do not fit
  EXPECT_EQ(LocaleCodePage(QuorvelLocale), 1252);
  EXPECT_EQ(LocaleCodePage(Hungarian), 1250);
  // An unknown locale has code page 0 here, whereas comparing or casing text with it raises an
  // exception.
  EXPECT_EQ(LocaleCodePage(0x1234), 0);
  EXPECT_EQ(GetLocalDecimalSeparator(), ',');
  // Day 1 is Sunday, "vasárnap" in Hungarian, so a caller that counts from Monday or from 0 has to
  // convert first.
  EXPECT_EQ(LocalLongDayName(1), "vasárnap");
  EXPECT_EQ(LocalShortDateFormat(), "yyyy.MM.dd");
}

TEST(DefaultCompare, NamesIgnoreCaseAccentsAndLigatures) {
  EXPECT_EQ(DefaultCompareText(u"Straße", u"STRASSE"), 0);
  EXPECT_EQ(DefaultCompareText(std::string_view("Müller"), std::string_view("MULLER")), 0);
  EXPECT_EQ(DefaultCompareText(std::string_view("Alpha"), std::string_view("Beta")), -1);
  // The short text form takes 8-bit bytes, hence L1, while the string_view form above takes UTF-8.
  EXPECT_EQ(DefaultCompareShortText(L1("Ärger"), "arger"), 0);
}

// UTF-8 names compare as their UTF-16 forms do: '^' as a space, character 127 above every
// other, letter case folded to capitals (so "_" sorts after "Z"), the shorter of two texts
// equal as far as it goes first, accents and 'ß' through the full collation.
TEST(DefaultCompare, Utf8NamesCompareAsTheirWideForms) {
  struct TCase {
    const char* A;
    const char* B;
    int Expected;
  };
  // "a_" against "az" shows the direction of folding: "_" is 95, between "Z" at 90 and "z" at 122,
  // so it is greater only when "z" becomes "Z". In "xü" against "ya" the first letters decide
  // before the accent matters.
  const TCase cases[] = {
      {"abc", "ABC", 0},  {"abc", "abd", -1},    {"abd", "ABC", 1},    {"ab", "abc", -1},
      {"abc", "ab", 1},   {"", "", 0},           {"", "a", -1},        {"a^b", "A B", 0},
      {"a^", "a!", -1},   {"a\x7F", "az", 1},    {"a_", "aZ", 1},      {"a_", "az", 1},
      {"ab", "abü", -1},  {"abü", "AB", 1},      {"abü", "ABU", 0},    {"xü", "ya", -1},
      {"Straße", "STRASSE", 0}, {"strasse", "Straße", 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DefaultCompareText(std::string_view(c.A), std::string_view(c.B)), c.Expected)
        << c.A << " / " << c.B;
    EXPECT_EQ(DefaultCompareText(std::string_view(c.B), std::string_view(c.A)), -c.Expected)
        << c.B << " / " << c.A;
    // The converted strings are temporaries that live until the end of the full expression, long
    // enough for the views passed to the call.
    EXPECT_EQ(DefaultCompareText(std::u16string_view(Utf8ToWide(c.A)),
                                 std::u16string_view(Utf8ToWide(c.B))),
              c.Expected)
        << c.A << " / " << c.B;
  }
}

TEST(Casing, EngineMappingAndLocales) {
  // "÷" is 0xF7 and lies among the small letters, 32 above "×" at 0xD7. Shifting the whole range
  // by 32 would turn one into the other, so both have to stay unchanged. "ÿ" has its capital
  // outside that range, at 159.
  EXPECT_EQ(LocaleUpperA(L1("abzàöþÿß÷"), QuorvelLocale), L1("ABZÀÖÞŸß÷"));
  EXPECT_EQ(static_cast<uint8_t>(EngineUpperA('\xFF')), 159);
  EXPECT_EQ(static_cast<uint8_t>(EngineLowerA('\x9F')), 255);
  EXPECT_EQ(LocaleLowerA(L1("ABZÀÖÞŸ×"), QuorvelLocale), L1("abzàöþÿ×"));
  EXPECT_EQ(LocaleUpperW(u"aÿő", QuorvelLocale), u"AŸő");
  // U+009F is a control character in UTF-16, although byte 0x9F is "Ÿ" in code page 1252. The wide
  // routine must not carry the byte rule over. "Ő" is above 255 and also stays.
  EXPECT_EQ(LocaleLowerW(u"AŸŐ\u009F", QuorvelLocale), u"aÿŐ\u009F");
  // Hungarian casing through the locale: ő and ű, in 1250 bytes as well.
  EXPECT_EQ(LocaleUpperW(u"tűrő", Hungarian), u"TŰRŐ");
  EXPECT_EQ(LocaleUpperA(WideToCodePage(1250, u"tűrő"), Hungarian), WideToCodePage(1250, u"TŰRŐ"));
  // Empty text returns before the locale is needed, so even an unknown one raises nothing. The
  // next line shows that a single character is enough to raise.
  EXPECT_EQ(LocaleUpperA("", 0x1234), "");
  EXPECT_THROW(LocaleUpperW(u"a", 0x1234), Exception);
  std::u16string buf = u"abc";
  // This form converts in place and touches just the given number of characters: with 2 the "c"
  // stays small.
  LocaleUpperW(buf.data(), 2, QuorvelLocale);
  EXPECT_EQ(buf, u"ABc");
  EXPECT_EQ(ExpandLigaturesW(u"Æther ß", German), u"AEther ss");
  EXPECT_EQ(ExpandLigaturesW(u"Æther ß", QuorvelLocale), u"Æther ß");
  EXPECT_EQ(ExpandLigaturesW(u"", German), u"");
  EXPECT_TRUE(IsSingleByteText(u"abcÿ", 4));
  EXPECT_FALSE(IsSingleByteText(u"abő", 3));
  // "ő" has a place in code page 1250, at 0xF5. "õ" has none there and becomes "?", not the
  // similar letter.
  EXPECT_EQ(WideToMultiByte(u"őõ", 1250), "\xF5?");
}

TEST(Wildcards, LocaleAwareMatcher) {
  struct Case {
    const char* Text;
    const char* Pattern;
    char16_t Escape;
    TStrCmpOptions Options;
    bool Expected;
  };
  // An escaped wildcard stands for itself: with the backslash as escape, a pattern of "a",
  // backslash and "*" matches "a*" but neither "ab" nor "a". An empty pattern matches empty text
  // alone.
  const Case cases[] = {
      {"Hallo", "H*o", 0, NoOptions, true},
      {"Hallo", "H?llo", 0, NoOptions, true},
      {"Hallo", "H*x", 0, NoOptions, false},
      {"hallo", "HAL*", 0, NoOptions, true},
      {"hallo", "HAL*", 0, scoCaseSensitive, false},
      {"a*", "a\\*", u'\\', NoOptions, true},
      {"ab", "a\\*", u'\\', NoOptions, false},
      {"a", "a\\*", u'\\', NoOptions, false},
      {"a?c", "a\\?c", u'\\', NoOptions, true},
      {"abc", "a\\?c", u'\\', NoOptions, false},
      {"", "*", 0, NoOptions, true},
      {"", "?", 0, NoOptions, false},
      {"", "", 0, NoOptions, true},
      {"a", "", 0, NoOptions, false},
      {"abc", "a*", 0, NoOptions, true},
      {"abc", "*c", 0, NoOptions, true},
      {"abc", "*b*", 0, NoOptions, true},
      {"Müller", "mu*", 0, NoOptions, true},
      {"Müller", "mu*", 0, scoAccentSensitive, false},
      {"Straße", "stras*", 0, NoOptions, false}, // ligatures are not expanded in a match
  };
  for (const Case& c : cases) {
    std::u16string t = Utf8ToWide(c.Text), p = Utf8ToWide(c.Pattern);
    EXPECT_EQ(WildcardMatchW(t, p, c.Escape, u'*', u'?', c.Options, QuorvelLocale), c.Expected)
        << c.Text << " ~ " << c.Pattern;
    EXPECT_EQ(WildcardMatchA(L1(c.Text), L1(c.Pattern), static_cast<char>(c.Escape), '*', '?',
                             c.Options, QuorvelLocale),
              c.Expected)
        << c.Text << " ~ " << c.Pattern;
  }
  EXPECT_TRUE(WildcardMatchW(u"Csiga", u"cs*", 0, u'*', u'?', NoOptions, Hungarian));
  EXPECT_FALSE(WildcardMatchW(u"Ciga", u"cs*", 0, u'*', u'?', NoOptions, Hungarian));
}

// Long patterns and texts: the matchers neither recurse per element nor try every split.
TEST(Wildcards, LongPatternsAndTexts) {
  const std::u16string text(100000, u'a');
  std::u16string manyStars;
  // Gives 200 pairs of "*a", which the text of 100000 letters can satisfy in a vast number of
  // ways. Followed by "*b" there is no match, and a matcher that tries each split would not finish
  // in reasonable time.
  for (int i = 0; i < 200; ++i)
    manyStars += u"*a";
  struct Case {
    std::u16string Text, Pattern;
    bool Expected;
  };
  const Case cases[] = {
      {text, std::u16string(100000, u'?'), true}, {text, std::u16string(99999, u'?'), false},
      {text, std::u16string(100000, u'a'), true}, {text, std::u16string(100001, u'*'), true},
      {text, manyStars + u"*b", false},           {text, manyStars + u"*", true},
      {text + u"b", manyStars + u"*b", true},     {text, manyStars, true},
  };
  for (const Case& c : cases) {
    // Names a failing row by its lengths, as the texts themselves can hold 100000 characters.
    const std::string what =
        std::to_string(c.Text.size()) + " ~ " + std::to_string(c.Pattern.size());
    EXPECT_EQ(WildcardMatchW(c.Text, c.Pattern, 0, u'*', u'?', NoOptions, QuorvelLocale),
              c.Expected)
        << what;
    EXPECT_EQ(WildcardMatchA(WideToUtf8(c.Text), WideToUtf8(c.Pattern), 0, '*', '?', NoOptions,
                             QuorvelLocale),
              c.Expected)
        << what;
    EXPECT_EQ(WildcardMatch(c.Text, c.Pattern), c.Expected) << what;
  }
  // Consecutive multi wildcards act as one, also at the end of the text.
  EXPECT_TRUE(WildcardMatchW(u"a", u"a**", 0, u'*', u'?', NoOptions, QuorvelLocale));
  EXPECT_TRUE(WildcardMatch(u"a", u"a**"));
  EXPECT_FALSE(WildcardMatchW(u"a", u"a\\", u'\\', u'*', u'?', NoOptions, QuorvelLocale))
      << "a lone escape at the end matches nothing";
}

TEST(Wildcards, SimpleMatcher) {
  struct Case {
    const char16_t* Text;
    const char16_t* Pattern;
    bool Expected;
  };
  // Unlike the locale-aware matcher, this one accepts any text for an empty pattern. Otherwise the
  // pattern has to cover the whole text: "a?" leaves the "c" of "abc" over and fails.
  const Case cases[] = {
      {u"abc", u"", true},        {u"", u"", true},      {u"abc", u"abc*", true},
      {u"ABC", u"abc", true},     {u"ÿ", u"Ÿ", true},    {u"abc", u"a?c", true},
      {u"abc", u"a?", false},     {u"abc", u"*c", true}, {u"abc", u"*b", false},
      {u"", u"*", true},          {u"", u"?", false},    {u"ab", u"a*b*", true},
      {u"entity", u"?nt*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.Text, c.Pattern), c.Expected)
        << WideToUtf8(c.Text) << " ~ " << WideToUtf8(c.Pattern);
}
