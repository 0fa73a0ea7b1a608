// Shared pieces of the full-text tests: a document table (a record id, a title, a memo
// body) with a dictionary table beside it, records made from a small vocabulary, and the
// answers of a table of queries.
#pragma once

#include "BaseTableTestSupport.h"
#include "QvlFulltextIndex.h"

#include <random>

inline std::vector<TColumnSpec> DocColumns() {
  return {{"ID", qctRecordId, 1, 0, "ID", ""},
          {"TITLE", qctString, 60, 0, "", ""},
          {"BODY", qctMemo, 0, 0, "", ""},
          {"PAGES", qctLongInt, 0, 0, "", ""}};
}

// The dictionary: the word, a record id, and the index on the word.
inline std::vector<TColumnSpec> WordColumns(const std::string& collation = "") {
  return {{"WORD", qctString, 40, 0, collation, ""}, {"ID", qctRecordId, 1, 0, "ID", ""}};
}

inline const std::vector<std::string>& Vocabulary() {
  static const std::vector<std::string> words = {
      "red", "green", "blue", "apple", "smith", "smithers", "sky", "river", "stone", "red-green"};
  return words;
}

inline const std::vector<std::string>& Queries() {
  static const std::vector<std::string> queries = {
      "red",       "green",     "red,green",  "red+green", "red/blue", "red -green", "-green",
      "sm?th*",    "apple sky", "st*",        "RIVER",     "red+",     "",           "re",
      "-red,-sky", "+blue+sky", "smith,-smithers"};
  return queries;
}

inline std::string RandomText(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    const auto& v = Vocabulary();
    s += (i ? (rng() % 3 ? " " : ", ") : "") + v[rng() % v.size()];
  }
  return s;
}

inline void SetDoc(TQvlRelation& t, uint8_t* rec, const std::string& title, int32_t pages) {
  const AnsiString a = Utf8ToAnsi(title), n = IntText(pages);
  EXPECT_EQ(t.SetAsStringA(rec, 2, &a, false), 0);
  EXPECT_EQ(t.SetAsStringA(rec, 4, &n, false), 0);
}

inline int32_t AppendDoc(TQvlBaseTable& t, const std::string& title, const std::string& body) {
  std::vector<uint8_t> rec(size_t(t.RecordSize()));
  t.InitRecord(rec.data(), true);
  SetDoc(t, rec.data(), title, int32_t(title.size()));
  return t.AppendRecord(rec.data(), {{3, Utf8ToAnsi(body), u""}});
}

inline int16_t ReplaceDoc(TQvlBaseTable& t, int32_t recNo, const std::string& title,
                          const std::string* body) {
  std::vector<uint8_t> rec(size_t(t.RecordSize())), orig(rec.size());
  if (t.ReadRecord(recNo, orig.data()) < 0) return -1;
  rec = orig;
  SetDoc(t, rec.data(), title, int32_t(title.size()));
  TQvlBlobDataList blobs;
  if (body) blobs.push_back({3, Utf8ToAnsi(*body), u""});
  return t.ReplaceRecord(rec.data(), orig.data(), blobs, recNo);
}

inline int16_t DeleteDoc(TQvlBaseTable& t, int32_t recNo) {
  std::vector<uint8_t> rec(size_t(t.RecordSize()));
  if (t.ReadRecord(recNo, rec.data()) < 0) return -1;
  return t.DeleteRecord(rec.data(), recNo);
}

// The hits of every query (record numbers), or a failure text.
inline std::vector<std::string> Answers(TQvlBaseTable& t, const TQvlColumnNoList& columns = {}) {
  std::vector<std::string> answers;
  for (const std::string& q : Queries()) {
    TQvlFulltextResult result(0);
    const int32_t r = t.SearchFullText(columns, q, result);
    std::string a = q + ":";
    if (r < 0) {
      a += " error " + std::to_string(r);
    } else {
      for (int32_t n : result.Hits())
        a += " " + std::to_string(n);
    }
    answers.push_back(a);
  }
  return answers;
}
