// Inner joins whose inner relation is read through an index range bounded by the join's
// own equality: the rows of such a range are taken without evaluating the join condition;
// every other join evaluates it. Both give the rows of a nested-loop oracle.
#include "QvlQueryPlan.h"
#include "QvlResultSet.h"
#include "SqlTestSupport.h"

#include <random>

namespace {

struct TKeyRow {
  std::optional<int> K; // NULL, a small key, or one beyond a 16-bit column
  std::string Name;
  int N;
};

std::vector<TColumnSpec> KeyColumns() {
  return {{"K", qctLongInt, 0, qcoNullable, "", ""},
          {"S", qctInt16, 0, qcoNullable, "", ""},
          {"NAME", qctString, 8, qcoNullable, "", ""},
          {"N", qctLongInt, 0, 0, "", ""}};
}

std::vector<TRow> TableRows(const std::vector<TKeyRow>& rows) {
  std::vector<TRow> out;
  for (const TKeyRow& r : rows) {
    const TCell k = r.K ? TCell(std::to_string(*r.K)) : TCell();
    const TCell s = r.K && *r.K < 30000 ? k : TCell();
    out.push_back({k, s, r.K ? TCell(r.Name) : TCell(), std::to_string(r.N)});
  }
  return out;
}

} // namespace

// Two tables of the same columns: A (30 rows) and B (40 rows) under the indexes the
// cases need (B1 K, B2 -K, B3 K,N, B4 S, B5 NAME, all of the same rows).
class JoinRangeTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::mt19937 random(20261214);
    auto make = [&](std::vector<TKeyRow>& rows, int base, int count) {
      for (int i = 0; i < count; ++i) {
        const int k = int(random() % 7);
        std::optional<int> key;
        if (k == 6)
          key = 40000; // outside the 16-bit column's range
        else if (k > 0)
          key = k;
        rows.push_back({key, std::string(1, char('a' + (key ? *key % 26 : 0))), base + i});
      }
    };
    make(A, 1, 30);
    make(B, 100, 40);
    MakeTable("A", KeyColumns(), TableRows(A));
    const std::vector<std::pair<std::string, std::string>> indexes = {
        {"B1", "K"}, {"B2", "-K"}, {"B3", "K,N"}, {"B4", "S"}, {"B5", "NAME"}};
    for (const auto& [table, spec] : indexes)
      MakeTable(table, KeyColumns(), TableRows(B), {{"x", spec}});
  }

  // Runs the statement: its rows sorted, and the plan of its result.
  std::vector<std::string> Run(const std::string& text, TQvlQueryExecutionPlan*& plan) {
    TQvlStatement& s = Statement(text);
    EXPECT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
    EXPECT_GE(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
    plan =
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->QueryExecutionPlan();
    return Sorted(Rows(s));
  }

  std::vector<TKeyRow> A, B;
};

TEST_F(JoinRangeTest, InnerJoinRangesOfTheJoinEqualitySkipOnlyTheConditionTheyImply) {
  const std::vector<TKeyRow>& a = A;
  const std::vector<TKeyRow>& b = B;
  // A.K = B.K (or, for "S", A.K = B.S; for "NAME", A.NAME = B.NAME) joined by loops.
  auto oracle = [&](bool bySmall, bool byName, int minOuterN) {
    std::vector<std::string> rows;
    for (const TKeyRow& x : a)
      for (const TKeyRow& y : b) {
        if (!x.K || !y.K || x.N < minOuterN) continue;
        const bool on = byName    ? x.Name == y.Name
                        : bySmall ? *y.K < 30000 && *x.K == *y.K
                                  : *x.K == *y.K;
        if (on) rows.push_back(std::to_string(x.N) + "|" + std::to_string(y.N));
      }
    return Sorted(rows);
  };
  struct TCase {
    std::string Text;
    bool Implied;
    bool BySmall = false, ByName = false;
    int MinOuterN = 0;
  };
  const std::vector<TCase> cases = {
      {"SELECT A.N, B.N FROM A INNER JOIN B1 B ON A.K = B.K", true},
      {"SELECT A.N, B.N FROM A INNER JOIN B1 B ON B.K = A.K", true},
      {"SELECT A.N, B.N FROM A INNER JOIN B1 B ON A.K = B.K WHERE A.N >= 12", true, false, false,
       12},
      // Fall-backs: the condition decides every row.
      {"SELECT A.N, B.N FROM A LEFT OUTER JOIN B1 B ON A.K = B.K WHERE B.N IS NOT NULL", false},
      {"SELECT A.N, B.N FROM A INNER JOIN B1 B ON A.K = B.K AND B.N > 0", false},
      {"SELECT A.N, B.N FROM A INNER JOIN B2 B ON A.K = B.K", false},
      {"SELECT A.N, B.N FROM A INNER JOIN B3 B ON A.K = B.K", false},
      // Whole numbers of two sizes key exactly: a value the small column cannot hold
      // finds no row.
      {"SELECT A.N, B.N FROM A INNER JOIN B4 B ON A.K = B.S", true, true},
      {"SELECT A.N, B.N FROM A INNER JOIN B5 B ON A.NAME = B.NAME", false, false, true},
  };
  for (const TCase& c : cases) {
    TQvlQueryExecutionPlan* plan = nullptr;
    const std::vector<std::string> rows = Run(c.Text, plan);
    EXPECT_EQ(rows, oracle(c.BySmall, c.ByName, c.MinOuterN)) << c.Text;
    const int64_t implied = plan->ImpliedJoinRows();
    // Every result row comes through the fast path, and so may joined rows that the WHERE
    // then rejects (the outer table is scanned whole when it is read once); an outer NULL
    // still runs the condition.
    if (c.Implied) {
      EXPECT_GE(implied, int64_t(rows.size())) << c.Text;
      EXPECT_LE(implied, int64_t(oracle(c.BySmall, c.ByName, 0).size())) << c.Text;
    } else
      EXPECT_EQ(implied, 0) << c.Text;
  }
}

// A query's WHERE predicates over the relations before the last one hold for every
// combination of their rows once they held for the first: they are evaluated once per
// row. Predicates over the last relation, NULLs (unknown), OR lists and functions are
// evaluated on every combination; the rows are those of the whole condition every time.
TEST_F(JoinRangeTest, WherePredicatesOverOuterRowsAreEvaluatedOncePerRow) {
  using TWhere = std::function<bool(const TKeyRow&, const TKeyRow&)>;
  struct TCase {
    std::string Where;
    TWhere Holds;
    bool Kept;
  };
  const std::vector<TCase> cases = {
      {"A.N >= 12", [](auto& x, auto&) { return x.N >= 12; }, true},
      {"A.N >= 12 AND B.N < 130", [](auto& x, auto& y) { return x.N >= 12 && y.N < 130; }, true},
      {"B.N < 130 AND A.S > 2",
       [](auto& x, auto& y) { return y.N < 130 && x.K && *x.K < 30000 && *x.K > 2; }, true},
      {"A.NAME <> 'c' AND A.N + 1 > 5 AND B.N - 100 < A.N",
       [](auto& x, auto& y) { return x.K && x.Name != "c" && x.N + 1 > 5 && y.N - 100 < x.N; },
       true},
      {"A.N > 20 OR B.N < 105", [](auto& x, auto& y) { return x.N > 20 || y.N < 105; }, false},
      {"ABS(A.N) >= 12", [](auto& x, auto&) { return x.N >= 12; }, false},
  };
  for (const TCase& c : cases)
    for (const std::string& from :
         {std::string("A, B1 B"), std::string("A INNER JOIN B1 B ON A.K = B.K")}) {
      const bool inner = from.find("INNER") != std::string::npos;
      const std::string text = "SELECT A.N, B.N FROM " + from + " WHERE " + c.Where;
      std::vector<std::string> expected;
      for (const TKeyRow& x : A)
        for (const TKeyRow& y : B)
          if ((!inner || (x.K && y.K && *x.K == *y.K)) && c.Holds(x, y))
            expected.push_back(std::to_string(x.N) + "|" + std::to_string(y.N));
      TQvlQueryExecutionPlan* plan = nullptr;
      EXPECT_EQ(Run(text, plan), Sorted(expected)) << text;
      if (c.Kept)
        EXPECT_GT(plan->KeptConjunctHits(), 0) << text;
      else
        EXPECT_EQ(plan->KeptConjunctHits(), 0) << text;
    }
}
