// UPDATE and DELETE with sub-queries: SET values from queries that read the updated row,
// and IN, EXISTS, ANY and ALL (correlated or not) in WHERE. Every result is worked out by
// hand over two small tables with NULLs.
#include "SqlTestSupport.h"

namespace {

class WriteSubqueryTest : public SqlTest {
protected:
  // T (ID, K, X) and U (K, B):
  //   T: 1|1|0  2|2|0  3|3|0  4|NULL|0  5|1|0
  //   U: 1|10  1|30  2|20  NULL|40  3|NULL
  // Each case gets a T of its own (named by the case), so the cases do not see each other.
  void MakeT(const std::string& name) {
    MakeTable(name,
              {{"ID", qctLongInt, 0, 0, "", ""},
               {"K", qctLongInt, 0, qcoNullable, "", ""},
               {"X", qctLongInt, 0, qcoNullable, "", ""}},
              {{"1", "1", "0"},
               {"2", "2", "0"},
               {"3", "3", "0"},
               {"4", std::nullopt, "0"},
               {"5", "1", "0"}},
              {{"BYK", "{K}"}});
  }
  void MakeU() {
    MakeTable("U",
              {{"K", qctLongInt, 0, qcoNullable, "", ""},
               {"B", qctLongInt, 0, qcoNullable, "", ""}},
              {{"1", "10"}, {"1", "30"}, {"2", "20"}, {std::nullopt, "40"}, {"3", std::nullopt}});
  }
  std::vector<std::string> All(const std::string& table) {
    return Sorted(Query("SELECT * FROM " + table));
  }

  struct TCase {
    std::string Text; // "{T}" stands for the case's table
    std::string Result;
    std::vector<std::string> Rows; // T afterwards, sorted
  };

  void RunCases(const std::vector<TCase>& cases) {
    MakeU();
    int n = 0;
    for (const TCase& c : cases) {
      const std::string name = "T" + std::to_string(++n);
      MakeT(name);
      std::string text = c.Text;
      for (size_t at; (at = text.find("{T}")) != std::string::npos;)
        text.replace(at, 3, name);
      EXPECT_EQ(Exec(text), c.Result) << text;
      EXPECT_EQ(All(name), c.Rows) << text;
      // The index agrees with the records.
      EXPECT_EQ(Sorted(Query("SELECT ID FROM " + name + " WHERE K = 1")),
                Sorted(Query("SELECT ID FROM " + name + " WHERE K + 0 = 1")))
          << text;
    }
  }
};

TEST_F(WriteSubqueryTest, UpdateSetValuesReadTheUpdatedRow) {
  RunCases({
      // MAX over the row's own key: NULL where U has only a NULL B (3) or no row (4).
      {"UPDATE {T} SET X = (SELECT MAX(B) FROM U WHERE U.K = {T}.K)",
       "5",
       {"1|1|30", "2|2|20", "3|3|NULL", "4|NULL|NULL", "5|1|30"}},
      // Without a row the value is NULL, also right after a row that had one (2, then 3).
      {"UPDATE {T} SET X = (SELECT B FROM U WHERE U.K = {T}.K AND U.B < 25)",
       "5",
       {"1|1|10", "2|2|20", "3|3|NULL", "4|NULL|NULL", "5|1|10"}},
      // An unqualified name that the sub-query's table lacks is the updated row's.
      {"UPDATE {T} SET X = (SELECT COUNT(*) FROM U WHERE B > ID * 10)",
       "5",
       {"1|1|3", "2|2|2", "3|3|1", "4|NULL|0", "5|1|0"}},
      // Correlated in SET and WHERE at once, with an expression beside it.
      {"UPDATE {T} SET X = (SELECT SUM(B) FROM U WHERE U.K = {T}.K), K = K + 100 WHERE EXISTS "
       "(SELECT * FROM U WHERE U.K = {T}.K AND U.B > 15)",
       "3",
       {"1|101|40", "2|102|20", "3|3|0", "4|NULL|0", "5|101|40"}},
      // A sub-query over the updated table itself reads it before the first change.
      {"UPDATE {T} SET X = (SELECT MAX(ID) FROM {T}) WHERE K = 1",
       "2",
       {"1|1|5", "2|2|0", "3|3|0", "4|NULL|0", "5|1|5"}},
  });
}

TEST_F(WriteSubqueryTest, UpdateWhereFiltersThroughSubQueries) {
  RunCases({
      // IN over {1, 2, NULL}: 3 IN is unknown, a NULL key too.
      {"UPDATE {T} SET X = ID WHERE K IN (SELECT K FROM U WHERE B > 15)",
       "3",
       {"1|1|1", "2|2|2", "3|3|0", "4|NULL|0", "5|1|5"}},
      {"UPDATE {T} SET X = ID WHERE K NOT IN (SELECT K FROM U WHERE B > 15)",
       "0",
       {"1|1|0", "2|2|0", "3|3|0", "4|NULL|0", "5|1|0"}},
      {"UPDATE {T} SET X = ID WHERE NOT EXISTS (SELECT * FROM U WHERE U.K = {T}.K)",
       "1",
       {"1|1|0", "2|2|0", "3|3|0", "4|NULL|4", "5|1|0"}},
      // ALL: {10, 30} false, {20} true, {NULL} unknown, the empty set true.
      {"UPDATE {T} SET X = ID WHERE 25 > ALL (SELECT B FROM U WHERE U.K = {T}.K)",
       "2",
       {"1|1|0", "2|2|2", "3|3|0", "4|NULL|4", "5|1|0"}},
      {"UPDATE {T} SET X = ID WHERE K = ANY (SELECT K FROM U WHERE B IS NULL)",
       "1",
       {"1|1|0", "2|2|0", "3|3|3", "4|NULL|0", "5|1|0"}},
      {"UPDATE {T} SET X = ID WHERE 15 < SOME (SELECT B FROM U WHERE U.K = {T}.K)",
       "3",
       {"1|1|1", "2|2|2", "3|3|0", "4|NULL|0", "5|1|5"}},
      // The records are collected before the first change: both records of key 1 have a
      // partner when the condition is read, though the first one's key has moved on.
      {"UPDATE {T} SET K = K + 10 WHERE EXISTS (SELECT * FROM {T} t2 WHERE t2.K = {T}.K AND "
       "t2.ID <> {T}.ID)",
       "2",
       {"1|11|0", "2|2|0", "3|3|0", "4|NULL|0", "5|11|0"}},
      // Two levels: the innermost query reads the updated row.
      {"UPDATE {T} SET X = ID WHERE K IN (SELECT K FROM U WHERE EXISTS (SELECT * FROM {T} t3 "
       "WHERE t3.ID * 10 = U.B AND t3.K = {T}.K))",
       "3",
       {"1|1|1", "2|2|2", "3|3|0", "4|NULL|0", "5|1|5"}},
  });
}

TEST_F(WriteSubqueryTest, DeleteWhereFiltersThroughSubQueries) {
  RunCases({
      {"DELETE FROM {T} WHERE K IN (SELECT K FROM U WHERE B > 15)", "3", {"3|3|0", "4|NULL|0"}},
      {"DELETE FROM {T} WHERE NOT EXISTS (SELECT * FROM U WHERE U.K = {T}.K)",
       "1",
       {"1|1|0", "2|2|0", "3|3|0", "5|1|0"}},
      // Duplicates of a key go but the first: the selection is complete before deleting.
      {"DELETE FROM {T} WHERE EXISTS (SELECT * FROM {T} t2 WHERE t2.K = {T}.K AND t2.ID < "
       "{T}.ID)",
       "1",
       {"1|1|0", "2|2|0", "3|3|0", "4|NULL|0"}},
      {"DELETE FROM {T} WHERE K >= ALL (SELECT K FROM U WHERE K IS NOT NULL)",
       "1",
       {"1|1|0", "2|2|0", "4|NULL|0", "5|1|0"}},
      // Over a grouped query's rows {3, 2, 4, NULL}: 1 and 2 are unknown, not true.
      {"DELETE FROM {T} WHERE ID > ANY (SELECT MAX(B) / 10, K FROM U GROUP BY K)",
       "3",
       {"1|1|0", "2|2|0"}},
  });
}

TEST_F(WriteSubqueryTest, FailuresAndRepeatedPreparation) {
  const std::vector<std::string> unchanged = {"1|1|0", "2|2|0", "3|3|0", "4|NULL|0", "5|1|0"};
  RunCases({
      {"UPDATE {T} SET X = 1 WHERE K IN (SELECT NOPE FROM U)", "error 50", unchanged},
      {"UPDATE {T} SET X = (SELECT B FROM U WHERE U.K = {T}.NOPE)", "error 50", unchanged},
      {"DELETE FROM {T} WHERE EXISTS (SELECT * FROM NOPE)", "error 37", unchanged},
      // A sub-query failing at the second record: the first stays updated and is counted.
      {"UPDATE {T} SET X = (SELECT B FROM U WHERE U.K = {T}.K AND U.B / ({T}.ID - 2) > 0)",
       "fail 178 after 1",
       {"1|1|NULL", "2|2|0", "3|3|0", "4|NULL|0", "5|1|0"}},
  });
}

TEST_F(WriteSubqueryTest, AStatementRunsAgainAndIsPreparedAgain) {
  MakeU();
  MakeT("T");
  TQvlStatement& s = Statement("UPDATE T SET X = (SELECT COUNT(*) FROM U WHERE U.K = T.K) "
                               "WHERE K IN (SELECT K FROM U WHERE B >= :b)");
  for (const char* b : {"20", "30"}) {
    ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    ASSERT_EQ(s.SetParamValue("b", b, 2), 0);
    EXPECT_EQ(s.Execute(), std::string(b) == "20" ? 3 : 2) << Services->LastErrorMsg();
    ASSERT_EQ(s.SetParamValue("b", "25", 2), 0);
    EXPECT_EQ(s.Execute(), 2) << Services->LastErrorMsg();
    s.Unprepare();
  }
  // The keys of B >= 20 are {1, 2, NULL}, of B >= 25 and B >= 30 {1, NULL}.
  EXPECT_EQ(All("T"), (std::vector<std::string>{"1|1|2", "2|2|1", "3|3|0", "4|NULL|0", "5|1|2"}));
}

} // namespace
