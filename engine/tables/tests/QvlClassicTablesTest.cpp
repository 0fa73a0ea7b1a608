// The classic full-text index in its tables: the build's word table and relation table in
// each mode, the search over them against the same search over an in-memory build, and
// the base table's full-text search below level 4.
#include "ClassicTablesTestSupport.h"

#include "QvlFulltextIndex.h"
#include "QvlIndexFile.h"

#include <filesystem>

namespace {

const std::vector<std::pair<std::string, std::string>>& DocTexts() {
  static const std::vector<std::pair<std::string, std::string>> docs = {
      {"red apple", "The river is red"},
      {"green sky", "stone river"},
      {"Müller und Söhne", "őrült ügyvéd árvíztűrő tükörfúrógép"},
      {"smith", "smithers blue sky"},
      {"blue", "red green blue"},
      {"abc12xyz", ""},
      {"<b>bold</b> &amp;", "red"},
  };
  return docs;
}

const std::vector<std::string>& ClassicQueries() {
  static const std::vector<std::string> queries = {
      "red",  "red,green", "red+green", "red-green",    "red,-green", "(red+green),blue",
      "sky",  "müller",    "MÜLLER",    "árvíz*",       "sm?th*",     "smith",
      "*",    "r*",        "abc12xyz",  "bold",         "b",          "-red",
      "red,", "red green", "(red",      "tükörfúrógép", "söhne",      "SÖHNE",
      ""};
  return queries;
}

std::vector<int32_t> MemoryAnswer(const TClassicBuildResult& built, const std::string& q,
                                  int32_t records) {
  TClassicMemorySource source(built);
  TQvlBitArray marks(records + 1);
  const int32_t r = ClassicFullTextSearch(source, Utf8ToWide(q), marks, 0, u"", u"_0123456789");
  if (r < 0) return {r};
  std::vector<int32_t> hits;
  for (int32_t i = 0; i < marks.Length(); ++i)
    if (marks.TestBit(i)) hits.push_back(i + 1);
  return hits;
}

TClassicBuildResult MemoryBuild(uint16_t mode, int32_t cut) {
  size_t at = 0;
  return BuildClassicFullText(
      mode, cut, 0, u"_0123456789", {}, {}, 1,
      [&](int32_t& recNo, int32_t& recId, std::vector<std::u16string>& fields,
          std::vector<std::u16string>& exclusions) {
        if (at >= DocTexts().size()) return false;
        recNo = int32_t(at + 1);
        recId = recNo;
        fields = {Utf8ToWide(DocTexts()[at].first), Utf8ToWide(DocTexts()[at].second)};
        exclusions.clear();
        ++at;
        return true;
      });
}

class ClassicTables : public ClassicTablesTest {
protected:
  void AddDocs() {
    for (const auto& [title, body] : DocTexts())
      AddDoc(title, body);
  }
  void ExpectSameAnswersAsMemory(uint16_t mode, int32_t cut) {
    const TClassicBuildResult built = MemoryBuild(mode, cut);
    for (const std::string& q : ClassicQueries())
      EXPECT_EQ(Search(q), MemoryAnswer(built, q, Docs->RecordCount())) << q << " mode " << mode;
  }
};

TEST_F(ClassicTables, EachModeAnswersAsTheBuildInMemory) {
  AddDocs();
  for (uint16_t mode : {uint16_t(0), cftMinimal, cftHtml, uint16_t(cftHtml | cftMinimal)}) {
    ASSERT_EQ(Build(mode), 0) << Services->LastErrorMsg();
    ExpectSameAnswersAsMemory(mode, 0);
  }
  ASSERT_EQ(Build(0, 2), 0);
  ExpectSameAnswersAsMemory(0, 2);
  // A few answers pinned: accents and case under the word order, HTML, extra characters.
  ASSERT_EQ(Build(cftHtml), 0);
  EXPECT_EQ(Search("MÜLLER"), (std::vector<int32_t>{3}));
  EXPECT_EQ(Search("ŐRÜLT"), (std::vector<int32_t>{3})); // one word in the 8-bit column
  EXPECT_EQ(Search("Őrült+TÜKÖRFÚRÓGÉP"), (std::vector<int32_t>{3}));
  EXPECT_EQ(Search("bold"), (std::vector<int32_t>{7}));
  EXPECT_EQ(Search("b"), (std::vector<int32_t>{}));
  EXPECT_EQ(Search("abc12xyz"), (std::vector<int32_t>{6}));
  EXPECT_EQ(Search("red green"), (std::vector<int32_t>{-204}));
  EXPECT_EQ(Search("(red"), (std::vector<int32_t>{-203}));
}

// A mask column (an Int16 column of the main table) gives each record's entries its value:
// the relation table's second link index gets a third level holding it, in the record
// mode and in the minimal mode, kept when the tables are opened again, and the search's
// mask filter keeps the records whose mask shares a bit with it. A mask column of another
// type gives no masks.
TEST_F(ClassicTables, MaskColumnFiltersTheSearch) {
  CloseAll();
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    std::filesystem::remove(e.path());
  MakeTables(true, true, "", true);
  OpenAll();
  AddDoc("red apple", "", 1);
  AddDoc("red sky", "", 2);
  AddDoc("green apple", "", 3);
  AddDoc("red", "", 0);
  using V = std::vector<int32_t>;
  const std::vector<std::tuple<std::string, uint16_t, V>> cases = {
      {"red", 0, {1, 2, 4}}, {"red", 1, {1}},        {"red", 2, {2}},           {"red", 3, {1, 2}},
      {"red", 4, {}},        {"apple,-red", 2, {3}}, {"apple", 0x8001, {1, 3}}, {"*", 2, {2, 3}}};
  for (uint16_t mode : {uint16_t(0), cftMinimal}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Build(mode, 0, 0, {}, 5), 0) << Services->LastErrorMsg();
    for (bool reopened : {false, true}) {
      if (reopened) {
        CloseAll();
        OpenAll();
      }
      const TQvlSortDef& def = Rel->GetIndexFile(Rel->GetSysIndexNo(2))->IndexDef();
      ASSERT_EQ(def.LevelCount, 3);
      EXPECT_EQ(def.Items[3].ColumnNo, -1);
      EXPECT_EQ(def.Items[3].ColumnType, qctInt16);
      EXPECT_EQ(def.Items[3].Size, 2);
      // The first key: the word id ("red", the first word met), the record number and the
      // mask, each little-endian.
      auto key = std::make_unique<TQvlLongIndexInfo>();
      ASSERT_EQ(Rel->FindFirstIndexInfo(Rel->GetSysIndexNo(2), *key), 0);
      EXPECT_EQ(std::vector<uint8_t>(key->Key, key->Key + 10),
                (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
      for (const auto& [q, filter, expected] : cases)
        EXPECT_EQ(Search(q, nullptr, filter), expected) << q << " filter " << filter;
    }
  }
  // The title is no Int16 column: a two-level index, every mask 0.
  ASSERT_EQ(Build(0, 0, 0, {}, 2), 0);
  EXPECT_EQ(Rel->GetIndexFile(Rel->GetSysIndexNo(2))->IndexDef().LevelCount, 2);
  EXPECT_EQ(Search("red", nullptr, 1), (V{}));
  EXPECT_EQ(Search("red"), (V{1, 2, 4}));
}

// A word table whose id index holds only the word, and no count column: the search reads
// the words from the records; a build that finds no new word leaves the word table as it
// is and still answers the relation table's size.
TEST_F(ClassicTables, WordsFromTheRecordsAndNoCountColumn) {
  CloseAll();
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    std::filesystem::remove(e.path());
  MakeTables(false, false);
  OpenAll();
  EXPECT_FALSE(HasWordIdIndex(*Words));
  AddDocs();
  for (uint16_t mode : {uint16_t(0), cftMinimal}) {
    ASSERT_EQ(Build(mode), 0) << Services->LastErrorMsg();
    EXPECT_GT(Words->RecordCount(), 0); // minimal mode writes the words all the same
    ExpectSameAnswersAsMemory(mode, 0);
  }
  ASSERT_EQ(Build(), 0);
  const auto words = WordTable();
  const int32_t size = RelSize;
  ASSERT_EQ(Build(cftKeepWords), 0);
  EXPECT_EQ(RelSize, size);
  EXPECT_EQ(WordTable(), words);
}

// The words are looked up as the word table's id index orders them: Hungarian words in the
// 8-bit word column under the engine collation find every case ("őrült" finds "Őrült"),
// and under a collation of the system too; a pattern "ö*" also finds "Őrült" (ö and ő
// share their base letter in both).
TEST_F(ClassicTables, HungarianWordsUnderTheWordTablesCollation) {
  for (const std::string collation : {"", "Hungarian"}) {
    SCOPED_TRACE(collation);
    CloseAll();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
    MakeTables(true, true, collation);
    OpenAll();
    AddDoc("Őrült ügyvéd", "árvíztűrő tükörfúrógép");
    AddDoc("öröm", "Tűz és víz");
    AddDoc("orult", "");
    ASSERT_EQ(Build(), 0) << Services->LastErrorMsg();
    const std::vector<std::pair<std::string, std::vector<int32_t>>> cases = {
        {"Őrült", {1}},  {"őrült", {1}},   {"ÜGYVÉD", {1}},      {"ÁRVÍZTŰRŐ", {1}},
        {"árvíz*", {1}}, {"tűz,víz", {2}}, {"ö*", {1, 2}},       {"Őrült-öröm", {1}},
        {"VÍZ", {2}},    {"-öröm", {}},    {"tükör?úrógép", {1}}};
    for (const auto& [q, expected] : cases)
      EXPECT_EQ(Search(q), expected) << q;
  }
}

TEST_F(ClassicTables, WordTableAndRelationTable) {
  AddDocs();
  ASSERT_EQ(Build(), 0);
  const auto words = WordTable();
  EXPECT_EQ(int32_t(words.size()), WordCount);
  EXPECT_EQ(words.at("red"), std::make_pair(1, 3)); // first word met, in three records
  EXPECT_EQ(words.at("river").second, 2);
  int32_t entries = 0;
  for (const auto& [word, idCount] : words)
    entries += idCount.second;
  // One relation record per word and record, the main record's id and the word id.
  EXPECT_EQ(RelSize, entries);
  EXPECT_EQ(Rel->RecordCount(), entries);
  std::vector<uint8_t> rec(size_t(Rel->RecordSize()));
  ASSERT_EQ(Rel->ReadRecord(1, rec.data()), 0);
  int32_t doc = 0, word = 0;
  Rel->GetLink(rec.data(), 1, doc);
  Rel->GetLink(rec.data(), 2, word);
  EXPECT_GE(doc, 1);
  EXPECT_GE(word, 1);
  // The word order of the table follows the words, the ids their first appearance.
  std::vector<uint8_t> w(size_t(Words->RecordSize()));
  ASSERT_EQ(Words->ReadRecord(1, w.data()), 0);
  AnsiString first;
  Words->GetAnsiString(w.data(), 1, first);
  EXPECT_EQ(AnsiToUtf8(first), "abc12xyz");
  // Minimal mode: no relation records, and no word records while the id index holds the
  // words; the search reads both from the indexes.
  ASSERT_EQ(Build(cftMinimal), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rel->RecordCount(), 0);
  EXPECT_EQ(RelSize, 0);
  EXPECT_EQ(Words->RecordCount(), 0);
  EXPECT_EQ(Rel->GetIndexFile(Rel->GetSysIndexNo(2))->ItemCount(), entries);
  EXPECT_EQ(Words->GetIndexFile(Words->IdIndexNo())->ItemCount(), int32_t(words.size()));
  EXPECT_EQ(Search("red"), (std::vector<int32_t>{1, 5, 7}));
}

TEST_F(ClassicTables, KeptWordsNoNewWordsAndNoScan) {
  AddDoc("red green");
  AddDoc("red");
  ASSERT_EQ(Build(), 0);
  const auto first = WordTable();
  // Keeping the words: ids stay, counts are counted anew (a rebuild does not inflate them),
  // new words take ids after the kept ones.
  AddDoc("blue red");
  ASSERT_EQ(Build(cftKeepWords), 0);
  auto words = WordTable();
  EXPECT_EQ(words.at("red"), std::make_pair(first.at("red").first, 3));
  EXPECT_EQ(words.at("green"), first.at("green"));
  EXPECT_EQ(words.at("blue").first, 3);
  ASSERT_EQ(Build(cftKeepWords), 0);
  EXPECT_EQ(WordTable(), words);
  // No new words: a word not kept is not indexed; the word table stays, and the result is
  // the relation's size (not -104).
  AddDoc("violet red");
  ASSERT_EQ(Build(cftKeepWords | cftNoNewWords), 0);
  EXPECT_EQ(RelSize, 6); // red 4, green 1, blue 1
  EXPECT_EQ(Search("violet"), (std::vector<int32_t>{}));
  EXPECT_EQ(Search("red"), (std::vector<int32_t>{1, 2, 3, 4}));
  // No scan: the word table is written again from the kept words with their counts, the
  // relation table is untouched.
  ASSERT_EQ(Build(cftKeepWords | cftNoScan), 0);
  EXPECT_EQ(WordTable(), words);
  EXPECT_EQ(RelSize, 0);
  EXPECT_EQ(Rel->RecordCount(), 6);
  // Bit 16 without bit 1: an empty word table.
  ASSERT_EQ(Build(cftNoScan), 0);
  EXPECT_TRUE(WordTable().empty());
}

TEST_F(ClassicTables, StopWordsCutAndProgress) {
  for (int i = 0; i < 5; ++i)
    AddDoc("five", i < 4 ? "four The" : "");
  ASSERT_EQ(Build(0, 5, 0, {StopWordKey(u"the")}), 0);
  const auto words = WordTable();
  EXPECT_EQ(words.count("five"), 0u);
  EXPECT_EQ(words.at("four").second, 4);
  EXPECT_EQ(words.count("The"), 0u);
  std::vector<std::pair<int32_t, int32_t>> calls;
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(CreateClassicFullTextIndex(
                1, DocsIdx, "WORDS", "TITLE", u"", 0, {}, 0, 0, 0,
                [&](int32_t position, int32_t total) { calls.emplace_back(position, total); }, a, b,
                c),
            0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), std::make_pair(0, 7));
  EXPECT_EQ(calls.back(), std::make_pair(7, 7));
  EXPECT_EQ(c, 5);
}

TEST_F(ClassicTables, Failures) {
  AddDoc("red");
  int32_t a = -7, b = -7, c = -7;
  // A field that is no column: error 50, nothing built, the counts untouched.
  EXPECT_EQ(CreateClassicFullTextIndex(1, DocsIdx, "WORDS", "TITLE,NOPE", u"", 0, {}, 0, 0, 0,
                                       nullptr, a, b, c),
            -50);
  EXPECT_EQ(Services->LastErrorCode(), 50);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(Words->RecordCount(), 0);
  EXPECT_EQ(CreateClassicFullTextIndex(1, DocsIdx, "TITLE", "TITLE", u"", 0, {}, 0, 0, 0, nullptr,
                                       a, b, c),
            -50);
  ASSERT_EQ(Build(), 0);
  // The search: a relation handle that is no link table, the main table as word table.
  TQvlBitArray marks(4);
  std::array<int16_t, 10> rels{};
  rels[0] = TRelationList::CalcRltnHdl(1, WordsIdx);
  EXPECT_EQ(ClassicFullTextSearch(TRelationList::CalcRltnHdl(1, DocsIdx), WordsIdx, u"red", marks,
                                  0, rels, u"", u""),
            -190);
  EXPECT_EQ(Services->LastErrorCode(), 190);
  EXPECT_EQ(Services->LastErrorMsg(), "Ungültige Relationstabelle");
  rels[0] = TRelationList::CalcRltnHdl(1, RelIdx);
  EXPECT_EQ(ClassicFullTextSearch(TRelationList::CalcRltnHdl(1, DocsIdx), RelIdx, u"red", marks, 0,
                                  rels, u"", u""),
            -201);
  // Another operator set.
  EXPECT_EQ(ClassicFullTextSearch(TRelationList::CalcRltnHdl(1, DocsIdx), WordsIdx, u"red|x", marks,
                                  0, rels, u"&|!", u""),
            1);
}

TEST_F(ClassicTables, BaseTableSearchBelowLevelFour) {
  AddDocs();
  ASSERT_EQ(Build(), 0);
  TQvlFulltextResult result(0);
  ASSERT_EQ(Docs->SearchFullText({}, "red,-green", result), 0) << Services->LastErrorMsg();
  EXPECT_EQ(result.Hits(), (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(Docs->SearchFullText({}, "red green", result), -204);
  TQvlBitArray bits(8);
  bits.SetBit(0);
  bits.SetBit(1);
  ASSERT_EQ(Docs->SearchFullText({}, "red+sky", bits, 6, nullptr), 0);
  EXPECT_TRUE(bits.TestBit(0));
  EXPECT_TRUE(bits.TestBit(1));
  EXPECT_FALSE(bits.TestBit(3));
  // Without its tables bound the column cannot serve.
  auto* column = dynamic_cast<TQvlAdlColumnDef*>(Docs->ColumnDefs().GetColumnDef(3));
  column->LinkedRltnIdx = 0;
  EXPECT_EQ(Docs->SearchFullText({}, "red", result), -154);
}

} // namespace
