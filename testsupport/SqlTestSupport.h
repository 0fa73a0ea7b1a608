// Statements over real tables: a session with the SQL expression factories and a catalog
// over a fresh directory; tables are made (closed) by the fixture and opened by the
// statements. Results are read as texts: one string per row, fields joined by "|", NULL
// for a missing value.
#pragma once

#include "BaseTableTestSupport.h"
#include "QplDatabase.h"
#include "QvlCatalog.h"
#include "QvlStatement.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using TCell = std::optional<std::string>;
using TRow = std::vector<TCell>;

// A table of a nullable key, a nullable name and a number.
inline std::vector<TColumnSpec> PartColumns() {
  return {{"K", qctLongInt, 0, qcoNullable, "", ""},
          {"NAME", qctString, 10, qcoNullable, "", ""},
          {"N", qctLongInt, 0, 0, "", ""}};
}

inline std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

class SqlTest : public BaseTableTest {
protected:
  void SetUp() override {
    BaseTableTest::SetUp();
    RegisterSqlExpressionFactories(*Services);
    Catalog = std::make_unique<TQvlCatalog>(Services.get());
    Catalog->TickCount = [] { return 1000u; };
    Catalog->StartUnlockThread = false;
    // Result tables go to a private directory of the test's own, never the user's shared
    // one where other test processes make theirs.
    Services->SetPrivateDir(Path("private") + "/");
  }
  void TearDown() override {
    Statements.clear();
    Catalog.reset();
    BaseTableTest::TearDown();
  }

  // The directory's files as the fixture made them, kept in "pristine" and put back by
  // RestorePristine: each fault or kill case starts from the same tables. Saving again
  // replaces the earlier copy.
  void SavePristine() {
    namespace fs = std::filesystem;
    Pristine = fs::path(Dir.Path()) / "pristine";
    fs::create_directory(Pristine);
    for (const auto& e : fs::directory_iterator(Pristine))
      fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      if (e.is_regular_file()) fs::copy_file(e.path(), Pristine / e.path().filename());
  }
  void RestorePristine() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(Pristine))
      fs::copy_file(e.path(), fs::path(Dir.Path()) / e.path().filename());
  }
  std::filesystem::path Pristine;

  // A closed table of the columns and rows (texts; none for NULL), with indexes given as
  // (name, index expression).
  void MakeTable(const std::string& title, const std::vector<TColumnSpec>& columns,
                 const std::vector<TRow>& rows,
                 const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
    auto t = Create(title, 6, columns);
    t->SetRights(15);
    for (const auto& [name, spec] : indexes)
      ASSERT_GE(t->CreateIndex(name, spec, false, 0, nullptr), 0) << Services->LastErrorMsg();
    for (const TRow& row : rows) {
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
      for (size_t c = 0; c < row.size(); ++c) {
        if (!row[c]) {
          ASSERT_EQ(t->SetAsStringA(rec.data(), int16_t(c + 1), nullptr, true), 0);
        } else {
          const AnsiString a = Utf8ToAnsi(*row[c]);
          ASSERT_EQ(t->SetAsStringA(rec.data(), int16_t(c + 1), &a, false), 0)
              << Services->LastErrorMsg();
        }
      }
      ASSERT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    ASSERT_EQ(t->Close(), 0);
  }

  void OpenCatalog() {
    if (!Catalog->IsOpen()) Catalog->Open();
  }

  // A statement with the text set; the text must parse.
  TQvlStatement& Statement(const std::string& text, int16_t compat = 0) {
    OpenCatalog();
    Statements.push_back(std::make_unique<TQvlStatement>(Catalog.get()));
    TQvlStatement& s = *Statements.back();
    s.SetCompat(compat);
    EXPECT_EQ(s.SetText(text), 0) << Services->LastErrorMsg();
    return s;
  }

  // The rows of the statement's result relation, as texts, in the order a cursor reads
  // them: by the result's reading index when it has one (grouped, DISTINCT and set
  // results keep their ORDER BY there), else in record order.
  std::vector<std::string> Rows(TQvlStatement& s) {
    std::vector<std::string> rows;
    TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
    if (!result) return rows;
    std::vector<int32_t> order;
    if (s.ResultIndexNo() < 128) {
      auto info = std::make_unique<TQvlLongIndexInfo>();
      for (int16_t r = result->FindFirstIndexInfo(s.ResultIndexNo(), *info); r == 0;
           r = result->FindNextIndexInfo(s.ResultIndexNo(), *info))
        order.push_back(info->DateiVerweis);
    } else {
      for (int32_t r = result->GetFirstRecordNo(); r >= 1; r = result->GetNextRecordNo(r))
        order.push_back(r);
    }
    std::vector<uint8_t> rec(size_t(result->RecordSize()));
    for (int32_t r : order) {
      EXPECT_GE(result->ReadRecord(r, rec.data()), 0) << Services->LastErrorMsg();
      rows.push_back(Line(*result, rec.data()));
    }
    return rows;
  }

  // One record's fields as texts joined by "|", NULL for a missing value, "error CODE"
  // for a value that cannot be read (a memo whose blocks are damaged).
  static std::string Line(TQvlRelation& relation, const uint8_t* rec) {
    std::string line;
    for (int16_t c = 1; c <= relation.ColumnCount(); ++c) {
      if (c > 1) line += "|";
      const TQvlDataType* type = relation.GetColumnDef(c)->DataType;
      TQvlDataValue value;
      const int16_t r = relation.GetValue(rec, c, value, type);
      line += r < 0                 ? "error " + std::to_string(-r)
              : type->IsNull(value) ? "NULL"
                                    : DataValueToString(value, type);
    }
    return line;
  }

  // Prepares, executes and reads the statement: the rows, or one line "error CODE" when a
  // step fails.
  std::vector<std::string> Query(const std::string& text, int16_t compat = 0) {
    TQvlStatement& s = Statement(text, compat);
    const int16_t prepared = s.Prepare();
    if (prepared < 0) return {"error " + std::to_string(Services->LastErrorCode())};
    const int32_t executed = s.Execute();
    if (executed < 0) {
      s.Unprepare();
      return {"error " + std::to_string(Services->LastErrorCode())};
    }
    auto rows = Rows(s);
    EXPECT_EQ(int32_t(rows.size()), executed);
    s.Unprepare();
    return rows;
  }

  // Prepares and executes a statement that returns no rows: the count, "error CODE" when
  // preparing fails, or "fail CODE" when executing fails, with " after N" when N rows were
  // changed before the failure.
  std::string Exec(const std::string& text) {
    TQvlStatement& s = Statement(text);
    if (s.Prepare() < 0) return "error " + std::to_string(Services->LastErrorCode());
    const int32_t r = s.Execute();
    s.Unprepare();
    if (r < 0)
      return "fail " + std::to_string(Services->LastErrorCode()) +
             (s.RowsAffected() > 0 ? " after " + std::to_string(s.RowsAffected()) : "");
    EXPECT_EQ(s.RowsAffected(), r) << text;
    return std::to_string(r);
  }

  std::unique_ptr<TQvlCatalog> Catalog;
  std::vector<std::unique_ptr<TQvlStatement>> Statements;
};
