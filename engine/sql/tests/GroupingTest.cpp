// Aggregates, GROUP BY and HAVING, DISTINCT and TOP, and UNION, EXCEPT and INTERSECT,
// against results worked out by hand.
#include "SqlTestSupport.h"

#include "QvlIndexKeys.h"
#include "QvlSqlGrouping.h"

#include <gtest/gtest.h>

namespace {

using TRows = std::vector<std::string>;

TColumnSpec Col(const char* name, int16_t type, int16_t size = 0, uint32_t options = 0) {
  return {name, type, size, options, "", ""};
}

class GroupingTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    // A: whole numbers with NULLs, F: amounts of two decimals, N: names, G: a group code.
    MakeTable("T",
              {Col("ID", qctLongInt), Col("G", qctString, 5), Col("A", qctLongInt, 0, 32),
               Col("F", qctFloat, 2, 32), Col("N", qctString, 10, 32)},
              {{"1", "x", "1", "0.1", "b"},
               {"2", "y", "2", "0.2", "a"},
               {"3", "x", std::nullopt, "0.1", std::nullopt},
               {"4", "z", "3", std::nullopt, "c"},
               {"5", "y", "3", "0.2", "a"},
               {"6", "x", "3", "0.1", "d"}});
    MakeTable("E", {Col("A", qctLongInt, 0, 32), Col("G", qctString, 5)}, {});
  }

  // Prepared once, executed `times` times: the rows of the last execution in the reading
  // order, or "error CODE".
  TRows Exec(const std::string& text, int times = 1) {
    TQvlStatement& s = Statement(text);
    if (s.Prepare() < 0) return {"error " + std::to_string(Services->LastErrorCode())};
    TRows rows;
    for (int i = 0; i < times; ++i) {
      const int32_t executed = s.Execute();
      if (executed < 0) {
        s.Unprepare();
        return {"error " + std::to_string(Services->LastErrorCode())};
      }
      TRows now = Rows(s);
      EXPECT_EQ(int32_t(now.size()), executed) << text;
      if (i > 0) {
        EXPECT_EQ(now, rows) << text << ": execution " << i + 1;
      }
      rows = now;
    }
    s.Unprepare();
    return rows;
  }
};

TEST_F(GroupingTest, AggregatesSkipNullsAndSumDecimalsExactly) {
  EXPECT_EQ(
      Exec("SELECT COUNT(*), COUNT(A), SUM(A), AVG(A), MIN(A), MAX(A), MIN(N), MAX(N) FROM T"),
      TRows{"6|5|12|2.4|1|3|a|d"});
  // 0.1 + 0.1 + 0.1 + 0.2 + 0.2 as floats is 0.7000000000000001; the column has two
  // decimals, so the sum is exact.
  EXPECT_EQ(Exec("SELECT SUM(F), AVG(F), COUNT(F) FROM T"), TRows{"0.7|0.14|5"});
  EXPECT_EQ(Exec("SELECT COUNT(DISTINCT A), SUM(DISTINCT A), COUNT(DISTINCT G) FROM T"),
            TRows{"3|6|3"});
  // Aggregates inside expressions, and an expression inside an aggregate.
  EXPECT_EQ(Exec("SELECT MAX(A) - MIN(A), SUM(A * 2) FROM T WHERE ID > 1"), TRows{"1|22"});
}

TEST_F(GroupingTest, AGroupThatCannotBeComputedStopsTheQuery) {
  MakeTable("B", {Col("G", qctString, 5), Col("V", qctInt64)},
            {{"a", "1"}, {"b", "9000000000000000000"}, {"b", "9000000000000000000"}});
  EXPECT_EQ(Exec("SELECT G, SUM(V) FROM B GROUP BY G"), TRows{"error 81"});
  EXPECT_EQ(Exec("SELECT G, MAX(V) FROM B GROUP BY G"), (TRows{"a|1", "b|9000000000000000000"}));
}

TEST_F(GroupingTest, EmptyInputGivesOneRowWithoutGroupByAndNoneWithIt) {
  EXPECT_EQ(Exec("SELECT COUNT(*), COUNT(A), SUM(A), AVG(A), MAX(A) FROM E"),
            TRows{"0|0|NULL|NULL|NULL"});
  EXPECT_EQ(Exec("SELECT G, COUNT(*) FROM E GROUP BY G"), TRows{});
  EXPECT_EQ(Exec("SELECT COUNT(*) FROM T WHERE ID > 100"), TRows{"0"});
}

TEST_F(GroupingTest, GroupsHavingAndOrder) {
  // Rows of group x are not adjacent (1, 3, 6).
  EXPECT_EQ(Exec("SELECT G, COUNT(*), COUNT(A), SUM(A), MAX(N) FROM T GROUP BY G"),
            (TRows{"x|3|2|4|d", "y|2|2|5|a", "z|1|1|3|c"}));
  EXPECT_EQ(Exec("SELECT G, SUM(A) AS S FROM T GROUP BY G HAVING COUNT(*) > 1"),
            (TRows{"x|4", "y|5"}));
  EXPECT_EQ(Exec("SELECT G, SUM(A) AS S FROM T GROUP BY G ORDER BY S DESC"),
            (TRows{"y|5", "x|4", "z|3"}));
  EXPECT_EQ(Exec("SELECT A, COUNT(*) FROM T GROUP BY A"), (TRows{"NULL|1", "1|1", "2|1", "3|3"}));
  EXPECT_EQ(Exec("SELECT A * 2 AS D, COUNT(*) FROM T GROUP BY A * 2"),
            (TRows{"NULL|1", "2|1", "4|1", "6|3"}));
  // Groups are written in key order, so equal ORDER BY keys keep the key order.
  EXPECT_EQ(Exec("SELECT G, A, COUNT(*) AS C FROM T GROUP BY G, A ORDER BY C DESC, G"),
            (TRows{"x|NULL|1", "x|1|1", "x|3|1", "y|2|1", "y|3|1", "z|3|1"}));
}

TEST_F(GroupingTest, HashedAndSortedGroupingAgree) {
  const std::string text = "SELECT G, A, COUNT(*), SUM(F), MIN(N) FROM T GROUP BY G, A";
  const TRows hashed = Exec(text);
  const size_t saved = TQvlSqlGrouping::MaxHashGroups;
  TQvlSqlGrouping::MaxHashGroups = 1;
  const TRows sorted = Exec(text);
  TQvlSqlGrouping::MaxHashGroups = saved;
  EXPECT_EQ(hashed.size(), 6u);
  EXPECT_EQ(hashed, sorted);
}

TEST_F(GroupingTest, ElementsOutsideGroupByAreRefused) {
  for (const char* text : {"SELECT G, COUNT(*) FROM T", "SELECT G, N, COUNT(*) FROM T GROUP BY G",
                           "SELECT G FROM T GROUP BY N"}) {
    EXPECT_EQ(Exec(text), TRows{"error 172"}) << text;
    EXPECT_NE(Services->LastErrorMsg().find("The GROUP BY clause must list all aggregated SELECT "
                                            "elements but no non-aggregated SELECT element."),
              std::string::npos)
        << Services->LastErrorMsg();
  }
  EXPECT_EQ(Exec("SELECT SUM(N) FROM T"), TRows{"error 44"});
}

TEST_F(GroupingTest, TopGoesWithDistinctAndWithOrderedGroups) {
  EXPECT_EQ(Exec("SELECT DISTINCT G FROM T", 2), (TRows{"x", "y", "z"}));
  EXPECT_EQ(Exec("SELECT DISTINCT G FROM T ORDER BY G DESC", 2), (TRows{"z", "y", "x"}));
  EXPECT_EQ(Exec("SELECT TOP 2 DISTINCT G FROM T ORDER BY G DESC", 2), (TRows{"z", "y"}));
  EXPECT_EQ(Exec("SELECT TOP 2 DISTINCT G FROM T", 2).size(), 2u);
  EXPECT_EQ(Exec("SELECT TOP 2 G, COUNT(*) FROM T GROUP BY G", 2), (TRows{"x|3", "y|2"}));
  // TOP with ORDER BY: the first rows in ORDER BY order, through "sys_Restricted", the
  // same at every execution.
  TQvlStatement& s = Statement("SELECT TOP 2 G, SUM(A) AS S FROM T GROUP BY G ORDER BY S");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(s.Execute(), 2) << Services->LastErrorMsg();
    TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
    EXPECT_EQ(result->GetIndexNo("sys_Restricted"), s.ResultIndexNo());
    EXPECT_EQ(Rows(s), (TRows{"z|3", "x|4"}));
    EXPECT_EQ(Rows(s).size(), 2u);
  }
  s.Unprepare();
}

TEST_F(GroupingTest, StatisticsShapeReadWithAFilterTwice) {
  MakeTable("Partner", {Col("NEV", qctString, 20), Col("TIP", qctString, 10)},
            {{"Alfa", "vevo"},
             {"Beta", ""},
             {"Gamma", "szallito"},
             {"Delta", "vevo"},
             {"Epszilon", ""},
             {"Zeta", "alvallalk"}});
  TQvlStatement& s = Statement("SELECT TIP, COUNT(TIP) AS CTIP FROM Partner GROUP BY TIP");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(s.Execute(), 4) << Services->LastErrorMsg();
    TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetFieldName(2), "CTIP");
    auto filter = Services->CreateCondition(tesQuorvelSQL, "TIP <> '' and CTIP > 0");
    filter->Prepare(RltnIdxSetOf(s.ResultRltnIdx()), s.ResultRltnIdx(), 0);
    TRows selected;
    std::vector<uint8_t> rec(size_t(result->RecordSize()));
    for (int32_t r = result->GetFirstRecordNo(); r >= 1; r = result->GetNextRecordNo(r)) {
      ASSERT_EQ(result->ReadRecord(r, rec.data()), 0);
      if (filter->Evaluate(s.ResultRltnIdx(), rec.data()))
        selected.push_back(Line(*result, rec.data()));
    }
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (TRows{"alvallalk|1", "szallito|1", "vevo|2"})) << "execution " << i + 1;
  }
  s.Unprepare();
}

class SetOperationTest : public GroupingTest {
protected:
  void SetUp() override {
    GroupingTest::SetUp();
    MakeTable("L", {Col("A", qctLongInt), Col("B", qctString, 10)},
              {{"1", "a"}, {"1", "a"}, {"2", "b"}, {"3", "c"}, {"3", "c"}});
    MakeTable("R", {Col("B", qctString, 20), Col("A", qctLongInt)},
              {{"b", "2"}, {"c", "3"}, {"d", "4"}, {"d", "4"}});
  }
  TRows Sorted(const std::string& text) {
    TRows rows = Exec(text);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(SetOperationTest, CombinesRowsAsWorkedOutByHand) {
  EXPECT_EQ(Sorted("SELECT A, B FROM L UNION SELECT A, B FROM R"),
            (TRows{"1|a", "2|b", "3|c", "4|d"}));
  EXPECT_EQ(Sorted("SELECT A, B FROM L UNION ALL SELECT A, B FROM R"),
            (TRows{"1|a", "1|a", "2|b", "2|b", "3|c", "3|c", "3|c", "4|d", "4|d"}));
  EXPECT_EQ(Sorted("SELECT A, B FROM L EXCEPT SELECT A, B FROM R"), (TRows{"1|a"}));
  // With ALL every left row counts: both copies of (1, a) stay.
  EXPECT_EQ(Sorted("SELECT A, B FROM L EXCEPT ALL SELECT A, B FROM R"), (TRows{"1|a", "1|a"}));
  EXPECT_EQ(Sorted("SELECT A, B FROM L INTERSECT SELECT A, B FROM R"), (TRows{"2|b", "3|c"}));
  EXPECT_EQ(Sorted("SELECT A, B FROM L INTERSECT ALL SELECT A, B FROM R"),
            (TRows{"2|b", "3|c", "3|c"}));
  EXPECT_EQ(Sorted("SELECT A, B FROM L EXCEPT SELECT A, B FROM L"), TRows{});
  // From the left: (L UNION R) EXCEPT (rows of A = 3).
  EXPECT_EQ(Sorted("SELECT A FROM L UNION SELECT A FROM R EXCEPT SELECT A FROM L WHERE A = 3"),
            (TRows{"1", "2", "4"}));
  EXPECT_EQ(Exec("SELECT A, B FROM L UNION SELECT A, B FROM R ORDER BY A DESC", 2),
            (TRows{"4|d", "3|c", "2|b", "1|a"}));
}

TEST_F(SetOperationTest, GroupsOverAnOuterJoinSeeTheMissingSideAsNull) {
  EXPECT_EQ(Exec("SELECT R.B, COUNT(*), SUM(R.A) FROM L LEFT JOIN R ON L.A = R.A GROUP BY R.B"),
            (TRows{"NULL|2|NULL", "b|1|2", "c|2|6"}));
}

TEST_F(SetOperationTest, CorrespondingMatchesByNameAndColumnsMerge) {
  TQvlStatement& s = Statement("TABLE L UNION CORRESPONDING BY (B, A) TABLE R");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(s.Execute(), 4) << Services->LastErrorMsg();
  TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
  EXPECT_EQ(result->GetFieldName(1), "B");
  EXPECT_EQ(result->GetFieldName(2), "A");
  // String(10) with String(20) gives String(20).
  EXPECT_EQ(static_cast<const TQvlStringType*>(result->GetColumnDef(1)->DataType)->MaxLength(), 20);
  TRows rows = Rows(s);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{"a|1", "b|2", "c|3", "d|4"}));
  s.Unprepare();
  EXPECT_EQ(Sorted("TABLE L UNION CORRESPONDING TABLE R"), (TRows{"1|a", "2|b", "3|c", "4|d"}));

  EXPECT_EQ(Exec("SELECT A FROM L UNION SELECT A, B FROM R"), TRows{"error 57"});
  EXPECT_EQ(Exec("TABLE L UNION CORRESPONDING BY (Q) TABLE R"), TRows{"error 50"});
  EXPECT_EQ(Exec("TABLE L UNION TABLE R"), TRows{"error 44"});
}

} // namespace
