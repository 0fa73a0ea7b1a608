// Sub-query comparisons (IN, EXISTS, ANY, SOME, ALL; correlated or not, nested, with
// nulls) against a nested-loop oracle in three-valued logic, how often sub-queries are
// computed, and their failures.
#include "QvlSqlSubquery.h"
#include "SqlTestSupport.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

// Column order must follow TSubRow, as MakeTables emits each row as Id, N, S by position. Only ID
// is not nullable; the two names differ per table (X, S for A and Y, T for B), so unqualified
// columns other than ID are unambiguous in a sub-query.
std::vector<TColumnSpec> SubColumns(const char* number, const char* text) {
  return {{"ID", qctLongInt, 0, 0, "", ""},
          {number, qctLongInt, 0, qcoNullable, "", ""},
          {text, qctString, 5, qcoNullable, "", ""}};
}

// A row of either table: N goes to column X of A or Y of B, S to S of A or T of B. An empty
// optional stands for NULL.
struct TSubRow {
  int Id;
  std::optional<int> N;
  std::optional<std::string> S;
};

// The oracle's logic values. A WHERE keeps a row on ttTrue alone, so ttUnknown and ttFalse differ
// only until a NOT or OR has been applied.
enum TTruth { ttTrue, ttFalse, ttUnknown };

// Unknown stays unknown under NOT. This is why NOT IN over a list with a NULL gives no row instead
// of turning a missing match into a hit.
TTruth Not(TTruth t) {
  return t == ttUnknown ? t : t == ttTrue ? ttFalse : ttTrue;
}

// A null on either side decides the result before the operator is looked at, even for "=" with two
// nulls. An operator text outside the six listed would give ttFalse, not an error.
TTruth Compare(std::optional<int> x, std::optional<int> y, const std::string& op) {
  if (!x || !y) return ttUnknown;
  bool r = false;
  if (op == "=") r = *x == *y;
  if (op == "<>") r = *x != *y;
  if (op == "<") r = *x < *y;
  if (op == "<=") r = *x <= *y;
  if (op == ">") r = *x > *y;
  if (op == ">=") r = *x >= *y;
  return r ? ttTrue : ttFalse;
}

// x op ANY (values) and x op ALL (values) by the row-by-row definition.
TTruth Quantified(std::optional<int> x, const std::vector<std::optional<int>>& values,
                  const std::string& op, bool all) {
  // A deciding value wins over nulls wherever it stands, so an unknown is only remembered until
  // the loop ends. 1 = ANY (NULL, 1) is true, while 3 = ANY (NULL, 1) is unknown.
  bool unknown = false;
  for (std::optional<int> v : values) {
    const TTruth t = Compare(x, v, op);
    if (t == ttUnknown) unknown = true;
    if (!all && t == ttTrue) return ttTrue;
    if (all && t == ttFalse) return ttFalse;
  }
  if (unknown) return ttUnknown;
  // Reached with no values at all or with none that decided: ANY is false and ALL is true. Over an
  // empty list this holds even for a null x, since Compare is never called.
  return all ? ttTrue : ttFalse;
}

// SQL equality for the text columns: two nulls are unknown, where comparing the optionals directly
// would call them equal.
TTruth StringEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return ttUnknown;
  return *a == *b ? ttTrue : ttFalse;
}

using TSubRows = std::vector<TSubRow>;
using TWhere = std::function<TTruth(const TSubRow& a, const TSubRows& as, const TSubRows& bs)>;

// The N of the B rows that pass a filter on them (the sub-query's WHERE).
std::vector<std::optional<int>> Ns(const TSubRows& rows,
                                   const std::function<TTruth(const TSubRow&)>& where) {
  // Rows whose filter is false or unknown drop out, but a passing row with a null N stays in as a
  // null value, which Quantified needs to answer unknown.
  std::vector<std::optional<int>> out;
  for (const TSubRow& r : rows)
    if (where(r) == ttTrue) out.push_back(r.N);
  return out;
}

// Unlike Quantified this has only two outcomes: a row counts if its filter is true, whatever nulls
// it holds, and no rows means false.
bool Exists(const TSubRows& rows, const std::function<TTruth(const TSubRow&)>& where) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const TSubRow& r) { return where(r) == ttTrue; });
}

// Lifts a plain condition into TTruth. Folding unknown into false this way is harmless inside a
// row filter, as Ns and Exists drop both alike.
TTruth Truth(bool b) {
  return b ? ttTrue : ttFalse;
}

} // namespace

// Builds the A and B tables that the oracle rows describe, so that engine and oracle work on the
// same data.
class SubqueryTest : public SqlTest {
protected:
  void MakeTables(const std::string& a, const TSubRows& as, const std::string& b,
                  const TSubRows& bs, bool indexB) {
    // Turns oracle rows into table cells; an empty TCell stands for the NULL of an empty optional.
    auto rows = [](const TSubRows& in) {
      std::vector<TRow> out;
      for (const TSubRow& r : in)
        out.push_back({std::to_string(r.Id), r.N ? TCell(std::to_string(*r.N)) : TCell(),
                       r.S ? TCell(*r.S) : TCell()});
      return out;
    };
    MakeTable(a, SubColumns("X", "S"), rows(as));
    // Only B is indexed, on both the compared column Y and the correlated column T, so the same
    // queries can run with and without indexes on the sub-query's table.
    std::vector<std::pair<std::string, std::string>> indexes;
    if (indexB) indexes = {{"by", "Y"}, {"bt", "T"}};
    MakeTable(b, SubColumns("Y", "T"), rows(bs), indexes);
  }
};

TEST_F(SubqueryTest, ComparisonsMatchNestedLoopsInThreeValuedLogic) {
  // Each case pairs a WHERE text with an oracle that gets one A row plus all rows of both tables.
  // The texts must write tables as "FROM A " and "FROM B", since those strings are replaced by the
  // real names below.
  std::vector<std::pair<std::string, TWhere>> cases = {
      {"A.X IN (SELECT Y FROM B)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         return Quantified(a.N, Ns(bs, [](auto&) { return ttTrue; }), "=", false);
       }},
      {"A.X NOT IN (SELECT Y FROM B)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         // With X = 1 and Y values 2 and NULL, IN is unknown and so is its negation, so the row is
         // not expected.
         return Not(Quantified(a.N, Ns(bs, [](auto&) { return ttTrue; }), "=", false));
       }},
      {"A.X IN (SELECT Y FROM B WHERE B.T = A.S)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         // A null A.S makes every filter unknown and the list empty, so IN is then false rather
         // than unknown, even for a null X.
         return Quantified(a.N, Ns(bs, [&](const TSubRow& b) { return StringEqual(b.S, a.S); }),
                           "=", false);
       }},
      {"NOT A.X IN (SELECT Y FROM B WHERE B.T = A.S OR B.T IS NULL)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         // Testing b.S first keeps the dereference of *b.S valid, and lets a B row with a null T
         // pass even when A.S is null.
         return Not(Quantified(
             a.N, Ns(bs, [&](const TSubRow& b) { return Truth(!b.S || (a.S && *a.S == *b.S)); }),
             "=", false));
       }},
      {"EXISTS (SELECT * FROM B WHERE B.Y = A.X)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         return Truth(Exists(bs, [&](const TSubRow& b) { return Compare(b.N, a.N, "="); }));
       }},
      {"NOT EXISTS (SELECT ID FROM B WHERE B.Y = A.X AND B.T = A.S)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         return Truth(!Exists(bs, [&](const TSubRow& b) {
           return Truth(Compare(b.N, a.N, "=") == ttTrue && StringEqual(b.S, a.S) == ttTrue);
         }));
       }},
      {"EXISTS (SELECT * FROM B WHERE B.Y > 2)",
       [](const TSubRow&, const TSubRows&, const TSubRows& bs) {
         return Truth(Exists(bs, [](const TSubRow& b) { return Compare(b.N, 2, ">"); }));
       }},
      // Two levels: the innermost query reads the outermost one's row.
      {"EXISTS (SELECT * FROM B WHERE B.Y = A.X AND EXISTS (SELECT * FROM A A2 WHERE A2.ID = B.ID "
       "AND A2.S = A.S))",
       [](const TSubRow& a, const TSubRows& as, const TSubRows& bs) {
         // The inner filter uses b from the middle query and a from the outermost one; A is
         // scanned a second time as A2.
         return Truth(Exists(bs, [&](const TSubRow& b) {
           return Truth(Compare(b.N, a.N, "=") == ttTrue && Exists(as, [&](const TSubRow& a2) {
                          return Truth(a2.Id == b.Id && StringEqual(a2.S, a.S) == ttTrue);
                        }));
         }));
       }},
      // A sub-query with a sub-query of its own, neither correlated.
      {"A.X IN (SELECT Y FROM B WHERE B.ID IN (SELECT A2.X FROM A A2))",
       [](const TSubRow& a, const TSubRows& as, const TSubRows& bs) {
         // The X values keep their nulls: a B.ID without a match is then unknown instead of false,
         // and Ns drops that B row either way.
         std::vector<std::optional<int>> xs;
         for (const TSubRow& r : as)
           xs.push_back(r.N);
         return Quantified(
             a.N, Ns(bs, [&](const TSubRow& b) { return Quantified(b.Id, xs, "=", false); }), "=",
             false);
       }},
      {"A.X = 1 OR A.X >= SOME (SELECT Y FROM B WHERE B.T = A.S)",
       [](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
         // OR in three-valued logic: one true side suffices, otherwise one unknown side makes the
         // whole unknown. For a null X and an empty list that is unknown OR false, hence unknown.
         const TTruth left = Compare(a.N, 1, "=");
         if (left == ttTrue) return ttTrue;
         const TTruth right = Quantified(
             a.N, Ns(bs, [&](const TSubRow& b) { return StringEqual(b.S, a.S); }), ">=", false);
         if (right == ttTrue) return ttTrue;
         return left == ttUnknown || right == ttUnknown ? ttUnknown : ttFalse;
       }},
  };
  // Six operators times three two-way choices add 48 cases to the ten written out above.
  for (const std::string op : {"=", "<>", "<", "<=", ">", ">="})
    for (const bool all : {false, true})
      for (const bool correlated : {false, true})
        for (const bool negated : {false, true}) {
          std::string text = std::string(negated ? "NOT " : "") + "A.X " + op +
                             (all ? " ALL" : " ANY") + " (SELECT Y FROM B" +
                             (correlated ? " WHERE B.ID <> A.ID)" : ")");
          // The outer lambda captures by copy because it is stored in cases and runs after op,
          // all, correlated and negated have gone out of scope.
          cases.push_back(
              {text, [=](const TSubRow& a, const TSubRows&, const TSubRows& bs) {
                 const TTruth t = Quantified(
                     a.N,
                     Ns(bs, [&](const TSubRow& b) { return Truth(!correlated || b.Id != a.Id); }),
                     op, all);
                 return negated ? Not(t) : t;
               }});
        }

  // A fixed start value and plain remainders, instead of library distributions, give the same
  // tables on every run and platform. All rounds draw from this one generator, so an added or
  // removed draw changes every later table.
  std::mt19937 random(1214);
  const char* texts[] = {"a", "b", "c"};
  for (int seed = 1; seed <= 6; ++seed) {
    auto makeRows = [&](int maxCount) {
      TSubRows rows;
      const int count = int(random() % unsigned(maxCount + 1)); // empty tables too
      for (int i = 1; i <= count; ++i) {
        // N runs from 0 to 4 with 5 meaning NULL, and S is one of three texts with 3 meaning NULL.
        // The narrow ranges make matches, duplicates and nulls frequent in a handful of rows.
        const int n = int(random() % 6);
        const int s = int(random() % 4);
        rows.push_back({i, n == 5 ? std::nullopt : std::optional<int>(n),
                        s == 3 ? std::nullopt : std::optional<std::string>(texts[s])});
      }
      return rows;
    };
    // Round 1 forces B to be empty, so that ANY over nothing and ALL over nothing are covered
    // without relying on chance.
    const TSubRows as = makeRows(7), bs = makeRows(seed == 1 ? 0 : 6);
    const std::string ta = "A" + std::to_string(seed), tb = "B" + std::to_string(seed);
    // Rounds 2, 4 and 6 have the indexes on B, the others none; the expected rows come from the
    // same oracle.
    MakeTables(ta, as, tb, bs, seed % 2 == 0);
    for (const auto& [where, oracle] : cases) {
      std::string text = "SELECT A.ID FROM A A WHERE " + where;
      // The tables of this seed under the names the texts use.
      auto replace = [&](const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text. "FROM B1 B" itself contains "FROM B", so
        // restarting at the same place would never end.
        for (size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
          text.replace(at, from.size(), to);
      };
      // The trailing space limits the match to table A, and the alias after it stays: "FROM A A2"
      // becomes "FROM A1 A2".
      replace("FROM A ", "FROM " + ta + " ");
      replace("FROM B", "FROM " + tb + " B");
      std::vector<std::string> expected;
      for (const TSubRow& a : as)
        if (oracle(a, as, bs) == ttTrue) expected.push_back(std::to_string(a.Id));
      // Both sides are sorted because the query has no ORDER BY, so the row order is not part of
      // the comparison.
      EXPECT_EQ(Sorted(Query(text)), Sorted(expected)) << text;
    }
  }
}

TEST_F(SubqueryTest, SubQueriesAreComputedOncePerExecutionOrWhenAnOuterValueChanges) {
  MakeTables("A", {{1, 1, "a"}, {2, 1, "b"}, {3, 2, "a"}, {4, 2, "c"}, {5, 1, "a"}}, "B",
             {{1, 1, "x"}, {2, 2, "y"}, {3, 3, "z"}}, false);
  // Reaches the first sub-query of the statement's first command. The cast is unchecked, so this
  // is only for a prepared SELECT that has a sub-query.
  auto subCommand = [](TQvlStatement& s) {
    auto* query = static_cast<TQvlQuery*>(s.Commands().GetCommand(0));
    return query->SubQueries().GetSubCommand(0)->SqlQuery();
  };
  // Not correlated: once per execution, whatever the rows; a parameter may change between.
  TQvlStatement& plain = Statement("SELECT ID FROM A WHERE X IN (SELECT Y FROM B WHERE B.ID > :p)");
  ASSERT_EQ(plain.Prepare(), 0) << Services->LastErrorMsg();
  TQvlDataValue one;
  const TQvlDataType* type = TQvlDataType::GetDataType(qctLongInt, true, int16_t(6));
  type->SetInteger(one, 1);
  ASSERT_EQ(plain.SetParamValue("p", one, type), 0);
  EXPECT_EQ(plain.Execute(), 2); // X = 2
  EXPECT_EQ(subCommand(plain)->RecalcCount(), 1u);
  TQvlDataValue zero;
  type->SetInteger(zero, 0);
  // The parameter changes without a new Prepare. With p = 0 all of B passes, Y is 1, 2, 3 and all
  // five A rows match; with p = 1 only Y = 2 and 3 remained, matching rows 3 and 4.
  ASSERT_EQ(plain.SetParamValue("p", zero, type), 0);
  EXPECT_EQ(plain.Execute(), 5);
  // The count runs on across executions, so 2 means one more computation, not two in this run.
  EXPECT_EQ(subCommand(plain)->RecalcCount(), 2u);
  plain.Unprepare();

  // Correlated: again only when the outer value read changes from one row to the next
  // (X runs 1, 1, 2, 2, 1 in record order).
  TQvlStatement& correlated =
      Statement("SELECT ID FROM A WHERE EXISTS (SELECT * FROM B WHERE B.Y = A.X + 1)");
  ASSERT_EQ(correlated.Prepare(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(correlated.Execute(), 5);
  // Computed at rows 1, 3 and 5. Row 5 returns to X = 1 and still counts, so only the latest outer
  // value's result is reused.
  EXPECT_EQ(subCommand(correlated)->RecalcCount(), 3u);
  EXPECT_EQ(correlated.Execute(), 5);
  // Three more, not two: the second run starts with X = 1, the value the first run ended on, yet
  // computes again.
  EXPECT_EQ(subCommand(correlated)->RecalcCount(), 6u);
  correlated.Unprepare();
  // Unprepared, the statement prepares and runs again with its sub-query.
  ASSERT_EQ(correlated.Prepare(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(correlated.Execute(), 5);
}

TEST_F(SubqueryTest, FailuresGiveTheirCodes) {
  MakeTables("A", {{1, 1, "a"}}, "B", {{1, 1, "x"}}, false);
  // TOP with ORDER BY decides which rows an IN sub-query has: refused when the text is set.
  OpenCatalog();
  // Built directly so that the result of SetText itself can be checked; the catalog has to be open
  // before its pointer is passed.
  TQvlStatement top(Catalog.get());
  EXPECT_EQ(top.SetText("SELECT ID FROM A WHERE X IN (SELECT TOP 1 Y FROM B ORDER BY T)"), -59);
  EXPECT_EQ(Services->LastErrorCode(), 187);
  // The refused text leaves no command behind in the statement.
  EXPECT_EQ(top.Commands().CommandCount(), 0);
  // Without TOP the order is dropped.
  EXPECT_EQ(Query("SELECT ID FROM A WHERE X IN (SELECT Y FROM B ORDER BY T DESC)"),
            (std::vector<std::string>{"1"}));
  // A column no relation has, inside or outside: 50.
  EXPECT_EQ(Query("SELECT ID FROM A WHERE EXISTS (SELECT * FROM B WHERE B.Q = A.X)"),
            (std::vector<std::string>{"error 50"}));
  // Z has no table name, so it could belong to B or to the outer A; neither has it.
  EXPECT_EQ(Query("SELECT ID FROM A WHERE EXISTS (SELECT * FROM B WHERE B.Y = Z)"),
            (std::vector<std::string>{"error 50"}));
  // A sub-query over a table that does not exist: 37; a text compared with numbers: 44.
  EXPECT_EQ(Query("SELECT ID FROM A WHERE X IN (SELECT Y FROM NOSUCH)"),
            (std::vector<std::string>{"error 37"}));
  EXPECT_EQ(Query("SELECT ID FROM A WHERE S > ALL (SELECT Y FROM B)"),
            (std::vector<std::string>{"error 44"}));
  // Sub-queries nested beyond the catalog's relation slots: a clear error, nothing kept.
  std::string deep = "SELECT ID FROM A WHERE ";
  // Each level opens one more relation B inside the previous one, and the 130 closing brackets
  // below must match this count for the text to parse.
  for (int i = 0; i < 130; ++i)
    deep += "EXISTS (SELECT * FROM B WHERE ";
  deep += "B.Y = 1" + std::string(130, ')');
  EXPECT_EQ(Query(deep), (std::vector<std::string>{"error 94"}));
  // Nothing stays open after the failures.
  EXPECT_EQ(Query("SELECT ID FROM A WHERE X = ALL (SELECT Y FROM B)"),
            (std::vector<std::string>{"1"}));
}
