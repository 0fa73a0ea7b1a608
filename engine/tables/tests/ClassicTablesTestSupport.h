// The tables of a classic full-text index in a fresh directory: a main table "docs" (record
// id, title, memo body, the Relation column WORDS, and on request an Int16 column FLAGS,
// the records' masks), its word table "words" (word, count,
// record id indexed as "WORD,ID") and its relation table "docs.rel" (the main record's id,
// the word id), opened as relations 1 to 3 of session 1 and bound to each other.
#pragma once

#include "BaseTableTestSupport.h"
#include "QvlBitArray.h"
#include "QvlClassicFullText.h"
#include "QvlColumnDefs.h"
#include "QvlRelationList.h"

class ClassicTablesTest : public BaseTableTest {
protected:
  static constexpr TQvlRltnIdx DocsIdx = 1, WordsIdx = 2, RelIdx = 3;
  static constexpr int16_t Level = 3;

  void SetUp() override {
    BaseTableTest::SetUp();
    MakeTables();
    OpenAll();
  }
  void TearDown() override {
    CloseAll();
    BaseTableTest::TearDown();
  }

  // wordIdIndex: the record id is indexed as "WORD,ID" (the words can be read from the
  // index); otherwise as "WORD".
  void MakeTables(bool wordIdIndex = true, bool countColumn = true,
                  const std::string& collation = "", bool flagsColumn = false) {
    std::vector<TColumnSpec> docs = {{"ID", qctRecordId, 1, 0, "ID", ""},
                                     {"TITLE", qctString, 60, 0, "", ""},
                                     {"BODY", qctMemo, 0, 0, "", ""},
                                     {"WORDS", qctRelation, 0, 0, "words", ""}};
    if (flagsColumn) docs.push_back({"FLAGS", qctInt16, 0, 0, "", ""});
    Create("docs", Level, docs);
    // The words under the table's collation (levels below 4 have no column collations).
    auto words = std::make_unique<TQvlBaseTable>(Services.get());
    words->SetFileName("words.dat");
    words->SetLevel(Level);
    words->SetCapacity(1000);
    words->SetCollationName(collation);
    EXPECT_EQ(words->AddColumn("WORD", qctString, 30, 0, "", ""), 0);
    if (countColumn) {
      EXPECT_EQ(words->AddColumn("CNT", qctInt16, 0, 0, "", ""), 0);
    }
    EXPECT_EQ(words->AddColumn("ID", qctRecordId, 1, 0, wordIdIndex ? "WORD,ID" : "WORD", ""), 0);
    EXPECT_EQ(words->NewFile(nullptr), 0) << Services->LastErrorMsg();
    EXPECT_EQ(words->Setup(false), 0) << Services->LastErrorMsg();
    words.reset();
    auto rel = std::make_unique<TQvlBaseTable>(Services.get());
    rel->SetFileName("docs.rel");
    rel->SetLevel(Level);
    rel->SetCapacity(10000);
    EXPECT_EQ(rel->AddColumn("O-docs", qctLink, 0, 0, "docs", ""), 0) << Services->LastErrorMsg();
    EXPECT_EQ(rel->AddColumn("R-words", qctLink, 0, 0, "words", ""), 0);
    EXPECT_EQ(rel->NewFile(nullptr), 0) << Services->LastErrorMsg();
    EXPECT_EQ(rel->Setup(false), 0) << Services->LastErrorMsg();
  }

  std::unique_ptr<TQvlBaseTable> OpenFile(const std::string& file, TQvlRltnIdx idx) {
    auto table = std::make_unique<TQvlBaseTable>(Services.get());
    table->SetFileName(file);
    table->SetRights(15);
    table->SetRltnIdx(idx);
    testexpr::Relation() = table.get();
    int16_t r = table->Open(false);
    if (r == 0) r = table->Setup(false);
    EXPECT_EQ(r, 0) << file << ": " << Services->LastErrorMsg();
    RelationList().SetRelation(TRelationList::CalcRltnHdl(1, idx), table.get());
    return table;
  }

  void OpenAll() {
    Docs = OpenFile("docs.dat", DocsIdx);
    Words = OpenFile("words.dat", WordsIdx);
    Rel = OpenFile("docs.rel", RelIdx);
    BindClassicRelationColumn(*Docs, 4, *Rel, *Words);
  }

  void CloseAll() {
    for (TQvlRltnIdx idx : {DocsIdx, WordsIdx, RelIdx})
      RelationList().RemoveRelation(TRelationList::CalcRltnHdl(1, idx));
    for (auto* t : {&Rel, &Words, &Docs}) {
      if (*t) (*t)->Close();
      t->reset();
    }
  }

  int32_t AddDoc(const std::string& title, const std::string& body = "", int16_t flags = 0) {
    std::vector<uint8_t> rec(size_t(Docs->RecordSize()));
    Docs->InitRecord(rec.data(), true);
    const AnsiString a = Utf8ToAnsi(title);
    EXPECT_EQ(Docs->SetAsStringA(rec.data(), 2, &a, false), 0);
    if (Docs->ColumnCount() >= 5) Docs->SetInt16(rec.data(), 5, flags, false);
    const int32_t n = Docs->AppendRecord(rec.data(), {{3, Utf8ToAnsi(body), u""}});
    EXPECT_GT(n, 0) << Services->LastErrorMsg();
    return n;
  }

  int16_t Build(uint16_t mode = 0, int32_t cut = 0, int32_t step = 0,
                const std::set<std::u16string>& stop = {}, int16_t maskField = 0) {
    int32_t rel = -1, words = -1, read = -1;
    const int16_t r =
        CreateClassicFullTextIndex(1, DocsIdx, "WORDS", "TITLE,BODY", u"_0123456789", maskField,
                                   stop, cut, mode, step, nullptr, rel, words, read);
    if (r == 0) {
      RelSize = rel;
      WordCount = words;
    }
    return r;
  }

  // The records a classic search marks, or its negative code.
  std::vector<int32_t> Search(const std::string& expression, int32_t* code = nullptr,
                              uint16_t maskFilter = 0) {
    TQvlBitArray marks(Docs->RecordCount() + 1);
    std::array<int16_t, 10> rels{};
    rels[0] = TRelationList::CalcRltnHdl(1, RelIdx);
    const int32_t r =
        ClassicFullTextSearch(TRelationList::CalcRltnHdl(1, DocsIdx), WordsIdx,
                              Utf8ToWide(expression), marks, maskFilter, rels, u"", u"_0123456789");
    if (code) *code = r;
    std::vector<int32_t> hits;
    if (r < 0) return {r};
    for (int32_t i = 0; i < marks.Length(); ++i)
      if (marks.TestBit(i)) hits.push_back(i + 1);
    EXPECT_EQ(int32_t(hits.size()), r) << expression;
    return hits;
  }

  // The word table: word -> (id, count).
  std::map<std::string, std::pair<int32_t, int32_t>> WordTable() {
    std::map<std::string, std::pair<int32_t, int32_t>> table;
    std::vector<uint8_t> rec(size_t(Words->RecordSize()));
    for (int32_t n = Words->GetFirstRecordNo(); n >= 1; n = Words->GetNextRecordNo(n)) {
      EXPECT_EQ(Words->ReadRecord(n, rec.data()), 0);
      AnsiString w;
      Words->GetAnsiString(rec.data(), 1, w);
      int32_t id = 0;
      Words->GetRecordId(rec.data(), id);
      int16_t count = -1;
      if (Words->ColumnCount() > 2) Words->GetInt16(rec.data(), 2, count);
      table[AnsiToUtf8(w)] = {id, count};
    }
    return table;
  }

  std::unique_ptr<TQvlBaseTable> Docs, Words, Rel;
  int32_t RelSize = -1, WordCount = -1;
};
