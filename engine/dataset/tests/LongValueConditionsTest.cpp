// Conditions on memo, wide-memo and blob columns give the same rows on every way a
// condition reaches the records: the plain scan, an index equality, an index range, a
// table's filter (alone and on an index range), an SQL WHERE with and without an index,
// and the table component's filter; SELECT, UPDATE and DELETE alike. Each table holds
// four rows: ID 1 (K = 1, a value), ID 2 (K = 1, NULL), ID 3 (K = 2, another value),
// ID 4 (K = 2, NULL), with an index on K.
#include "DataSetFixture.h"

#include "QvlDbQuery.h"
#include "QvlTable.h"

#include <algorithm>
#include <set>

namespace {

using TIds = std::set<int>;

// One way of storing a long value: the column kind and the two values it holds.
struct TKind {
  std::string Name;
  TQvlDbDataType Type;
  std::string Value1; // of ID 1
  std::string Value3; // of ID 3
  std::string Equal;  // an SQL literal equal to Value1
  std::string Like;   // an SQL pattern matching Value1 only
};

// The answer of one path: the IDs it selected, or the engine error it raised.
struct TAnswer {
  TIds Ids;
  int Error = 0;
  bool operator==(const TAnswer& o) const { return Error == o.Error && (Error || Ids == o.Ids); }
};

std::string Text(const TAnswer& a) {
  if (a.Error) return "error " + std::to_string(a.Error);
  std::string s = "{";
  for (int id : a.Ids)
    s += (s.size() > 1 ? "," : "") + std::to_string(id);
  return s + "}";
}

class LongValueConditionsTest : public DataSetTest {
protected:
  // The engine's code of the error the session recorded last.
  int ErrorCode(const EDatabaseError&) {
    int16_t code = 0;
    QvlSessGetLastError(Db.Handle(), &code, nullptr, 0);
    return code ? std::abs(code) : -1;
  }

  std::unique_ptr<TQvlTable> NewTable() {
    auto table = std::make_unique<TQvlTable>();
    table->SetDatabaseName("Test");
    table->SetTableName(FName);
    return table;
  }

  // The table of the kind, made afresh by SQL with its index on K, and its four rows.
  void Make(const TKind& kind) {
    FName = "XB" + std::to_string(++FMade);
    const char* type = kind.Type == dtMemo       ? "LONGVARCHAR"
                       : kind.Type == dtWideMemo ? "LONGVARWCHAR"
                                                 : "LONGVARBINARY";
    Exec("CREATE TABLE " + FName + " (ID INTEGER, K INTEGER, B " + type + ")");
    Exec("CREATE INDEX " + FName + "K ON " + FName + " (K)");
    Fill(kind);
  }
  // Empties the table and writes the four rows again: by INSERT where the values are
  // texts SQL can write, else through the table component.
  void Fill(const TKind& kind) {
    Exec("DELETE FROM " + FName);
    if (kind.Value1.find('\0') == std::string::npos) {
      Exec("INSERT INTO " + FName + " VALUES (1, 1, '" + kind.Value1 + "')");
      Exec("INSERT INTO " + FName + " VALUES (2, 1, NULL)");
      Exec("INSERT INTO " + FName + " VALUES (3, 2, '" + kind.Value3 + "')");
      Exec("INSERT INTO " + FName + " VALUES (4, 2, NULL)");
      return;
    }
    auto table = NewTable();
    table->Open();
    const std::vector<std::pair<int, const std::string*>> rows = {
        {1, &kind.Value1}, {2, nullptr}, {3, &kind.Value3}, {4, nullptr}};
    for (const auto& [id, value] : rows) {
      table->Append();
      table->FieldByName("ID")->SetAsInteger(id);
      table->FieldByName("K")->SetAsInteger(id <= 2 ? 1 : 2);
      if (value) table->FieldByName("B")->SetAsString(*value);
      table->Post();
    }
    table->Close();
  }

  void Exec(const std::string& sql) {
    TQvlDbQuery query;
    query.SetDatabaseName("Test");
    query.SetSQLW(sql);
    query.ExecSQL();
  }
  TAnswer Select(const std::string& sql) {
    TAnswer answer;
    try {
      TQvlDbQuery query;
      query.SetDatabaseName("Test");
      query.SetSQLW(sql);
      query.Open();
      for (query.First(); !query.Eof(); query.Next())
        answer.Ids.insert(query.FieldByName("ID")->AsInteger());
    } catch (const EDatabaseError& e) {
      answer.Error = ErrorCode(e);
    }
    return answer;
  }
  TIds AllIds() { return Select("SELECT ID FROM " + FName).Ids; }

  // UPDATE marks the rows it reaches (ID + 100), which are read back and unmarked.
  TAnswer Update(const std::string& where) {
    TAnswer answer;
    try {
      Exec("UPDATE " + FName + " SET ID = ID + 100 WHERE " + where);
    } catch (const EDatabaseError& e) {
      answer.Error = ErrorCode(e);
      return answer;
    }
    for (int id : AllIds())
      if (id > 100) answer.Ids.insert(id - 100);
    Exec("UPDATE " + FName + " SET ID = ID - 100 WHERE ID > 100");
    return answer;
  }
  // DELETE's rows are the ones missing afterwards; the rows are written again.
  TAnswer Delete(const TKind& kind, const std::string& where) {
    TAnswer answer;
    try {
      Exec("DELETE FROM " + FName + " WHERE " + where);
    } catch (const EDatabaseError& e) {
      answer.Error = ErrorCode(e);
    }
    if (!answer.Error) {
      const TIds left = AllIds();
      for (int id : {1, 2, 3, 4})
        if (!left.count(id)) answer.Ids.insert(id);
    }
    Fill(kind);
    return answer;
  }

  // The table's filter (the engine's filter of the table handle, set by the table
  // component), in record order or along the index on K (whose keys the condition then
  // reads K from), static or incremental.
  TAnswer TableFilter(const std::string& condition, bool onIndexRange,
                      TQvlFilterMethod method = tfeStatic) {
    TAnswer answer;
    auto table = NewTable();
    try {
      table->Open();
      if (onIndexRange) table->SetIndexName(FName + "K");
      table->SetFilterMethod(method);
      table->SetFilter(condition);
      table->SetFiltered(true);
      for (table->First(); !table->Eof(); table->Next())
        answer.Ids.insert(table->FieldByName("ID")->AsInteger());
    } catch (const EDatabaseError& e) {
      answer.Error = ErrorCode(e);
    }
    return answer;
  }

  std::string FName;
  int FMade = 0;
};

TEST_F(LongValueConditionsTest, EveryPathAnswersAsTheFullScan) {
  const std::string bmp = std::string("\x01\x00", 2) + "BM\x3e\x01";
  const std::vector<TKind> kinds = {
      {"memo", dtMemo, "alpha", "beta", "'alpha'", "'al%'"},
      {"wide memo", dtWideMemo, "alpha", "beta", "'alpha'", "'al%'"},
      // A formatted memo is stored as the bytes of its text in a blob column.
      {"formatted memo", dtBlob, "{\\rtf1 alpha}", "{\\rtf1 beta}", "'{\\rtf1 alpha}'",
       "'{\\rtf1 al%'"},
      // One byte: shorter than a blob's format word, still a value.
      {"blob", dtBlob, "a", "bb", "'a'", "'a%'"},
      // A picture: the format word of a BMP and its bytes.
      {"graphic", dtBlob, bmp, std::string("\x01\x00", 2) + "BMxy", "'BM'", "'BM%'"},
  };
  const std::vector<std::pair<std::string, std::string>> predicates = {
      {"IS NULL", "B IS NULL"},
      {"IS NOT NULL", "B IS NOT NULL"},
      {"=", "B = "},
      {"LIKE", "B LIKE "}};
  int cases = 0;
  int wrong = 0;
  for (const TKind& kind : kinds) {
    Make(kind);
    for (const auto& [op, base] : predicates) {
      const std::string pred = op == "="      ? base + kind.Equal
                               : op == "LIKE" ? base + kind.Like
                                              : base;
      // The full scan: the condition alone, no index can serve it; the rows of K = 1 kept.
      TAnswer full = Select("SELECT ID FROM " + FName + " WHERE " + pred);
      if (!full.Error) {
        TIds keep;
        for (int id : full.Ids)
          if (id <= 2) keep.insert(id);
        full.Ids = keep;
      }
      SCOPED_TRACE(kind.Name + ": " + pred + " (full scan " + Text(full) + ")");
      // What the rows hold, worked out by hand where the comparison is plain.
      if (op == "IS NULL") {
        EXPECT_EQ(Text(full), "{2}");
      }
      if (op == "IS NOT NULL") {
        EXPECT_EQ(Text(full), "{1}");
      }
      if (op == "=" && (kind.Name == "memo" || kind.Name == "wide memo")) {
        EXPECT_EQ(Text(full), "{1}");
      }
      if (op == "LIKE" && (kind.Name == "memo" || kind.Name == "wide memo")) {
        EXPECT_EQ(Text(full), "{1}");
      }
      const std::vector<std::pair<std::string, std::string>> wheres = {
          {"no index", "(" + pred + ") AND K + 0 = 1"},
          {"index equality", pred + " AND K = 1"},
          {"index range", pred + " AND K >= 1 AND K < 2"},
      };
      std::vector<std::pair<std::string, TAnswer>> answers;
      for (const auto& [path, where] : wheres) {
        answers.push_back(
            {"SELECT, " + path, Select("SELECT ID FROM " + FName + " WHERE " + where)});
        answers.push_back({"UPDATE, " + path, Update(where)});
        answers.push_back({"DELETE, " + path, Delete(kind, where)});
      }
      answers.push_back({"table filter", TableFilter(pred + " AND K = 1", false)});
      answers.push_back({"table filter along the index", TableFilter(pred + " AND K = 1", true)});
      answers.push_back(
          {"table filter, incremental", TableFilter(pred + " AND K = 1", false, tfeIncremental)});
      answers.push_back({"table filter along the index, incremental",
                         TableFilter(pred + " AND K = 1", true, tfeIncremental)});
      for (const auto& [path, answer] : answers) {
        ++cases;
        if (!(answer == full)) ++wrong;
        EXPECT_EQ(Text(answer), Text(full)) << path;
      }
      // Every write above was undone: the four rows are back as they were.
      EXPECT_EQ(AllIds(), (TIds{1, 2, 3, 4}));
    }
  }
  std::cout << "[ long    ] " << cases << " cases, " << wrong << " wrong\n";
}

// The reported case as SQL made it: a blob row and a NULL row under one key of an index,
// the table, its index and its rows made by statements.
TEST_F(LongValueConditionsTest, TheBlobTableMadeBySqlAnswersAsTheFullScan) {
  FName = "XS";
  Exec("CREATE TABLE XS (ID INTEGER, K INTEGER, B LONGVARBINARY, M LONGVARCHAR)");
  Exec("CREATE INDEX XSK ON XS (K)");
  Exec("INSERT INTO XS VALUES (1, 1, 'a', 'hello')");
  Exec("INSERT INTO XS VALUES (2, 1, NULL, NULL)");
  Exec("INSERT INTO XS VALUES (3, 2, 'bb', 'world')");
  for (const char* column : {"B", "M"}) {
    SCOPED_TRACE(column);
    const std::string c = column;
    EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE " + c + " IS NULL")), "{2}");
    EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE " + c + " IS NULL AND K = 1")), "{2}");
    EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE " + c + " IS NOT NULL AND K = 1")), "{1}");
    EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE " + c + " IS NOT NULL AND K >= 1 AND K < 2")),
              "{1}");
  }
  EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE M = 'hello' AND K = 1")), "{1}");
  // A blob is not compared with a text: the same refusal with the index as without.
  EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE B = 'a'")), "error 52");
  EXPECT_EQ(Text(Select("SELECT ID FROM XS WHERE B = 'a' AND K = 1")), "error 52");
  Exec("DELETE FROM XS WHERE B IS NULL AND K = 1");
  EXPECT_EQ(AllIds(), (TIds{1, 3}));
  Exec("UPDATE XS SET ID = 10 WHERE B IS NOT NULL AND K = 1");
  EXPECT_EQ(AllIds(), (TIds{3, 10}));
}

// The reported case: a blob row and a NULL row under one key of an index.
TEST_F(LongValueConditionsTest, DeletingTheNullBlobOfAKeyKeepsTheStoredOne) {
  Make({"blob", dtBlob, "a", "bb", "'a'", "'a%'"});
  EXPECT_EQ(Text(Select("SELECT ID FROM " + FName + " WHERE B IS NULL AND K = 1")), "{2}");
  EXPECT_EQ(Text(Select("SELECT ID FROM " + FName + " WHERE B IS NOT NULL AND K = 1")), "{1}");
  // A blob is not compared with a text: the same refusal as without the index.
  EXPECT_EQ(Text(Select("SELECT ID FROM " + FName + " WHERE B = 'a'")), "error 52");
  EXPECT_EQ(Text(Select("SELECT ID FROM " + FName + " WHERE B = 'a' AND K = 1")), "error 52");
  Exec("DELETE FROM " + FName + " WHERE B IS NULL AND K = 1");
  EXPECT_EQ(AllIds(), (TIds{1, 3, 4}));
  // The row kept still holds its blob.
  EXPECT_EQ(Text(Select("SELECT ID FROM " + FName + " WHERE B IS NOT NULL")), "{1,3}");
}

} // namespace
