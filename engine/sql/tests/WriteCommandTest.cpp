// INSERT, UPDATE and DELETE statements: the counts they report, the tables' contents and
// indexes after them, their refusals at preparation, a failure part-way, transactions and
// the statement's write lock.
#include "SqlTestSupport.h"

#include "QvlAccessor.h"
#include "QvlSqlWrite.h"

#include <algorithm>

namespace {

class WriteTest : public SqlTest {
protected:
  std::vector<std::string> All(const std::string& table) {
    return Sorted(Query("SELECT * FROM " + table));
  }
  void MakeParts() {
    MakeTable("P", PartColumns(),
              {{"1", "alpha", "10"},
               {"2", "beta", "20"},
               {std::nullopt, "gamma", "30"},
               {"4", std::nullopt, "40"}},
              {{"BYK", "{K}"}});
  }
};

TEST_F(WriteTest, InsertValuesFillsListedOrFirstColumns) {
  MakeParts();
  EXPECT_EQ(Exec("INSERT INTO P VALUES (5, 'eps', 50)"), "1");
  EXPECT_EQ(Exec("INSERT INTO P (N, NAME) VALUES (60, 'zeta')"), "1");
  // No list: as many of the first columns as there are values; N takes its default.
  EXPECT_EQ(Exec("INSERT INTO P VALUES (7)"), "1");
  EXPECT_EQ(Exec("INSERT INTO P (K, N) VALUES (NULL, 1 + 2)"), "1");
  EXPECT_EQ(All("P"),
            (std::vector<std::string>{"1|alpha|10", "2|beta|20", "4|NULL|40", "5|eps|50",
                                      "7|NULL|0", "NULL|NULL|3", "NULL|gamma|30", "NULL|zeta|60"}));
  // The index has the new records.
  EXPECT_EQ(Query("SELECT NAME FROM P WHERE K = 5"), (std::vector<std::string>{"eps"}));

  // Parameters take the column's type; a statement runs again with new values.
  TQvlStatement& s = Statement("INSERT INTO P (K, NAME, N) VALUES (:k, :name, 8)");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  for (const auto& [k, name] : {std::pair{"11", "x"}, std::pair{"12", "y"}}) {
    ASSERT_EQ(s.SetParamValue("k", k, 2), 0);
    ASSERT_EQ(s.SetParamValue("name", name, 1), 0);
    EXPECT_EQ(s.Execute(), 1) << Services->LastErrorMsg();
  }
  s.Unprepare();
  EXPECT_EQ(Query("SELECT NAME FROM P WHERE K >= 11"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(WriteTest, InsertSelectCopiesRowsThroughTheirText) {
  MakeParts();
  MakeTable("Q",
            {{"ID", qctRecordId, 1, 0, "ID", ""},
             {"T", qctString, 20, qcoNullable, "", ""},
             {"V", qctFloat, 0, qcoNullable, "", ""}},
            {});
  // A number copied into a text column gets its text; the record id is the target's own.
  EXPECT_EQ(Exec("INSERT INTO Q (T, V) SELECT N, K FROM P WHERE N < 35"), "3");
  EXPECT_EQ(All("Q"), (std::vector<std::string>{"1|10|1", "2|20|2", "3|30|NULL"}));
  // The source is a stable copy: a table inserted into itself doubles once.
  EXPECT_EQ(Exec("INSERT INTO P SELECT * FROM P"), "4");
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 1"), (std::vector<std::string>{"10", "10"}));
  EXPECT_EQ(Exec("INSERT INTO Q (T) VALUES SELECT NAME FROM P WHERE K = 2"), "2");
}

TEST_F(WriteTest, UpdateSetsExpressionsForTheRecordsWhereSelects) {
  MakeParts();
  EXPECT_EQ(Exec("UPDATE P SET N = N + 1, NAME = 'big' WHERE N > 15"), "3");
  EXPECT_EQ(All("P"),
            (std::vector<std::string>{"1|alpha|10", "2|big|21", "4|big|41", "NULL|big|31"}));
  // The records are collected before the first changes: a SET of the condition's own
  // (indexed) column moves each record once.
  EXPECT_EQ(Exec("UPDATE P SET K = K + 10 WHERE K < 100"), "3");
  EXPECT_EQ(All("P"),
            (std::vector<std::string>{"11|alpha|10", "12|big|21", "14|big|41", "NULL|big|31"}));
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 12"), (std::vector<std::string>{"21"}));
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 2"), (std::vector<std::string>{}));
  EXPECT_EQ(Exec("UPDATE P SET N = 0 WHERE K = 99"), "0");
  EXPECT_EQ(Exec("UPDATE P SET NAME = NULL"), "4");
  EXPECT_EQ(Query("SELECT NAME FROM P WHERE NAME IS NOT NULL"), (std::vector<std::string>{}));
  // An empty table: nothing evaluated, 0.
  MakeTable("E", PartColumns(), {});
  EXPECT_EQ(Exec("UPDATE E SET N = 1 / 0"), "0");
}

TEST_F(WriteTest, UpdateWithoutAnIndexFindsEveryRecordOnce) {
  // More records than one read of the table brings, with deleted records among them (the
  // last records moved into their places): the walk over all records meets each record
  // once, the first and the last included.
  std::vector<TRow> rows;
  for (int i = 1; i <= 1000; ++i)
    rows.push_back({std::to_string(i), i % 3 == 0 ? "hit" : "miss", std::to_string(i)});
  MakeTable("R", PartColumns(), rows, {{"BYK", "{K}"}});
  EXPECT_EQ(Exec("DELETE FROM R WHERE N < 200 AND NAME = 'miss'"), "133");
  EXPECT_EQ(Exec("UPDATE R SET N = N + 10000 WHERE NAME = 'hit'"), "333");
  EXPECT_EQ(Query("SELECT COUNT(*), MIN(N), MAX(N) FROM R WHERE NAME = 'hit'"),
            (std::vector<std::string>{"333|10003|10999"}));
  EXPECT_EQ(Query("SELECT COUNT(*), SUM(N) FROM R WHERE NAME = 'miss'"),
            (std::vector<std::string>{"534|320400"}));
  // A condition that no record meets changes nothing; one that the last record alone
  // meets changes it.
  EXPECT_EQ(Exec("UPDATE R SET N = 0 WHERE NAME = 'none'"), "0");
  EXPECT_EQ(Exec("UPDATE R SET N = N + 1 WHERE N = 10999"), "1");
  EXPECT_EQ(Query("SELECT K FROM R WHERE N = 11000"), (std::vector<std::string>{"999"}));
}

// Keys changed to shorter ones and records deleted before them: every record is read back
// through the index as it stands, with no damage reported for the bytes a longer key left
// behind a shorter one or for record numbers above the number of records.
TEST_F(WriteTest, ChangedKeysAndDeletedRecordsReadBackThroughTheirIndex) {
  std::vector<TRow> rows;
  for (int i = 1; i <= 200; ++i)
    rows.push_back({std::to_string(i), "Tétel " + std::to_string(i), std::to_string(i)});
  MakeTable("R", PartColumns(), rows, {{"BYNAME", "{NAME}"}});
  EXPECT_EQ(Exec("DELETE FROM R WHERE N <= 50"), "50");
  EXPECT_EQ(Exec("UPDATE R SET NAME = 'Új' WHERE N = 150"), "1");
  EXPECT_EQ(Exec("UPDATE R SET NAME = 'A' WHERE N = 200"), "1");
  EXPECT_EQ(Query("SELECT K FROM R WHERE NAME = 'Új'"), (std::vector<std::string>{"150"}));
  EXPECT_EQ(Query("SELECT K FROM R WHERE NAME = 'A'"), (std::vector<std::string>{"200"}));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM R WHERE NAME >= 'A'"),
            (std::vector<std::string>{"150"}));
  // As texts: "Tétel 199", "Tétel 51" to "Tétel 99" (49) and "Új".
  EXPECT_EQ(Query("SELECT COUNT(*) FROM R WHERE NAME >= 'Tétel 199' AND NAME <= 'Új'"),
            (std::vector<std::string>{"51"}));
}

// A one-row INSERT of literal values, prepared once, takes the values of each next text of
// its shape: every text stores, or is refused, as it is when it runs on its own. Two
// tables of one layout are filled side by side, the first by each text on its own, the
// second by a kept statement wherever it takes the text.
TEST_F(WriteTest, AKeptInsertTakesTheValuesOfTextsOfItsShape) {
  const std::vector<TColumnSpec> columns = {{"K", qctLongInt, 0, qcoNullable, "", ""},
                                            {"NAME", qctString, 10, qcoNullable, "", ""},
                                            {"N", qctLongInt, 0, 0, "", ""},
                                            {"D", qctDate, 0, qcoNullable, "", ""},
                                            {"F", qctFloat, 0, qcoNullable, "", ""},
                                            {"W", qctWideString, 10, qcoNullable, "", ""}};
  MakeTable("A", columns, {});
  MakeTable("B", columns, {});
  const std::vector<std::string> texts = {
      "INSERT INTO # VALUES (1, 'alpha', 10, '2026.12.17', 1.5, 'x')",
      "INSERT INTO # VALUES (2, 'beta', 20, '2026.12.18', 2.25, 'y')",
      "INSERT INTO # VALUES (3, 'it''s', 30, '2026.02.28', 3.5, 'árvíz')",
      // Other types of literal in the same places.
      "INSERT INTO # VALUES (NULL, 'gamma', 40, NULL, 4.5, NULL)",
      "INSERT INTO # VALUES (5, 'ő', 50, '2026.01.02', 5, '中文')",
      "INSERT INTO # VALUES (6.5, 'delta', 60, '2026.01.03', 6.5, 'z')",
      "INSERT INTO # VALUES (7, 'a text longer than its column', 70, '2026.01.04', 7.5, 'w')",
      // Refused: beyond the column's range, not a number, not a date.
      "INSERT INTO # VALUES (99999999999, 'big', 80, '2026.01.05', 8.5, 'v')",
      "INSERT INTO # VALUES (9, 'nine', 'x', '2026.01.06', 9.5, 'u')",
      "INSERT INTO # VALUES (10, 'ten', 100, '2026.13.45', 10.5, 't')",
      "INSERT INTO # VALUES (11, 'eleven', '110', '2026.01.07', 11.5, 's')",
      "INSERT INTO # VALUES (12, 'twelve', 120, DATE '2026.01.08', 12.5, 'r')",
      "INSERT INTO # VALUES (-13, 'minus', 130, '2026.01.09', -13.5, 'q')",
      "INSERT INTO # (NAME, K, N) VALUES ('listed', 14, 140)",
      "INSERT INTO # (NAME, K, N) VALUES ('listed2', 15, 150)",
      "INSERT INTO # VALUES (16, 'last', 160, '2026.01.10', 16.5, 'p')",
      "INSERT INTO # VALUES (17, 'after', 170, '2026.01.11', 17.5, 'o')"};
  std::unique_ptr<TQvlStatement> kept;
  std::vector<std::string> taken;
  auto keptRun = [&](const std::string& text) -> std::string {
    if (kept) {
      TQvlStatement::TLiteralText read;
      if (kept->ReadLiterals(text, read) && kept->LiteralShape() == read.Shape) {
        if (kept->TakeLiterals(read)) {
          taken.push_back(text);
          const int32_t r = kept->Execute();
          if (r >= 0) return std::to_string(r);
          kept.reset();
          return "fail " + std::to_string(Services->LastErrorCode());
        }
        kept.reset();
      }
    }
    auto s = std::make_unique<TQvlStatement>(Catalog.get());
    if (s->SetText(text) < 0 || s->Prepare() < 0)
      return "error " + std::to_string(Services->LastErrorCode());
    const int32_t r = s->Execute();
    if (r < 0) return "fail " + std::to_string(Services->LastErrorCode());
    if (!s->LiteralShape().empty()) kept = std::move(s);
    return std::to_string(r);
  };
  auto in = [](std::string text, const std::string& table) {
    return text.replace(text.find('#'), 1, table);
  };
  OpenCatalog();
  for (const std::string& text : texts)
    EXPECT_EQ(keptRun(in(text, "B")), Exec(in(text, "A"))) << text;
  EXPECT_EQ(All("B"), All("A"));
  // The texts that read alike but for their values were taken, no other.
  EXPECT_EQ(taken, (std::vector<std::string>{in(texts[1], "B"), in(texts[2], "B"),
                                             in(texts[14], "B"), in(texts[16], "B")}));
  EXPECT_EQ(Query("SELECT K, NAME, N, W FROM B WHERE K IN (1, 2, 3, 15, 17)"),
            (std::vector<std::string>{"1|alpha|10|x", "2|beta|20|y", "3|it's|30|árvíz",
                                      "15|listed2|150|NULL", "17|after|170|o"}));
  // A text of another shape leaves the kept statement as it was.
  ASSERT_TRUE(kept);
  TQvlStatement::TLiteralText read;
  ASSERT_TRUE(kept->ReadLiterals(in(texts[15], "A"), read));
  EXPECT_FALSE(kept->TakeLiterals(read));
  EXPECT_EQ(kept->Execute(), 1);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM B WHERE K = 17"), (std::vector<std::string>{"2"}));
  kept.reset();
}

// A number of another type into an integer column: an integral value stores, a fraction is
// rounded to the nearest integer (halves to the even neighbour), and a number beyond the
// column's range is refused (81) and changes nothing.
TEST_F(WriteTest, NumbersOfOtherTypesIntoIntegerColumns) {
  MakeParts();
  EXPECT_EQ(Exec("UPDATE P SET N = 2.0 WHERE K = 1"), "1");
  EXPECT_EQ(Exec("UPDATE P SET N = 7 / 2 WHERE K = 2"), "1");
  EXPECT_EQ(Exec("UPDATE P SET N = ABS(-5) WHERE K = 4"), "1");
  EXPECT_EQ(Exec("INSERT INTO P VALUES (5.0, 'eps', 2.5)"), "1");
  EXPECT_EQ(Exec("UPDATE P SET N = 1E12 WHERE K = 1"), "fail 81");
  EXPECT_EQ(All("P"), (std::vector<std::string>{"1|alpha|2", "2|beta|4", "4|NULL|5", "5|eps|2",
                                                "NULL|gamma|30"}));
}

// The refusal names the value, the column's type and the type's bounds.
TEST_F(WriteTest, ANumberBeyondTheColumnNamesItselfAndTheBounds) {
  MakeTable("NB",
            {{"B", qctByte, 0, qcoNullable, "", ""},
             {"S", qctInt16, 0, qcoNullable, "", ""},
             {"I", qctLongInt, 0, qcoNullable, "", ""}},
            {{"1", "1", "1"}});
  const struct {
    std::string Sql;
    std::string Message;
  } cases[] = {
      {"UPDATE NB SET B = 300", "Value 300 of type Byte exceeds the allowed range from 0 to 255"},
      {"INSERT INTO NB (B) VALUES (-1)",
       "Value -1 of type Byte exceeds the allowed range from 0 to 255"},
      {"UPDATE NB SET S = 99999",
       "Value 99999 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {"UPDATE NB SET I = 9999999999",
       "Value 9999999999 of type Integer exceeds the allowed range from -2147483648 to "
       "2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exec(c.Sql), "fail 81") << c.Sql;
    EXPECT_EQ(Services->LastErrorMsg(), c.Message) << c.Sql;
  }
  EXPECT_EQ(Query("SELECT B, S, I FROM NB"), (std::vector<std::string>{"1|1|1"}));
}

TEST_F(WriteTest, UpdateTakesASetValueFromASubQuery) {
  MakeParts();
  MakeTable("Q", PartColumns(), {{"1", "one", "100"}, {"2", "two", "200"}});
  EXPECT_EQ(Exec("UPDATE P SET N = (SELECT N FROM Q WHERE K = 2), NAME = 'sub' WHERE K = 1"), "1");
  EXPECT_EQ(Query("SELECT NAME, N FROM P WHERE K = 1"), (std::vector<std::string>{"sub|200"}));
  // A calculated first column of the sub-query.
  EXPECT_EQ(Exec("UPDATE P SET N = (SELECT N * 2 + K FROM Q WHERE K = 1) WHERE K = 2"), "1");
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 2"), (std::vector<std::string>{"201"}));
  // No row: the value is null.
  EXPECT_EQ(Exec("UPDATE P SET K = (SELECT K FROM Q WHERE K = 9) WHERE N = 201"), "1");
  EXPECT_EQ(Query("SELECT K FROM P WHERE N = 201"), (std::vector<std::string>{"NULL"}));
  // The statement can be prepared again (its SET keeps the sub-query).
  TQvlStatement& s = Statement("UPDATE P SET N = (SELECT N FROM Q WHERE K = 1) WHERE K = 4");
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    EXPECT_EQ(s.Execute(), 1);
    s.Unprepare();
  }
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 4"), (std::vector<std::string>{"100"}));
}

TEST_F(WriteTest, DeleteRemovesWhatWhereSelectsOrEverything) {
  MakeParts();
  EXPECT_EQ(Exec("DELETE FROM P WHERE K IS NULL OR N > 35"), "2");
  EXPECT_EQ(All("P"), (std::vector<std::string>{"1|alpha|10", "2|beta|20"}));
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 4"), (std::vector<std::string>{}));
  EXPECT_EQ(Exec("DELETE FROM P WHERE K = 5"), "0");
  EXPECT_EQ(Exec("DELETE FROM P"), "2");
  EXPECT_EQ(All("P"), (std::vector<std::string>{}));
  // Two commands: the sum of their counts.
  EXPECT_EQ(Exec("INSERT INTO P VALUES (1, 'a', 1); INSERT INTO P VALUES (2, 'b', 2)"), "2");
  // A query before a write: its result stays the statement's result.
  TQvlStatement& s = Statement("SELECT K FROM P WHERE K = 2; UPDATE P SET N = 5");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(s.Execute(), 3);
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"2"}));
  s.Unprepare();
  EXPECT_EQ(All("P"), (std::vector<std::string>{"1|a|5", "2|b|5"}));
}

TEST_F(WriteTest, RefusalsAtPreparation) {
  MakeParts();
  const std::vector<std::pair<std::string, std::string>> cases = {
      // More values than the table has columns, or than the list names.
      {"INSERT INTO P VALUES (1, 'a', 1, 2)", "error 57"},
      {"INSERT INTO P (K, N) VALUES (1)", "error 57"},
      {"INSERT INTO P (K) SELECT K, N FROM P", "error 57"},
      {"INSERT INTO P (K, NAME) VALUES", "error 57"},
      {"INSERT INTO NOPE VALUES (1)", "error 37"},
      {"UPDATE P SET NOPE = 1", "error 50"},
      {"UPDATE P SET N = 1 WHERE NOPE = 1", "error 50"},
      {"DELETE FROM P WHERE NAME = 1", "error 44"},
      // Table names stay inside the database directory.
      {"INSERT INTO [../P] VALUES (1)", "error 58"},
      {"UPDATE [sub/P] SET N = 1", "error 58"},
      {"DELETE FROM [/tmp/P]", "error 58"},
      {"SELECT * FROM [..\\P]", "error 58"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Exec(text), expected) << text;
  EXPECT_EQ(All("P").size(), 4u);
}

// A record refused part-way (a duplicate key): -60, the rows before it stay changed and
// are counted, the rest are untouched, and the index agrees with the records.
TEST_F(WriteTest, AFailurePartWayReportsHowFarItGot) {
  MakeTable("U", PartColumns(), {{"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}});
  {
    OpenCatalog();
    const TQvlRltnIdx r = Catalog->TryOpenTable("U", "", 15, true, true);
    ASSERT_GT(r, 0);
    auto* table = static_cast<TQvlBaseTable*>(Catalog->GetRelation(r));
    ASSERT_GE(table->CreateUserIndex("UK", "{N}", true, 0, nullptr), 0) << Services->LastErrorMsg();
  }
  EXPECT_EQ(Exec("UPDATE U SET N = 7 WHERE K >= 2"), "fail 30 after 1");
  EXPECT_EQ(All("U"), (std::vector<std::string>{"1|a|1", "2|b|7", "3|c|3"}));
  EXPECT_EQ(Query("SELECT K FROM U WHERE N = 3"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(Exec("INSERT INTO U SELECT K, NAME, N FROM U"), "fail 30");
  EXPECT_EQ(All("U").size(), 3u);
}

TEST_F(WriteTest, ARolledBackTransactionTakesTheWritesBack) {
  MakeParts();
  OpenCatalog();
  ASSERT_EQ(Catalog->BeginTransaction(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Exec("UPDATE P SET N = 0"), "4");
  EXPECT_EQ(Exec("DELETE FROM P WHERE K = 1"), "1");
  EXPECT_EQ(Exec("INSERT INTO P VALUES (9, 'new', 9)"), "1");
  ASSERT_EQ(Catalog->EndTransaction(false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(All("P"),
            (std::vector<std::string>{"1|alpha|10", "2|beta|20", "4|NULL|40", "NULL|gamma|30"}));
  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  EXPECT_EQ(Exec("DELETE FROM P WHERE N < 25"), "2");
  ASSERT_EQ(Catalog->EndTransaction(true), 0) << Services->LastErrorMsg();
  EXPECT_EQ(All("P"), (std::vector<std::string>{"4|NULL|40", "NULL|gamma|30"}));
}

// The statement write-locks its target for the whole execution: a table another session
// holds locked makes it answer -47 with nothing executed.
TEST_F(WriteTest, ATableLockedElsewhereIsNotWritten) {
  MakeParts();
  Services->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  TQvlStatement& s = Statement("DELETE FROM P");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  Catalog->UnlockSweep(100000);
  TQvlServices other(2);
  other.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  other.SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  other.SetOSFileSystem(&OS);
  other.StationId = 8;
  other.LockingTimeout = 0;
  Services->LockingTimeout = 0;
  TQvlCatalog second(&other);
  second.StartUnlockThread = false;
  second.TickCount = [] { return 1000u; };
  second.Open();
  const TQvlRltnIdx held = second.TryOpenTable("P", "", 15, true, true);
  ASSERT_GT(held, 0) << other.LastErrorMsg();
  ASSERT_GE(second.GetRelation(held)->BeginWrite(true), 0) << other.LastErrorMsg();
  EXPECT_EQ(s.Execute(), -47);
  second.GetRelation(held)->EndWrite();
  second.UnlockSweep(100000);
  second.Close();
  EXPECT_EQ(s.Execute(), 4) << Services->LastErrorMsg();
  s.Unprepare();
}

} // namespace
