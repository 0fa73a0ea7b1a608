// Full-text indexes of base tables: the file's header bytes, the search expressions, the
// maintenance on append, replace and delete against a rebuild, Hungarian words under the
// dictionary's collation, and the errors of creating, deleting and searching.
#include "FulltextTestSupport.h"

#include "QvlBitArray.h"
#include "QvlFulltextSearch.h"

#include <fstream>
#include <iterator>

namespace {

// Fixture for tables with a title and a body column, numbers 2 and 3, and a separate dictionary
// table that holds the words. The tests go through real files in a directory, so they can look at
// the bytes and damage them.
class FulltextTest : public BaseTableTest {
protected:
  // A document table and its dictionary at level, the full-text index "ft" over title and
  // body unless index is false.
  std::unique_ptr<TQvlBaseTable> MakeDocs(int16_t level, bool index = true,
                                          const std::string& collation = "") {
    Words = Create("words", level, WordColumns(collation));
    EXPECT_GE(Words->CreateIndex("byword", "WORD", false, 0, nullptr), 0)
        << Services->LastErrorMsg();
    // The dictionary is closed before the index is created, since the index refers to it by the
    // name "words" and not by this object.
    Words->Close();
    auto t = Create("docs", level, DocColumns());
    if (index) {
      EXPECT_EQ(t->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr), 0)
          << Services->LastErrorMsg();
    }
    return t;
  }
  // Reads what is on disk, so the table must have been flushed or closed before.
  std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Records that match q, in the whole index when no columns are given. A failed search is
  // reported but does not end the test, and gives whatever hits the result then holds.
  std::vector<int32_t> Hits(TQvlBaseTable& t, const std::string& q,
                            const TQvlColumnNoList& columns = {}) {
    TQvlFulltextResult result(0);
    EXPECT_EQ(t.SearchFullText(columns, q, result), 0) << q << ": " << Services->LastErrorMsg();
    return result.Hits();
  }
  std::unique_ptr<TQvlBaseTable> Words;
};

using V = std::vector<int32_t>;

// The records a condition steps through, and its rank on each.
V Stepped(TQvlFulltextIndex& index, const std::string& q, uint64_t mask, int32_t records) {
  TQvlFullTextSearchConditionParser parser(6, TQvlFulltextIndex::DefaultSeparators(6));
  parser.SetSearchConditionText(Utf8ToWide(q));
  auto condition = parser.ParseSearchCondition();
  // The order matters: Prepare ties the parsed condition to the index, Reset sets the column mask
  // and the number of records, and only then can FindNext step. Unprepare ends the use of the
  // index.
  condition->Prepare(&index);
  condition->Reset(mask, records);
  V hits;
  while (condition->FindNext()) {
    hits.push_back(condition->GetRecordNo());
    EXPECT_EQ(condition->GetRank(), 1);
  }
  condition->Unprepare();
  return hits;
}

TEST_F(FulltextTest, HeaderBytesOfBothLevels) {
  for (int16_t level : {5, 6}) {
    SCOPED_TRACE(level);
    auto t = MakeDocs(level);
    ASSERT_EQ(t->Flush(0), 0);
    const std::string file = level >= 6 ? "docs!ft.qvlf" : "docs!ft.ift";
    const std::vector<uint8_t> b = FileBytes(file);
    ASSERT_GE(b.size(), 4096u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<uint8_t>{0xAF, 0x37, 0xE5, 0x00, uint8_t(level), 0}));
    // Three 16-bit numbers, low byte first: two indexed columns, then their numbers 2 and 3.
    std::vector<uint8_t> header = {2, 0, 2, 0, 3, 0};
    // Level 6 also stores the separators, as a 16-bit count of 73 and two bytes for each. Level 5
    // has no such part, because its separators cannot be changed.
    if (level >= 6) {
      const std::u16string seps = TQvlFulltextIndex::DefaultSeparators(6);
      ASSERT_EQ(seps.size(), 73u);
      header.push_back(73);
      header.push_back(0);
      for (char16_t c : seps) {
        header.push_back(uint8_t(c));
        header.push_back(uint8_t(c >> 8));
      }
    }
    // The length 9 has to be given, since the text contains zero bytes and would otherwise end at
    // the first: 2 for the name's length, 5 for "words" and 2 more.
    for (uint8_t c : std::string("\x05\x00words\x01\x00", 9))
      header.push_back(c);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 30, b.begin() + 30 + long(header.size())), header);
    // Entries: record number, word id, frequency, and at level 6 a one-byte column mask.
    EXPECT_EQ(t->GetFullTextIndex(1)->EntrySize(), level >= 6 ? 10 : 10);
    // Entries are 10 bytes at both levels although only level 6 has a mask, so the size alone does
    // not show which layout is used.
    EXPECT_EQ(t->GetFullTextIndex(1)->MaskWidth(), level >= 6 ? 1 : 0);
    // The data file lists the index by name and extension.
    const auto& names = t->DataFile()->IndexNames();
    EXPECT_NE(std::find(names.begin(), names.end(), level >= 6 ? "ft.qvlf" : "ft.ift"),
              names.end());
    // Both tables are let go before their files are removed, so that the next level can create the
    // same names afresh.
    t->Close();
    Words.reset();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

TEST_F(FulltextTest, EntryWidthsFollowTheColumnCount) {
  auto index = std::make_unique<TQvlFulltextIndex>("x", nullptr, 6);
  TQvlFulltextColumns columns;
  for (int16_t i = 1; i <= 9; ++i)
    columns.push_back(i);
  index->SetColumns(columns);
  EXPECT_EQ(index->FrequencyWidth(), 2);
  // The mask has one bit for each indexed column, so nine columns need a second byte.
  EXPECT_EQ(index->MaskWidth(), 2);
  // A mask has 64 bits at most, so a 65th column is refused.
  columns.resize(65, 1);
  EXPECT_THROW(index->SetColumns(columns), EQvlEngine);
  auto old = std::make_unique<TQvlFulltextIndex>("x", nullptr, 5);
  EXPECT_THROW(old->SetSeparators(u"#"), EQvlEngine);
  // The control character is dropped from the separators and the other two are kept.
  index->SetSeparators(u"\x01#;");
  EXPECT_EQ(index->Separators(), u"#;");
}

TEST_F(FulltextTest, SearchExpressions) {
  // Documents are numbered in the order they are appended, and the expected hits below depend on
  // it.
  auto t = MakeDocs(6);
  AppendDoc(*t, "red apple", "sweet");         // 1
  AppendDoc(*t, "green apple", "sour");        // 2
  AppendDoc(*t, "red and green", "");          // 3
  AppendDoc(*t, "blue sky, smith", "");        // 4
  AppendDoc(*t, "Smithers", "red red red");    // 5
  // A comma or blank asks for both words, a plus or slash for either, and a minus for absence; ?
  // stands for one character and * for any run. So "red,green" leaves record 3, the only one with
  // both, while "re" finds nothing because whole words are compared. An empty query has no hits,
  // and a dangling plus changes nothing.
  const std::vector<std::pair<std::string, V>> cases = {
      {"red", {1, 3, 5}},         {"red,green", {3}},         {"red+green", {1, 2, 3, 5}},
      {"red/green", {1, 2, 3, 5}}, {"red -green", {1, 5}},    {"-green", {1, 4, 5}},
      {"sm?th*", {4, 5}},         {"apple red", {1}},         {"app*", {1, 2}},
      {"RED", {1, 3, 5}},         {"re", {}},                 {"", {}},
      {"red+", {1, 3, 5}},        {"(red)", {1, 3, 5}},       {"sweet+sour", {1, 2}},
      {"-red,-green", {4}},       {"*", {1, 2, 3, 4, 5}},     {"+blue+sky", {4}}};
  // Record by record the same answers.
  TQvlFulltextIndex& index = *t->GetFullTextIndex(1);
  // Three ways to evaluate a query have to agree: the search for a whole result, the test of a
  // single record, and stepping from hit to hit.
  for (const auto& [q, expected] : cases) {
    EXPECT_EQ(Hits(*t, q), expected) << q;
    V one;
    for (int32_t n = 1; n <= 5; ++n)
      if (index.TestRecord(q, ~uint64_t(0), n)) one.push_back(n);
    EXPECT_EQ(one, expected) << q << " record by record";
    EXPECT_EQ(Stepped(index, q, ~uint64_t(0), 5), expected) << q << " stepping";
  }
  EXPECT_EQ(Stepped(index, "red", index.CalcColumnMask({3}), 5), (V{5}));
  // Both words are judged within the body alone. Record 1 has "sweet" there but its "red" is in
  // the title, so it fails on the first condition already.
  EXPECT_EQ(Stepped(index, "red,-sweet", index.CalcColumnMask({3}), 5), (V{5}));
  // Restricted to the body: the title's words are not found there.
  EXPECT_EQ(Hits(*t, "red", {3}), (V{5}));
  EXPECT_EQ(Hits(*t, "sweet", {2}), (V{}));
  TQvlFulltextResult result(0);
  EXPECT_EQ(t->SearchFullText({4}, "red", result), -6); // no index over PAGES
}

TEST_F(FulltextTest, ParserShapes) {
  // Needs neither table nor index, as the parser works on text and separators only. Describe shows
  // the tree it built: blanks have become commas, slashes pluses, and each group of alternatives
  // stands in brackets. Empty terms are kept, as in "a,,b" and "- -".
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"red,green", u"red,green"},  {u"red green", u"red,green"}, {u"red+green", u"(red+green)"},
      {u"red/green", u"(red+green)"}, {u"red -green", u"red,-green"}, {u"", u""},
      {u"red+", u"(red+)"},           {u"+a+b c", u"(a+b),c"},       {u"a,,b", u"a,,b"},
      {u"- -", u"-,-"},               {u"sm?th*", u"sm?th*"}};
  for (const auto& [text, shape] : cases) {
    TQvlFullTextSearchConditionParser parser(6, TQvlFulltextIndex::DefaultSeparators(6));
    parser.SetSearchConditionText(text);
    EXPECT_EQ(parser.ParseSearchCondition()->Describe(), shape) << WideToUtf8(text);
  }
}

// Every kind of change against a rebuild from scratch: the two give the same answers to
// every query, and a search restricted to a column too.
TEST_F(FulltextTest, MaintenanceMatchesARebuild) {
  for (int16_t level : {5, 6}) {
    SCOPED_TRACE(level);
    auto t = MakeDocs(level);
    // Seeded with the level, so a failure can be repeated with the same texts.
    std::mt19937 rng(level);
    for (int i = 0; i < 40; ++i)
      ASSERT_GT(AppendDoc(*t, RandomText(rng, 1 + int(rng() % 4)), RandomText(rng, int(rng() % 6))),
                0);
    for (int i = 0; i < 30; ++i) {
      // Record numbers run from 1 to the present count, which shrinks as records are deleted.
      const int32_t n = int32_t(1 + rng() % uint32_t(t->RecordCount()));
      const std::string body = RandomText(rng, int(rng() % 5));
      ASSERT_EQ(ReplaceDoc(*t, n, RandomText(rng, 1 + int(rng() % 3)), i % 3 ? &body : nullptr), 0);
      // Odd passes delete too, 15 in all. With the last record deleted afterwards, 40 - 15 - 1 =
      // 24 documents remain for the comparison.
      if (i % 2) {
        ASSERT_EQ(DeleteDoc(*t, int32_t(1 + rng() % uint32_t(t->RecordCount()))), 0);
      }
    }
    ASSERT_EQ(DeleteDoc(*t, t->RecordCount()), 0); // the last record: nothing moves
    const auto incremental = Answers(*t);
    // Only level 6 can restrict a search to columns, so level 5 has nothing to compare here.
    const auto body = level >= 6 ? Answers(*t, {3}) : std::vector<std::string>{};
    ASSERT_EQ(t->RefreshFullTextIndex(1, nullptr), 0);
    EXPECT_EQ(Answers(*t), incremental);
    if (level >= 6) {
      EXPECT_EQ(Answers(*t, {3}), body);
    }
    // The answers survive closing and reopening.
    ASSERT_EQ(t->Close(), 0);
    // The index is read from its file again, so this also shows that the rebuilt entries were
    // stored.
    t = OpenTable("docs", level);
    EXPECT_EQ(Answers(*t), incremental);
    t->Close();
    Words.reset();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      std::filesystem::remove(e.path());
  }
}

// A B+tree data file numbers records by their ids and deletes in place: no record moves.
TEST_F(FulltextTest, RecordsNumberedByTheirIds) {
  Words = Create("words", 6, WordColumns());
  ASSERT_GE(Words->CreateIndex("byword", "WORD", false, 0, nullptr), 0);
  Words->Close();
  std::vector<TColumnSpec> columns = DocColumns();
  // This name and specification for the first column make the data file number its records by id,
  // which the expected hits with their gaps depend on.
  columns[0].Name = columns[0].Specification = "_XXX";
  auto t = Create("docs", 6, columns);
  ASSERT_EQ(t->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr), 0);
  for (const char* title : {"red", "green", "red green", "blue", "red blue", "sky"})
    ASSERT_GT(AppendDoc(*t, title, "stone"), 0);
  ASSERT_EQ(DeleteDoc(*t, 2), 0);
  ASSERT_EQ(DeleteDoc(*t, 5), 0);
  const std::string body = "river";
  // Now 1 is "red", 3 "green sky" with "river", 4 "blue" and 6 "sky"; all but 3 still have
  // "stone". A search that took positions for ids would give other numbers, as 2 and 5 are gone.
  ASSERT_EQ(ReplaceDoc(*t, 3, "green sky", &body), 0);
  EXPECT_EQ(Hits(*t, "red"), (V{1}));
  EXPECT_EQ(Hits(*t, "green+blue"), (V{3, 4}));
  EXPECT_EQ(Hits(*t, "stone"), (V{1, 4, 6}));
  EXPECT_EQ(Hits(*t, "-red"), (V{3, 4, 6})); // the deleted numbers are no records
  const auto incremental = Answers(*t);
  ASSERT_EQ(t->RefreshFullTextIndex(1, nullptr), 0);
  EXPECT_EQ(Answers(*t), incremental);
}

// Two tables whose indexes share one dictionary (one open table, as the catalog hands it
// out): rebuilding the one leaves the other's words in place, and both answer as before.
TEST_F(FulltextTest, ARebuildKeepsTheWordsOfAnotherTablesIndex) {
  MakeDocs(6, false);
  auto words = OpenTable("words", 6);
  // Hands out a plain pointer while words keeps ownership. As words is declared before both
  // tables, it is destroyed after them and the pointer stays good.
  auto shared = [&](const std::string&) -> TQvlRelation* { return words.get(); };
  auto t = OpenTable("docs", 6);
  // Has to be set before the index is created, which is when the dictionary is first needed.
  t->OnOpenDictionary = shared;
  ASSERT_EQ(t->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr), 0);
  auto other = Create("notes", 6, DocColumns());
  other->OnOpenDictionary = shared;
  ASSERT_EQ(other->CreateFullTextIndex("ft", "TITLE,BODY", "words", "", nullptr), 0);
  ASSERT_GT(AppendDoc(*t, "red apple", "stone"), 0);
  ASSERT_GT(AppendDoc(*other, "blue sky", "river"), 0);
  ASSERT_GT(AppendDoc(*other, "red", "green"), 0);
  // The other table's answers are taken before t is rebuilt. Had the rebuild dropped or renumbered
  // shared words, these answers would change.
  const auto answers = Answers(*other);
  const auto own = Answers(*t);
  ASSERT_EQ(t->RefreshFullTextIndex(1, nullptr), 0);
  EXPECT_EQ(Answers(*t), own);
  EXPECT_EQ(Answers(*other), answers);
  EXPECT_EQ(Hits(*other, "blue,river"), (V{1}));
  ASSERT_EQ(other->Close(), 0);
  other = OpenTable("notes", 6);
  // A reopened table is a new object and needs the hook again, or it would not use the shared
  // dictionary.
  other->OnOpenDictionary = shared;
  EXPECT_EQ(Answers(*other), answers);
}

// A dictionary whose word index names records holding other words (damaged, or written
// behind its back) makes a search fail instead of walking in a circle.
TEST_F(FulltextTest, ADictionaryIndexThatDisagreesWithItsRecordsIsAnError) {
  auto t = MakeDocs(6);
  ASSERT_GT(AppendDoc(*t, "red apple", "sky"), 0);
  ASSERT_EQ(t->Close(), 0);
  // The document table is gone before the dictionary is changed, so the later search has to read
  // the changed records.
  t.reset();
  // The three words move round one record in the dictionary; its index stays as it was.
  auto words = OpenTable("words", 6);
  ASSERT_EQ(words->GetRecordCount(), 3);
  std::vector<std::vector<uint8_t>> records(3, std::vector<uint8_t>(size_t(words->RecordSize())));
  for (int32_t n = 1; n <= 3; ++n)
    ASSERT_EQ(words->ReadRecord(n, records[size_t(n - 1)].data()), 0);
  // Record 1 gets the content of 2, 2 that of 3, and 3 that of 1. Writing through the data file
  // goes past the table's index maintenance, so "byword" still leads to the old places.
  for (int32_t n = 1; n <= 3; ++n)
    ASSERT_GE(words->DataFile()->WriteRecord(n, records[size_t(n % 3)].data()), 0);
  ASSERT_EQ(words->Close(), 0);
  t = OpenTable("docs", 6);
  TQvlFulltextResult result(0);
  for (const std::string q : {"sky", "red", "apple", "s*"})
    EXPECT_LT(t->SearchFullText({}, q, result), 0) << q;
}

TEST_F(FulltextTest, HungarianWordsUnderTheDictionaryCollation) {
  auto t = MakeDocs(6, true, "Hungarian");
  AppendDoc(*t, "Őrült ügyvéd", "árvíztűrő tükörfúrógép");
  AppendDoc(*t, "öröm", "Tűz és víz");
  // Upper and lower case are the same word here, but accents count: "orult" does not find "őrült",
  // and "ö*" finds "öröm" in record 2 without taking the words of record 1 that begin with "ő".
  const std::vector<std::pair<std::string, V>> cases = {
      {"őrült", {1}},   {"ŐRÜLT", {1}},  {"ügyvéd", {1}},      {"ÁRVÍZTŰRŐ", {1}},
      {"árvíz*", {1}},  {"tűz,víz", {2}}, {"ö*", {2}},          {"orult", {}},
      {"-őrült", {2}},  {"VÍZ", {2}}};
  for (const auto& [q, expected] : cases)
    EXPECT_EQ(Hits(*t, q), expected) << q;
}

TEST_F(FulltextTest, CreationErrorsLeaveNothingBehind) {
  auto t = MakeDocs(6, false);
  const int16_t before = t->GetFullTextIndexCount();
  struct TCase {
    std::string Name, Fields, Dictionary, Separators;
    int16_t Code;
  };
  // An unknown column gives -14, a dictionary that is missing or lacks the right make-up -88, and
  // a path inside either name -58. In each case the number of indexes must stay the same and no
  // index file may appear.
  const std::vector<TCase> cases = {
      {"f1", "TITLE,NOPE", "words", "", -14}, {"f2", "TITLE", "missing", "", -88},
      {"f3", "TITLE", "../words", "", -58},   {"../f4", "TITLE", "words", "", -58},
      {"f5", "TITLE", "docs", "", -88}};
  for (const TCase& c : cases) {
    EXPECT_EQ(t->CreateFullTextIndex(c.Name, c.Fields, c.Dictionary, c.Separators, nullptr), c.Code)
        << c.Name;
    EXPECT_EQ(t->GetFullTextIndexCount(), before);
    EXPECT_FALSE(std::filesystem::exists(Path("docs!" + c.Name + ".qvlf")));
  }
  ASSERT_EQ(t->CreateFullTextIndex("ft", "TITLE", "words", "", nullptr), 0);
  // Index names differ by more than case or not at all: "FT" meets the file of "ft".
  EXPECT_EQ(t->CreateFullTextIndex("FT", "BODY", "words", "", nullptr), -22); // the file exists
  EXPECT_EQ(t->CreateIndex("byname", "TITLE", false, 0, nullptr) >= 0, true);
  // Ordinary and full-text indexes share one set of names, so a name used by the former is refused
  // with -23.
  EXPECT_EQ(t->CreateFullTextIndex("byname", "BODY", "words", "", nullptr), -23);
  // Below level 6 the separators are fixed, and a search cannot name columns.
  Words.reset();
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    std::filesystem::remove(e.path());
  t->Close();
  auto old = MakeDocs(5, false);
  EXPECT_EQ(old->CreateFullTextIndex("ft", "TITLE", "words", "#", nullptr), -117);
  ASSERT_EQ(old->CreateFullTextIndex("ft", "TITLE", "words", "", nullptr), 0);
  TQvlFulltextResult result(0);
  EXPECT_EQ(old->SearchFullText({2}, "x", result), -117);
}

TEST_F(FulltextTest, DeletingIndexOneRenumbersIndexTwo) {
  auto t = MakeDocs(6);
  ASSERT_EQ(t->CreateFullTextIndex("body", "BODY", "words", "", nullptr), 0);
  AppendDoc(*t, "red", "blue");
  // Indexes are looked up by name without regard to case, and numbered from 1 in the order of
  // creation.
  EXPECT_EQ(t->GetFullTextIndexNo("BODY"), 2);
  ASSERT_EQ(t->DeleteFulltextIndex(1), 0);
  EXPECT_EQ(t->GetFullTextIndexCount(), 1);
  EXPECT_EQ(t->GetFullTextIndexNo("body"), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("docs!ft.qvlf")));
  EXPECT_EQ(Hits(*t, "blue"), (V{1}));
  // "red" stood in the title only, and the index over the title is gone, so the search is answered
  // from the body index and finds nothing.
  EXPECT_EQ(Hits(*t, "red"), (V{}));
  ASSERT_EQ(t->Close(), 0);
  // The new numbering has to hold after reopening too, which shows that the list in the data file
  // was updated.
  t = OpenTable("docs", 6);
  EXPECT_EQ(t->GetFullTextIndexCount(), 1);
  EXPECT_EQ(Hits(*t, "blue"), (V{1}));
}

TEST_F(FulltextTest, RenamingTheTableMovesItsIndexFile) {
  auto t = MakeDocs(6);
  AppendDoc(*t, "red", "blue");
  ASSERT_EQ(t->Rename("papers"), 0) << Services->LastErrorMsg();
  EXPECT_TRUE(std::filesystem::exists(Path("papers!ft.qvlf")));
  EXPECT_FALSE(std::filesystem::exists(Path("docs!ft.qvlf")));
  EXPECT_EQ(Hits(*t, "blue"), (V{1}));
  // After the rename the index must still be kept up, not just readable: the new document becomes
  // the second hit.
  AppendDoc(*t, "blue", "");
  EXPECT_EQ(Hits(*t, "blue"), (V{1, 2}));
}

TEST_F(FulltextTest, DamagedFileIsAnEngineError) {
  auto t = MakeDocs(6);
  AppendDoc(*t, "red", "");
  ASSERT_EQ(t->Close(), 0);
  // The damage hits the tag at 0, four bytes at 6, the column count at 30, which becomes 32767,
  // and the first column number at 32, which becomes 0.
  for (const auto& [offset, bytes] : std::vector<std::pair<long, std::string>>{
           {0, "XXXX"}, {6, std::string(4, '\xFF')}, {30, "\xFF\x7F"}, {32, std::string(2, '\0')}}) {
    SCOPED_TRACE(offset);
    const std::vector<uint8_t> saved = FileBytes("docs!ft.qvlf");
    {
      // Opening for both reading and writing keeps the rest of the file; for writing alone it
      // would be emptied.
      std::fstream f(Path("docs!ft.qvlf"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offset);
      f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto damaged = OpenTable("docs", 6);
    TQvlFulltextResult result(0);
    EXPECT_LT(damaged->SearchFullText({}, "red", result), 0);
    EXPECT_EQ(Services->LastErrorCode(), 28);
    // Closed before the saved bytes are put back, so that each case starts from the undamaged
    // file.
    damaged->Close();
    std::ofstream(Path("docs!ft.qvlf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
  }
}

TEST(FulltextResult, ReferencesAndBookmarks) {
  TQvlFulltextResult r(10);
  r.AppendReference(3, 0);
  r.AppendReference(11, 0); // beyond the records: nothing
  r.AppendReference(0, 0);
  EXPECT_EQ(r.Hits(), (V{3}));
  TQvlFulltextResult other(10);
  other.AppendReference(4, 0);
  // Adds every record that other does not hold. Of ten records other has only 4, so the result
  // grows to nine, and 3 is not counted twice.
  r.OrNotFTResult(other);
  EXPECT_EQ(r.HitCount(), 9);
  EXPECT_FALSE(r.IsIncluded(4));
  TQvlBookmarkList marks;
  for (int32_t n : {1, 4, 5})
    marks.Append(n);
  r.ApplyToBookmarks(marks, 4); // no such mode
  EXPECT_EQ(marks.Count(), 3);
  // Of the bookmarks 1, 4 and 5 only 4 is no hit, so two remain.
  r.ApplyToBookmarks(marks, 6); // keeps the hits
  EXPECT_EQ(marks.Count(), 2);
  EXPECT_EQ(marks.Find(4), -1);
  // Brings all nine hits into the list; 1 and 5 are among them already and appear once.
  r.ApplyToBookmarks(marks, 1);
  EXPECT_EQ(marks.Count(), 9);
}

} // namespace
