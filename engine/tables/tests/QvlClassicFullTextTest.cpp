// The classic full-text scanner and search: words of plain and HTML texts, entities, the
// stop list, the cut, the build modes, and the search grammar with its error codes.
#include "QvlClassicFullText.h"

#include "AnsiCodePage.h"
#include "QvlBitArray.h"
#include "QvlCommon.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using TWords = std::vector<std::string>;

// The words one text gives, in order of first appearance.
TWords Scan(uint16_t mode, const std::string& text, const std::string& extended = "") {
  // A new scanner for each call, so ids start afresh and no word carries over from another case.
  TFullTextScanner scanner(mode, 0, Utf8ToWide(extended));
  TWords words;
  scanner.ScanRecord(1, 1, {Utf8ToWide(text)});
  // Words() is keyed by word, so its order need not be that of the text; ids are handed out as
  // words are first met, and sorting by them restores it.
  std::vector<std::pair<int32_t, std::string>> byId;
  for (const auto& [word, e] : scanner.Words())
    byId.emplace_back(e.Id, WideToUtf8(word));
  std::sort(byId.begin(), byId.end());
  for (const auto& [id, word] : byId)
    words.push_back(word);
  return words;
}

TEST(ClassicScanner, WordsOfPlainAndHtmlTexts) {
  struct TCase {
    uint16_t Mode;
    std::string Text, Extended;
    TWords Words;
  };
  // Without cftHtml the characters <, >, ; and & just separate words, so "a<b>c" keeps its b. With
  // it the tag vanishes and entities are decoded before words are split: &uuml; joins "Müller",
  // while &amp; becomes a separator between AT and T. An entity still open at the end of the text
  // takes the word before it along.
  const std::vector<TCase> cases = {
      {0, "abc12xyz", "", {"abc", "xyz"}},
      {0, "abc12xyz", "_0123456789", {"abc12xyz"}},
      {0, "a<b>c;d&e", "", {"a", "b", "c", "d", "e"}},
      {cftHtml, "a<b>c", "", {"a", "c"}},
      {cftHtml, "M&uuml;ller", "", {"Müller"}},
      {cftHtml, "AT&amp;T", "", {"AT", "T"}},
      {cftHtml, "x&trade;y", "", {"x™y"}},
      {cftHtml, "word&uuml", "", {}},
      {cftHtml, "&#337;r&#xFC;lt &#0;x", "", {"őrült", "x"}},
      {cftHtml, "caf&eacute; &AElig;on &aring;", "", {"café", "Æon", "å"}},
      {cftHtml, "&nbsp;&unknown;z", "", {"z"}},
      {0, "Őrült ügyvéd, árvíztűrő", "", {"Őrült", "ügyvéd", "árvíztűrő"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Scan(c.Mode, c.Text, c.Extended), c.Words) << c.Text;
}

// An unknown name, an empty number, a surrogate or a number above the Unicode range gives 63, the
// question mark, which separates words. An unknown letter before "uml" falls back to that letter,
// as Xuml to X.
TEST(ClassicScanner, EntitiesDecode) {
  const std::vector<std::pair<std::u16string, int32_t>> cases = {
      {u"Auml", 196}, {u"ouml", 246}, {u"Xuml", u'X'}, {u"aring", 229}, {u"Oslash", 216},
      {u"ntilde", 241}, {u"szlig", 223}, {u"abLig", 0}, {u"Eacute", 201}, {u"ugrave", 249},
      {u"icirc", 238}, {u"AMP", 38}, {u"trade", 8482}, {u"#65", 65}, {u"#x151", 0x151},
      {u"#", 63}, {u"#xD800", 63}, {u"#99999999", 63}, {u"bogus", 63}};
  for (const auto& [name, code] : cases)
    EXPECT_EQ(DecodeHtmlEntity(name), code) << WideToUtf8(name);
}

TEST(ClassicScanner, AnOpenTagEndsWithItsRecord) {
  // One scanner reads both records, since the point is what state passes between them: the open
  // tag swallows "two" but must not reach "three".
  TFullTextScanner scanner(cftHtml, 0, u"");
  scanner.ScanRecord(1, 1, {u"one <b", u"two"}); // the tag goes on into the next column
  scanner.ScanRecord(2, 2, {u"three"});
  TWords words;
  for (const auto& [word, e] : scanner.Words())
    words.push_back(WideToUtf8(word));
  EXPECT_EQ(words, (TWords{"one", "three"}));
}

// Records as (title) texts for a build.
std::function<bool(int32_t&, int32_t&, std::vector<std::u16string>&, std::vector<std::u16string>&)>
Records(const std::vector<std::string>& texts, const std::vector<std::string>& excluded = {}) {
  // The position is shared, so copies of the returned function advance together. It is used up by
  // one build; each build needs its own Records call.
  auto at = std::make_shared<size_t>(0);
  return [=](int32_t& recNo, int32_t& recId, std::vector<std::u16string>& fields,
             std::vector<std::u16string>& exclusions) {
    if (*at >= texts.size()) return false;
    recNo = int32_t(*at + 1);
    // Ids are offset from the record numbers (record 3 has id 103), so a mix-up of the two shows
    // in the AutoNo checks.
    recId = 100 + recNo;
    fields = {Utf8ToWide(texts[*at])};
    // The caller may pass the same vector again, so a record without an exclusion must empty it.
    exclusions.clear();
    if (*at < excluded.size()) exclusions.push_back(Utf8ToWide(excluded[*at]));
    ++*at;
    return true;
  };
}

// Joins entries to the word table by id, so two builds can be compared even if their ids or entry
// order differ. An entry whose id has no word is collected under "?" instead of being lost.
std::map<std::string, std::vector<int32_t>> ByWord(const TClassicBuildResult& r) {
  std::map<int32_t, std::string> names;
  for (const auto& [w, id, count] : r.WordTable)
    names[id] = WideToUtf8(w);
  std::map<std::string, std::vector<int32_t>> out;
  for (const auto& e : r.Entries)
    out[names.count(e.WordId) ? names[e.WordId] : "?"].push_back(e.RecNo);
  for (auto& [w, recs] : out)
    std::sort(recs.begin(), recs.end());
  return out;
}

TEST(ClassicBuild, CutStopListAndRepeats) {
  const std::vector<std::string> texts = {"five four the", "five four The", "five four",
                                          "five four five five", "five", "solo"};
  // The cut is 5: "five" is in records 1 to 5 and goes, "four" is in four records and stays. The
  // stop word's key ignores case, so it catches both "the" and "The".
  const TClassicBuildResult r =
      BuildClassicFullText(0, 5, 0, u"", {StopWordKey(u"THE")}, {}, 1, Records(texts));
  const auto words = ByWord(r);
  EXPECT_EQ(words.count("five"), 0u); // in exactly five records: cut
  EXPECT_EQ(words.at("four"), (std::vector<int32_t>{1, 2, 3, 4})); // once per record
  EXPECT_EQ(words.at("solo"), (std::vector<int32_t>{6}));
  EXPECT_EQ(words.count("the"), 0u);
  // Four entries for "four" and one for "solo".
  EXPECT_EQ(r.Result, 5);
  for (const auto& e : r.Entries)
    EXPECT_EQ(e.AutoNo, 100 + e.RecNo);
  // Exclusion columns keep their words out of that record only.
  const auto ex = ByWord(BuildClassicFullText(0, 0, 0, u"", {}, {}, 1,
                                              Records({"red blue", "red"}, {"red"})));
  // Record 1 excludes "red", record 2 has no exclusion and keeps it.
  EXPECT_EQ(ex.at("red"), (std::vector<int32_t>{2}));
}

TEST(ClassicBuild, Modes) {
  // Word, id and old count. The count of 40 is far from what the records give, so a leftover count
  // would be noticed.
  const std::vector<std::tuple<std::u16string, int32_t, int32_t>> kept = {{u"red", 7, 40},
                                                                          {u"blue", 9, 40}};
  // Keeping the words: their ids stay, new words come after, counts start from 0.
  auto r = BuildClassicFullText(cftKeepWords, 0, 0, u"", {}, kept, 20,
                                Records({"red green", "red"}));
  std::map<std::string, std::pair<int32_t, int32_t>> table;
  for (const auto& [w, id, count] : r.WordTable)
    table[WideToUtf8(w)] = {id, count};
  EXPECT_EQ(table.at("red"), std::make_pair(7, 2));
  // 20 is the first id passed for new words, above the kept 7 and 9.
  EXPECT_EQ(table.at("green"), std::make_pair(20, 1));
  EXPECT_EQ(table.at("blue"), std::make_pair(9, 0));
  // No new words: only kept ones are indexed; the word table stays, the result is the
  // relation's entry count.
  r = BuildClassicFullText(cftKeepWords | cftNoNewWords, 0, 0, u"", {}, kept, 20,
                           Records({"red green", "red"}));
  EXPECT_FALSE(r.WordTableRewritten);
  EXPECT_EQ(r.Result, 2);
  EXPECT_EQ(ByWord(r).count("green"), 0u);
  // Bit 2 without bit 1: no word at all.
  r = BuildClassicFullText(cftNoNewWords, 0, 0, u"", {}, {}, 1, Records({"red"}));
  EXPECT_TRUE(r.Entries.empty());
  EXPECT_EQ(r.Result, 0);
  // No scan: the word table is written again from the kept words with their counts.
  r = BuildClassicFullText(cftKeepWords | cftNoScan, 0, 0, u"", {}, kept, 20, Records({"x"}));
  // Scanning would have added "x" as a third word.
  EXPECT_EQ(r.WordTable.size(), 2u);
  EXPECT_EQ(std::get<2>(r.WordTable[0]), 40);
  r = BuildClassicFullText(cftNoScan, 0, 0, u"", {}, kept, 20, Records({"x"}));
  // Kept words count only with cftKeepWords; without it the list passed in is ignored.
  EXPECT_TRUE(r.WordTable.empty());
  EXPECT_EQ(r.Result, 0);
  // A small memory limit writes in rounds, to the same entries.
  std::vector<std::string> many;
  // The letters repeat after 26 records, so "wa" is in records 1 and 27, and "red" and "green" are
  // in all 50: their entries have to come together across rounds.
  for (int i = 0; i < 50; ++i)
    many.push_back("red green w" + std::string(1, char('a' + i % 26)));
  EXPECT_EQ(ByWord(BuildClassicFullText(0, 0, 64, u"", {}, {}, 1, Records(many))),
            ByWord(BuildClassicFullText(0, 0, 0, u"", {}, {}, 1, Records(many))));
}

TEST(ClassicSearch, GrammarAndErrorCodes) {
  const TClassicBuildResult built = BuildClassicFullText(
      0, 0, 0, u"", {}, {}, 1,
      Records({"red", "green", "red green", "blue red", "Müller", "smith smithers", "blue"}));
  TClassicMemorySource source(built);
  // Comma is and, plus is or, minus is not. "red" is in records 1, 3 and 4, so "red-green" leaves
  // 1 and 4. A lone "-red" finds nothing, a trailing operator is ignored, and two words without an
  // operator give -204.
  const std::vector<std::pair<std::string, int32_t>> counts = {
      {"red,green", 1},     {"red+green", 4},   {"red-green", 2},       {"red,-green", 2},
      {"red green", -204},  {"(red+green),blue", 1}, {"(red", -203}, {"-red", 0},
      {"red,", 3},          {"müller", 1},      {"MÜLLER", 1},          {"*", 7},
      {"smith*", 1},        {"sm?th", 1},       {"( red + green )", 4}, {"", 0}};
  for (const auto& [q, count] : counts) {
    TQvlBitArray marks(8);
    EXPECT_EQ(ClassicFullTextSearch(source, Utf8ToWide(q), marks, 0, u"", u"_0123456789"), count)
        << q;
  }
  // Other operators, and a record beyond the marks.
  TQvlBitArray marks(8);
  // The operators are given in the order and, or, not. And binds tighter than or: green without
  // blue is {2, 3}, joined with red {1, 3, 4} makes 4; reading left to right would give 3.
  EXPECT_EQ(ClassicFullTextSearch(source, u"red|green&!blue", marks, 0, u"&|!", u""), 4);
  TQvlBitArray few(2);
  // Two marks cover records 1 and 2, so the hits in 3 and 4 are left out of the count too.
  EXPECT_EQ(ClassicFullTextSearch(source, u"red", few, 0, u"", u""), 1);
  // Deep nesting ends in an error, not in a deep stack.
  TQvlBitArray deep(8);
  EXPECT_EQ(ClassicFullTextSearch(source, std::u16string(5000, u'(') + u"red", deep, 0, u"", u""),
            -203);
}

TEST(ClassicStopList, StaysInsideTheDirectory) {
  TTestDir dir;
  ThvOSFileSystem fs(dir.Path());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded. The last word is written in the 8-bit code page.
  std::ofstream(dir / "stop.txt") << "the\nThe\r\nund\n\n" << Utf8ToAnsi("és") << "\n";
  const auto list = LoadWordList(fs, "", "stop.txt");
  // "the" and "The" share a key, the carriage return is dropped and the blank line skipped,
  // leaving the, und and és.
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(list.count(StopWordKey(u"THE")));
  EXPECT_TRUE(list.count(StopWordKey(u"ÉS")));
  // No name and a missing file both mean an empty list, not an error.
  EXPECT_TRUE(LoadWordList(fs, "", "").empty());
  EXPECT_TRUE(LoadWordList(fs, "", "missing.txt").empty());
  for (const char* bad : {"../stop.txt", "/etc/passwd", "sub/stop.txt", ".."}) {
    try {
      LoadWordList(fs, "", bad);
      // Reached only if nothing was thrown; without it an accepted path would pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 58);
    }
  }
}

} // namespace
