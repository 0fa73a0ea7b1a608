// The full-text predicate CONTAINS in SELECT statements: the records the table's full-text
// index finds, over all its columns or some, with a parameter, negated, in a join and in a
// sub-query; and its errors.
#include "SqlTestSupport.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace {

const char* const Words[] = {"red", "green", "blue", "sky", "river", "stone"};

bool HasWord(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (w == word) return true;
  return false;
}

} // namespace

class FulltextPredicateTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    auto words = Create("words", 6,
                        {{"WORD", qctString, 40, 0, "", ""}, {"ID", qctRecordId, 1, 0, "ID", ""}});
    ASSERT_GE(words->CreateIndex("byword", "WORD", false, 0, nullptr), 0)
        << Services->LastErrorMsg();
    ASSERT_EQ(words->Close(), 0);
    auto docs = Create("DOCS", 6,
                       {{"ID", qctLongInt, 0, 0, "", ""},
                        {"TITLE", qctString, 60, qcoNullable, "", ""},
                        {"NOTE", qctString, 60, qcoNullable, "", ""}});
    ASSERT_EQ(docs->CreateFullTextIndex("ft", "TITLE,NOTE", "words", "", nullptr), 0)
        << Services->LastErrorMsg();
    std::mt19937 random(77);
    auto text = [&] {
      std::string s;
      for (int i = 0, n = int(random() % 3); i < n; ++i)
        s += std::string(i ? " " : "") + Words[random() % 6];
      return s;
    };
    for (int id = 1; id <= 12; ++id) {
      Docs.push_back({id, text(), text()});
      std::vector<uint8_t> rec(size_t(docs->RecordSize()));
      ASSERT_EQ(docs->InitRecord(rec.data(), true), 0);
      const AnsiString n = IntText(id), title = Docs.back().Title, note = Docs.back().Note;
      ASSERT_EQ(docs->SetAsStringA(rec.data(), 1, &n, false), 0);
      ASSERT_EQ(docs->SetAsStringA(rec.data(), 2, &title, title.empty()), 0);
      ASSERT_EQ(docs->SetAsStringA(rec.data(), 3, &note, note.empty()), 0);
      ASSERT_GT(docs->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    ASSERT_EQ(docs->Close(), 0);
  }

  // The ids of the documents whose title (and note, unless titleOnly) hold the word.
  std::vector<std::string> Expected(const std::string& word, bool titleOnly, bool negated = false) {
    std::vector<std::string> ids;
    for (const TDoc& d : Docs) {
      const bool hit = HasWord(d.Title, word) || (!titleOnly && HasWord(d.Note, word));
      if (hit != negated) ids.push_back(std::to_string(d.Id));
    }
    return Sorted(ids);
  }

  struct TDoc {
    int Id;
    std::string Title, Note;
  };
  std::vector<TDoc> Docs;
};

TEST_F(FulltextPredicateTest, ContainsSelectsTheRecordsTheIndexFinds) {
  for (const char* word : Words) {
    const std::string w = word;
    EXPECT_EQ(Sorted(Query("SELECT ID FROM DOCS WHERE CONTAINS('" + w + "' IN *)")),
              Expected(w, false))
        << w;
    EXPECT_EQ(Sorted(Query("SELECT D.ID FROM DOCS D WHERE CONTAINS('" + w + "' IN D.TITLE)")),
              Expected(w, true))
        << w;
    EXPECT_EQ(Sorted(Query("SELECT ID FROM DOCS WHERE NOT CONTAINS('" + w + "' IN TITLE, NOTE)")),
              Expected(w, false, true))
        << w;
    // The searched table of a join, and a sub-query's own table.
    std::vector<std::string> pairs;
    for (const std::string& id : Expected(w, false))
      pairs.push_back(id + "|" + id);
    EXPECT_EQ(Sorted(Query("SELECT D.ID, E.ID FROM DOCS D, DOCS E WHERE CONTAINS('" + w +
                           "' IN E.*) AND D.ID = E.ID")),
              Sorted(pairs))
        << w;
    EXPECT_EQ(Sorted(Query("SELECT ID FROM DOCS WHERE ID IN (SELECT ID FROM DOCS WHERE "
                           "CONTAINS('" +
                           w + "' IN *))")),
              Expected(w, false))
        << w;
  }
}

TEST_F(FulltextPredicateTest, TheSearchIsRunAgainAtEachExecution) {
  TQvlStatement& s = Statement("SELECT ID FROM DOCS WHERE CONTAINS(:w IN *)");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  for (const char* word : {"red", "sky", "stone"}) {
    ASSERT_EQ(s.SetParamValue("w", word, int32_t(strlen(word))), 0);
    ASSERT_GE(s.Execute(), 0) << Services->LastErrorMsg();
    EXPECT_EQ(Sorted(Rows(s)), Expected(word, false)) << word;
  }
}

TEST_F(FulltextPredicateTest, FailuresGiveTheirCodes) {
  // A table not in the query, a column the table lacks: 50.
  EXPECT_EQ(Query("SELECT ID FROM DOCS WHERE CONTAINS('red' IN Q.TITLE)"),
            (std::vector<std::string>{"error 50"}));
  EXPECT_EQ(Query("SELECT ID FROM DOCS WHERE CONTAINS('red' IN PAGES)"),
            (std::vector<std::string>{"error 50"}));
  // The search expression must begin with a string or a parameter.
  OpenCatalog();
  TQvlStatement s(Catalog.get());
  EXPECT_EQ(s.SetText("SELECT ID FROM DOCS WHERE CONTAINS(TITLE IN TITLE)"), -59);
  // A column without a full-text index: the search's own error, the statement fails.
  EXPECT_EQ(Query("SELECT ID FROM DOCS WHERE CONTAINS('1' IN ID)"),
            (std::vector<std::string>{"error 6"}));
}
