// Joins of two to six tables, chains and stars of equalities, with filters of every kind
// (IN and NOT IN lists, OR chains, functions, BETWEEN, LIKE, plain comparisons) on each
// table and the FROM list in random order: the rows agree with a nested-loop oracle and
// with SQLite. The plan may order the tables as it likes, choose index ranges, skip
// combinations after a failed condition and keep conditions that held for outer rows;
// none of that may change the answer. Long chains come out the same in every FROM order
// and are read along their equalities, not as cross products.
#include "KillHarness.h"
#include "QvlQueryPlan.h"
#include "QvlResultSet.h"
#include "SqlTestSupport.h"

#include "SqliteTestSupport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

namespace {

// One row of a table T1..T6: K and E nullable keys the joins and filters read, N the
// row's own number (unique over all tables), S a short text.
struct TOracleRow {
  std::optional<int> K, E;
  int N;
  std::string S;
};
using TTable = std::vector<TOracleRow>;
// One combination: a row of each table of the query, by table number.
using TCombination = std::array<const TOracleRow*, 7>;

constexpr std::array<const char*, 6> JoinTexts = {"ab", "ba", "b", "aab", "bb", "a"};

std::optional<int> ColumnOf(const TOracleRow& row, char column) {
  switch (column) {
  case 'K':
    return row.K;
  case 'E':
    return row.E;
  default:
    return row.N;
  }
}

// A predicate as text for both engines and as its truth on a combination (unknown counts
// as not true: every predicate stands alone in the WHERE's AND list).
struct TPredicate {
  std::string Text;
  std::function<bool(const TCombination&)> Holds;
};

std::string ColumnText(int table, char column) {
  return "T" + std::to_string(table) + "." + column;
}

class TQueryMaker {
public:
  TQueryMaker(uint32_t seed, const std::array<TTable, 7>& tables)
      : FRandom(seed), FTables(tables) {}

  int Pick(int n) { return int(FRandom() % uint32_t(n)); }

  // A value the column may hold: a key from 0 to 4, or one of the table's numbers.
  int ValueFor(int table, char column) {
    if (column != 'N') return Pick(5);
    const TTable& rows = FTables[size_t(table)];
    return rows.empty() ? 0 : rows[size_t(Pick(int(rows.size())))].N;
  }

  TPredicate Join(int a, char x, int b, char y) {
    return {ColumnText(a, x) + " = " + ColumnText(b, y), [=](const TCombination& c) {
              const auto l = ColumnOf(*c[size_t(a)], x), r = ColumnOf(*c[size_t(b)], y);
              return l && r && *l == *r;
            }};
  }

  TPredicate Filter(int t) {
    const char column = "KEN"[Pick(3)];
    const std::string name = ColumnText(t, column);
    auto value = [t, column](const TCombination& c) { return ColumnOf(*c[size_t(t)], column); };
    switch (Pick(9)) {
    case 0: {
      std::vector<int> list{ValueFor(t, column), ValueFor(t, column)};
      if (Pick(2)) list.push_back(ValueFor(t, column));
      return {name + " IN (" + ListText(list) + ")", [=](const TCombination& c) {
                const auto v = value(c);
                return v && std::find(list.begin(), list.end(), *v) != list.end();
              }};
    }
    case 1: {
      const std::vector<int> list{ValueFor(t, column), ValueFor(t, column)};
      return {name + " NOT IN (" + ListText(list) + ")", [=](const TCombination& c) {
                const auto v = value(c);
                return v && std::find(list.begin(), list.end(), *v) == list.end();
              }};
    }
    case 2: {
      const int a = ValueFor(t, column), b = ValueFor(t, column);
      return {"(" + name + " = " + std::to_string(a) + " OR " + name + " = " + std::to_string(b) +
                  ")",
              [=](const TCombination& c) {
                const auto v = value(c);
                return v && (*v == a || *v == b);
              }};
    }
    case 3: {
      const int a = ValueFor(t, column);
      return {"ABS(" + name + ") = " + std::to_string(a), [=](const TCombination& c) {
                const auto v = value(c);
                return v && std::abs(*v) == a;
              }};
    }
    case 4: {
      int a = ValueFor(t, column), b = ValueFor(t, column);
      if (a > b) std::swap(a, b);
      return {name + " BETWEEN " + std::to_string(a) + " AND " + std::to_string(b),
              [=](const TCombination& c) {
                const auto v = value(c);
                return v && *v >= a && *v <= b;
              }};
    }
    case 5: {
      static const std::array<std::pair<const char*, int>, 3> patterns = {
          {{"a%", 0}, {"%b", 1}, {"_a%", 2}}};
      const auto [pattern, kind] = patterns[size_t(Pick(3))];
      return {"T" + std::to_string(t) + ".S LIKE '" + pattern + "'",
              [t, kind](const TCombination& c) {
                const std::string& s = c[size_t(t)]->S;
                if (kind == 0) return !s.empty() && s.front() == 'a';
                if (kind == 1) return !s.empty() && s.back() == 'b';
                return s.size() >= 2 && s[1] == 'a';
              }};
    }
    case 6: {
      const int a = ValueFor(t, column);
      return {name + " <> " + std::to_string(a), [=](const TCombination& c) {
                const auto v = value(c);
                return v && *v != a;
              }};
    }
    case 7: {
      const int a = ValueFor(t, column);
      return {name + " + 0 > " + std::to_string(a), [=](const TCombination& c) {
                const auto v = value(c);
                return v && *v > a;
              }};
    }
    default: {
      const int a = ValueFor(t, column);
      return {name + " = " + std::to_string(a), [=](const TCombination& c) {
                const auto v = value(c);
                return v && *v == a;
              }};
    }
    }
  }

  std::mt19937& Random() { return FRandom; }

private:
  static std::string ListText(const std::vector<int>& list) {
    std::string text;
    for (int v : list)
      text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
  }

  std::mt19937 FRandom;
  const std::array<TTable, 7>& FTables;
};

// The predicates of a query of select4's shape (MakeSelect4).
struct TSelect4Query {
  std::vector<std::string> Own;
  std::string Join;
  double Combinations = 1;
  double T2Rows = 0;
};

} // namespace

class JoinOracleTest : public SqlTest {
protected:
  void TearDown() override {
    if (FLite) sqlite3_close(FLite);
    SqlTest::TearDown();
  }

  void Lite(const std::string& text) { LiteExec(FLite, text); }
  // A nullable whole number as the fixture's cell and as SQLite's literal.
  static TCell CellOf(std::optional<int> v) { return v ? TCell(std::to_string(*v)) : TCell(); }
  static std::string LiteOf(std::optional<int> v) {
    return v ? std::to_string(*v) : std::string("NULL");
  }
  std::vector<std::string> LiteRows(const std::string& text) {
    return Sorted(LiteQuery(FLite, text));
  }
  // Runs a query: its rows sorted, and the rows its plan read.
  std::vector<std::string> PlannedRows(const std::string& text, int64_t& rowsRead) {
    TQvlStatement& s = Statement(text);
    EXPECT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
    EXPECT_GE(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
    const auto* plan =
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->QueryExecutionPlan();
    rowsRead = plan ? plan->RowsRead() : -1;
    std::vector<std::string> rows = Sorted(Rows(s));
    s.Unprepare();
    return rows;
  }

  // Tables T1..T6 here and in SQLite, with an index on K or E on some of them.
  void MakeTables(std::mt19937& random) {
    EXPECT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
    Lite("PRAGMA case_sensitive_like = ON");
    for (int t = 1; t <= 6; ++t) {
      TTable& rows = Tables[size_t(t)];
      const int count = 3 + int(random() % 6);
      std::vector<TRow> cells;
      std::string inserts;
      for (int i = 0; i < count; ++i) {
        auto key = [&]() -> std::optional<int> {
          const int k = int(random() % 6);
          return k == 5 ? std::nullopt : std::optional<int>(k);
        };
        const TOracleRow row{key(), key(), t * 10 + i, JoinTexts[random() % JoinTexts.size()]};
        rows.push_back(row);
        auto cell = [](std::optional<int> v) { return v ? TCell(std::to_string(*v)) : TCell(); };
        cells.push_back({cell(row.K), cell(row.E), std::to_string(row.N), row.S});
        auto text = [](std::optional<int> v) { return v ? std::to_string(*v) : "NULL"; };
        inserts += "INSERT INTO T" + std::to_string(t) + " VALUES (" + text(row.K) + ", " +
                   text(row.E) + ", " + std::to_string(row.N) + ", '" + row.S + "');";
      }
      std::vector<std::pair<std::string, std::string>> indexes;
      if (t % 3 == 1) indexes.push_back({"ik", "K"});
      if (t % 3 == 2) indexes.push_back({"ie", "E"});
      MakeTable("T" + std::to_string(t),
                {{"K", qctLongInt, 0, qcoNullable, "", ""},
                 {"E", qctLongInt, 0, qcoNullable, "", ""},
                 {"N", qctLongInt, 0, 0, "", ""},
                 {"S", qctString, 4, 0, "", ""}},
                cells, indexes);
      Lite("CREATE TABLE T" + std::to_string(t) + " (K INTEGER, E INTEGER, N INTEGER, S TEXT)");
      Lite(inserts);
    }
  }

  // The rows of the tables' N columns (in table order) for the combinations where every
  // predicate holds.
  std::vector<std::string> Oracle(const std::vector<int>& tables,
                                  const std::vector<TPredicate>& where) {
    std::vector<std::string> rows;
    TCombination c{};
    std::function<void(size_t)> loop = [&](size_t depth) {
      if (depth == tables.size()) {
        for (const TPredicate& p : where)
          if (!p.Holds(c)) return;
        std::string line;
        for (int t : tables)
          line += (line.empty() ? "" : "|") + std::to_string(c[size_t(t)]->N);
        rows.push_back(line);
        return;
      }
      for (const TOracleRow& row : Tables[size_t(tables[depth])]) {
        c[size_t(tables[depth])] = &row;
        loop(depth + 1);
      }
    };
    loop(0);
    return Sorted(rows);
  }

  // select4's shape: nine tables t1..t9 of 92 to 129 rows without indexes, columns a to e of
  // values from 1 to 1000 and a text x ("table tn<t> row <r>"), here and in SQLite. T2 has
  // no predicate of its own and meets T7 only through its column b2 (values of c7) or, with
  // `textJoin`, through x2 (texts of x7): each row of T7 meets about one row of T2. The
  // seven others are cut to a few rows by their own constants. Gives the WHERE's predicates
  // (the join last), the combinations of the seven restricted tables and T2's rows.
  TSelect4Query MakeSelect4(std::mt19937& random, bool textJoin) {
    EXPECT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
    // values[t][c]: column c (a to e) of table t, row by row.
    std::vector<std::vector<std::vector<int>>> values(10);
    // T2 last: its b2 and x2 take values of c7 and x7.
    for (int t : {1, 3, 4, 5, 6, 7, 8, 9, 2}) {
      const std::string n = std::to_string(t);
      const int count = 92 + int(random() % 38);
      values[size_t(t)].assign(5, {});
      std::vector<TRow> cells;
      std::string inserts;
      for (int r = 1; r <= count; ++r) {
        TRow row;
        size_t partner = 0;
        for (int c = 0; c < 5; ++c) {
          int v = 1 + int(random() % 1000);
          if (t == 2 && c == 1) {
            partner = random() % values[7][2].size();
            v = values[7][2][partner];
          }
          values[size_t(t)][size_t(c)].push_back(v);
          row.push_back(std::to_string(v));
        }
        row.push_back(t == 2 ? "table tn7 row " + std::to_string(partner + 1)
                             : "table tn" + n + " row " + std::to_string(r));
        inserts += "INSERT INTO t" + n + " VALUES (" + *row[0] + ", " + *row[1] + ", " + *row[2] +
                   ", " + *row[3] + ", " + *row[4] + ", '" + *row[5] + "');";
        cells.push_back(row);
      }
      std::vector<TColumnSpec> columns;
      for (char c : std::string("abcde"))
        columns.push_back({std::string(1, c) + n, qctLongInt, 0, qcoNullable, "", ""});
      columns.push_back({"x" + n, qctString, 30, qcoNullable, "", ""});
      MakeTable("t" + n, columns, cells);
      Lite("CREATE TABLE t" + n + " (a" + n + " INTEGER, b" + n + " INTEGER, c" + n +
           " INTEGER, d" + n + " INTEGER, e" + n + " INTEGER, x" + n + " VARCHAR(30))");
      Lite(inserts);
    }
    // Values of a column drawn from its rows: the first `count` of a shuffled copy.
    auto drawn = [&](int t, int c, size_t count) {
      std::vector<int> column = values[size_t(t)][size_t(c)];
      std::shuffle(column.begin(), column.end(), random);
      std::string list;
      for (size_t k = 0; k < count; ++k)
        list += (list.empty() ? "" : ", ") + std::to_string(column[k]);
      return list;
    };
    const std::vector<std::pair<int, std::string>> own = {
        {9, "e9 = " + drawn(9, 4, 1)},         {7, "e7 IN (" + drawn(7, 4, 3) + ")"},
        {8, "e8 IN (" + drawn(8, 4, 8) + ")"}, {5, "c5 IN (" + drawn(5, 2, 4) + ")"},
        {1, "a1 IN (" + drawn(1, 0, 6) + ")"}, {4, "b4 IN (" + drawn(4, 1, 5) + ")"},
        {6, drawn(6, 3, 1) + " = d6"}};
    TSelect4Query query;
    for (const auto& [t, p] : own) {
      query.Combinations *= std::stod(
          LiteQuery(FLite, "SELECT COUNT(*) FROM t" + std::to_string(t) + " WHERE " + p)[0]);
      query.Own.push_back(p);
    }
    query.Join = textJoin ? "x2 = x7" : "b2 = c7";
    query.T2Rows = double(values[2][0].size());
    return query;
  }

  // The query over the tables of `from` (x columns selected) with these predicates, the
  // FROM list and the predicates shuffled after the first round.
  static std::string Select4Text(std::vector<int>& from, std::vector<std::string>& where, int round,
                                 std::mt19937& random) {
    if (round > 0) {
      std::shuffle(from.begin(), from.end(), random);
      std::shuffle(where.begin(), where.end(), random);
    }
    std::string select, fromText, whereText;
    for (int t : from) {
      select += (select.empty() ? "x" : ", x") + std::to_string(t);
      fromText += (fromText.empty() ? "t" : ", t") + std::to_string(t);
    }
    for (const std::string& p : where)
      whereText += (whereText.empty() ? "" : " AND ") + p;
    return "SELECT " + select + " FROM " + fromText + " WHERE " + whereText;
  }

  std::array<TTable, 7> Tables;
  sqlite3* FLite = nullptr;
};

// The join of the report that once came out empty: a filter that is an IN list, an OR
// chain, a NOT IN list or a function on one table beside two separate equality joins.
TEST_F(JoinOracleTest, FiltersBesideTwoSeparateEqualityJoinsKeepTheirRows) {
  MakeTable("t1", {{"a1", qctLongInt, 0, qcoNullable, "", ""}}, {{"866"}, {"544"}});
  MakeTable(
      "t8",
      {{"c8", qctLongInt, 0, qcoNullable, "", ""}, {"e8", qctLongInt, 0, qcoNullable, "", ""}},
      {{"866", "333"}, {"544", "383"}});
  MakeTable("t2", {{"e2", qctLongInt, 0, qcoNullable, "", ""}}, {{"138"}});
  MakeTable("t3", {{"e3", qctLongInt, 0, qcoNullable, "", ""}}, {{"457"}, {"138"}});
  for (const char* filter :
       {"e8 IN (383)", "(e8 = 383 OR e8 = 1)", "e8 NOT IN (333)", "ABS(e8) = 383", "e8 = 383"})
    for (const char* from :
         {"t1, t8, t3, t2", "t1, t8, t2, t3", "t2, t3, t8, t1", "t3, t1, t2, t8", "t8, t3, t1, t2"})
      EXPECT_EQ(
          Query(std::string("SELECT a1, e2 FROM ") + from + " WHERE e2=e3 AND a1=c8 AND " + filter),
          std::vector<std::string>{"544|138"})
          << from << " / " << filter;
}

TEST_F(JoinOracleTest, ChainsAndStarsWithFiltersAgreeWithLoopsAndSqlite) {
  std::mt19937 random(20261215);
  MakeTables(random);
  TQueryMaker maker(4711, Tables);
  const int queries = LongTestsWanted() ? 3000 : 600;
  for (int q = 0; q < queries; ++q) {
    const int count = 2 + maker.Pick(5);
    std::vector<int> tables(6);
    std::iota(tables.begin(), tables.end(), 1);
    std::shuffle(tables.begin(), tables.end(), maker.Random());
    tables.resize(size_t(count));
    std::sort(tables.begin(), tables.end());
    // The equalities: a chain through the tables in a random order, or a star around one.
    std::vector<TPredicate> where;
    std::vector<int> path = tables;
    std::shuffle(path.begin(), path.end(), maker.Random());
    const bool star = maker.Pick(2) == 0;
    for (size_t i = 1; i < path.size(); ++i)
      where.push_back(maker.Join(star ? path[0] : path[i - 1], "KE"[maker.Pick(2)], path[i],
                                 "KE"[maker.Pick(2)]));
    for (int t : tables) {
      const int filters = maker.Pick(3) == 0 ? 0 : 1 + maker.Pick(2);
      for (int f = 0; f < filters; ++f)
        where.push_back(maker.Filter(t));
    }
    std::shuffle(where.begin(), where.end(), maker.Random());
    std::vector<int> from = tables;
    std::shuffle(from.begin(), from.end(), maker.Random());
    std::string select, fromText, whereText;
    for (int t : tables)
      select += (select.empty() ? "" : ", ") + ColumnText(t, 'N');
    for (int t : from)
      fromText += (fromText.empty() ? "" : ", ") + std::string("T") + std::to_string(t);
    for (const TPredicate& p : where)
      whereText += (whereText.empty() ? "" : " AND ") + p.Text;
    const std::string text = "SELECT " + select + " FROM " + fromText + " WHERE " + whereText;
    const std::vector<std::string> expected = Oracle(tables, where);
    EXPECT_EQ(Sorted(Query(text)), expected) << text;
    EXPECT_EQ(LiteRows(text), expected) << text;
  }
}

// WHERE predicates on the side an outer join completes with NULLs decide only after the
// join: a row without partner is kept or dropped by them, never skipped before.
TEST_F(JoinOracleTest, WherePredicatesOnOuterJoinSidesAgreeWithSqlite) {
  std::mt19937 random(4242);
  MakeTables(random);
  for (const char* text :
       {"SELECT T1.N, T2.N, T3.N FROM T1 LEFT OUTER JOIN T2 ON T1.K = T2.K, T3 "
        "WHERE T2.N IS NULL AND T3.E = T1.E",
        "SELECT T1.N, T2.N, T3.N FROM T3, T1 LEFT OUTER JOIN T2 ON T1.K = T2.E "
        "WHERE T3.K = T1.K AND (T2.K IS NULL OR T2.K < 3)",
        "SELECT T4.N, T5.N, T6.N FROM T4 INNER JOIN T5 ON T4.E = T5.E LEFT OUTER JOIN T6 ON "
        "T5.K = T6.K WHERE T6.E IS NULL AND T4.K <> 2"})
    EXPECT_EQ(Sorted(Query(text)), LiteRows(text)) << text;
}

// A chain of sixteen tables joined by equalities (each row meets one row of the next
// table) gives the same rows in every FROM order, and reads them along the chain: the
// plan visits about as many combinations as the chain has rows times a table's rows,
// never a cross product, whether a table is reached through an index or read through.
TEST_F(JoinOracleTest, LongChainsGiveTheSameRowsInEveryFromOrder) {
  constexpr int Length = 16, RowsPerTable = 6;
  for (int t = 1; t <= Length; ++t) {
    std::vector<TRow> rows;
    for (int r = 0; r < RowsPerTable; ++r)
      rows.push_back(
          {std::to_string(r), std::to_string((r + t) % RowsPerTable), std::to_string(t * 100 + r)});
    // Every third table has an index on its key; the others are reached all the same.
    std::vector<std::pair<std::string, std::string>> indexes;
    if (t % 3 == 0) indexes.push_back({"ik", "K"});
    MakeTable("C" + std::to_string(t),
              {{"K", qctLongInt, 0, 0, "", ""},
               {"N", qctLongInt, 0, 0, "", ""},
               {"ID", qctLongInt, 0, 0, "", ""}},
              rows, indexes);
  }
  std::string where;
  for (int t = 1; t < Length; ++t)
    where += (where.empty() ? "" : " AND ") + std::string("C") + std::to_string(t) + ".N = C" +
             std::to_string(t + 1) + ".K";
  std::vector<int> order(Length);
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 random(77);
  std::vector<std::string> first;
  for (int round = 0; round < 8; ++round) {
    if (round > 0) std::shuffle(order.begin(), order.end(), random);
    std::string from;
    for (int t : order)
      from += (from.empty() ? "" : ", ") + std::string("C") + std::to_string(t);
    const std::string text = "SELECT C1.ID, C" + std::to_string(Length) + ".ID FROM " + from +
                             " WHERE C1.ID < 103 AND " + where;
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
    ASSERT_GE(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
    const auto* plan =
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->QueryExecutionPlan();
    // Each row of the first table read meets one row of every other table, found among
    // that table's rows at most: never a product of several tables' rows.
    EXPECT_LE(plan->RowAccessCount(), RowsPerTable * Length * RowsPerTable) << text;
    std::vector<std::string> rows = Sorted(Rows(s));
    s.Unprepare();
    EXPECT_EQ(rows.size(), 3u) << text;
    if (round == 0)
      first = rows;
    else
      EXPECT_EQ(rows, first) << text;
  }
}

// T2 joined to T7 by a text equality, which the plan neither reads into memory by key nor
// reaches through an index (a temporary one costs more than these small tables save):
// whatever the FROM order, T2 is read right after T7, once per combination of the tables
// before it, not once per combination of all seven others. The rows agree with SQLite.
TEST_F(JoinOracleTest, AnEqualityBetweenTwoTablesNarrowsAsSoonAsBothAreRead) {
  std::mt19937 random(104);
  const TSelect4Query query = MakeSelect4(random, true);
  ASSERT_GT(query.Combinations, 0);
  std::vector<std::string> where = query.Own;
  where.push_back(query.Join);
  std::vector<int> from = {6, 1, 5, 8, 4, 2, 7, 9};
  for (int round = 0; round < 4; ++round) {
    const std::string text = Select4Text(from, where, round, random);
    int64_t rowsRead = 0;
    const std::vector<std::string> rows = PlannedRows(text, rowsRead);
    // T2 (and each later table) is read for a few combinations of the tables before it,
    // not for every combination of the restricted ones.
    EXPECT_LT(double(rowsRead), query.Combinations * query.T2Rows / 4) << text;
    EXPECT_FALSE(rows.empty()) << text;
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
}

// T2 joined to T7 by a whole-number equality, read into memory by key: joined, it narrows
// nothing (about one of its rows for each row of T7), so standing early gains nothing and
// would make every table behind it read again for each extra row it finds. The query
// reads no more rows than the same query without T2 plus T2's rows once and the rows it
// gives. The rows agree with SQLite.
TEST_F(JoinOracleTest, AJoinedTableThatNarrowsNothingReadsNoMoreThanTheRowsItGives) {
  std::mt19937 random(104);
  const TSelect4Query query = MakeSelect4(random, false);
  std::vector<std::string> where = query.Own;
  where.push_back(query.Join);
  std::vector<std::string> without = query.Own;
  std::vector<int> from = {6, 1, 5, 8, 4, 2, 7, 9};
  std::vector<int> fromWithout = {6, 1, 5, 8, 4, 7, 9};
  for (int round = 0; round < 4; ++round) {
    const std::string text = Select4Text(from, where, round, random);
    const std::string textWithout = Select4Text(fromWithout, without, round, random);
    int64_t rowsRead = 0, rowsReadWithout = 0;
    const std::vector<std::string> rows = PlannedRows(text, rowsRead);
    PlannedRows(textWithout, rowsReadWithout);
    EXPECT_LE(double(rowsRead), double(rowsReadWithout) + query.T2Rows + double(rows.size()))
        << text;
    EXPECT_FALSE(rows.empty()) << text;
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
}

// Each table's own predicates pass over its rows before any row of the tables behind it
// is read, the first table's too: three tables of 40 rows without indexes, each narrowed
// to a few rows by a constant, one of them to none, read about once each, never once per
// row of the table before. The rows (none) agree with SQLite.
TEST_F(JoinOracleTest, EveryTablesOwnPredicatesDecideBeforeTheTablesBehindIt) {
  ASSERT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
  for (const char* t : {"u1", "u2", "u3"}) {
    std::vector<TRow> rows;
    for (int r = 0; r < 40; ++r)
      rows.push_back({std::to_string(r % 10), std::to_string(r)});
    MakeTable(t, {{"k", qctLongInt, 0, 0, "", ""}, {"n", qctLongInt, 0, 0, "", ""}}, rows);
    Lite(std::string("CREATE TABLE ") + t + " (k INTEGER, n INTEGER)");
    for (const TRow& row : rows)
      Lite(std::string("INSERT INTO ") + t + " VALUES (" + *row[0] + ", " + *row[1] + ")");
  }
  for (const char* text :
       {"SELECT u1.n, u2.n, u3.n FROM u1, u2, u3 WHERE u1.k = 3 AND u2.k IN (1, 2) AND u3.k = 11",
        "SELECT u1.n, u2.n, u3.n FROM u3, u2, u1 WHERE u1.k = 11 AND u2.k IN (1, 2) AND u3.k = 3",
        "SELECT u1.n, u2.n, u3.n FROM u2, u1, u3 WHERE u1.k = 3 AND u2.k = 11 AND u3.k = 5"}) {
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
    ASSERT_GE(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
    const auto* plan =
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->QueryExecutionPlan();
    EXPECT_LE(plan->RowsRead(), 4 * 3 * 40) << text;
    const std::vector<std::string> rows = Sorted(Rows(s));
    s.Unprepare();
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
}

// A join whose inner table is read into memory by its key for the run reads it again at
// the next run: a statement prepared once and executed after rows were added, deleted and
// changed gives the rows as they stand then. Keys repeat and are NULL on both sides; a
// 16-bit column beside a 32-bit one joins by value; BI, B's copy with an index on K, is
// reached through its index for the first outer row and from memory for the later ones.
TEST_F(JoinOracleTest, PreparedJoinsSeeTheRowsAsTheyStandAtEachExecution) {
  struct TKeyed {
    std::optional<int> K, S;
    int V;
  };
  std::vector<TKeyed> a = {{1, {}, 1}, {2, {}, 2}, {2, {}, 3}, {{}, {}, 4}, {5, {}, 5}};
  std::vector<TKeyed> b = {{2, 2, 10}, {1, 1, 11}, {{}, {}, 12}, {2, 2, 13}, {7, 7, 14}};
  auto cell = [](std::optional<int> v) { return v ? TCell(std::to_string(*v)) : TCell(); };
  std::vector<TRow> aRows, bRows;
  for (const TKeyed& r : a)
    aRows.push_back({cell(r.K), std::to_string(r.V)});
  for (const TKeyed& r : b)
    bRows.push_back({cell(r.K), cell(r.S), std::to_string(r.V)});
  MakeTable("A", {{"K", qctLongInt, 0, qcoNullable, "", ""}, {"N", qctLongInt, 0, 0, "", ""}},
            aRows);
  const std::vector<TColumnSpec> bColumns = {{"K", qctLongInt, 0, qcoNullable, "", ""},
                                             {"S", qctInt16, 0, qcoNullable, "", ""},
                                             {"V", qctLongInt, 0, 0, "", ""}};
  MakeTable("B", bColumns, bRows);
  MakeTable("BI", bColumns, bRows, {{"ik", "K"}});
  // The pairs of A's and B's numbers whose keys are equal (B's K, or its 16-bit S).
  auto expected = [&](bool bySmall) {
    std::vector<std::string> rows;
    for (const TKeyed& x : a)
      for (const TKeyed& y : b) {
        const std::optional<int> key = bySmall ? y.S : y.K;
        if (x.K && key && *x.K == *key)
          rows.push_back(std::to_string(x.V) + "|" + std::to_string(y.V));
      }
    return Sorted(rows);
  };
  struct TCase {
    const char* Text;
    bool BySmall;
  };
  const TCase cases[] = {{"SELECT A.N, B.V FROM B, A WHERE A.K = B.K", false},
                         {"SELECT A.N, B.V FROM A, B WHERE B.K = A.K", false},
                         {"SELECT A.N, B.V FROM B, A WHERE B.S = A.K", true},
                         {"SELECT A.N, B.V FROM A INNER JOIN BI B ON A.K = B.K", false},
                         {"SELECT A.N, B.V FROM BI B INNER JOIN A ON B.K = A.K", false}};
  std::vector<TQvlStatement*> statements;
  for (const TCase& c : cases) {
    TQvlStatement& s = Statement(c.Text);
    ASSERT_EQ(s.Prepare(), 0) << c.Text << ": " << Services->LastErrorMsg();
    statements.push_back(&s);
  }
  auto check = [&](const char* when) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      ASSERT_GE(statements[i]->Execute(), 0) << cases[i].Text << ": " << Services->LastErrorMsg();
      EXPECT_EQ(Sorted(Rows(*statements[i])), expected(cases[i].BySmall))
          << cases[i].Text << " " << when;
    }
  };
  // Runs a statement that changes one row.
  auto change = [&](const std::string& text) {
    for (const char* table : {"B", "BI"}) {
      std::string statement = text;
      if (const size_t at = statement.find(" B "); at != std::string::npos)
        statement.replace(at + 1, 1, table);
      TQvlStatement& s = Statement(statement);
      ASSERT_EQ(s.Prepare(), 0) << statement << ": " << Services->LastErrorMsg();
      EXPECT_EQ(s.Execute(), 1) << statement << ": " << Services->LastErrorMsg();
      s.Unprepare();
      if (text.find(" B ") == std::string::npos) break;
    }
  };
  check("at first");
  change("INSERT INTO B VALUES (5, 5, 15)");
  b.push_back({5, 5, 15});
  change("DELETE FROM B WHERE V = 11");
  b.erase(b.begin() + 1);
  change("UPDATE A SET K = NULL WHERE N = 2");
  a[1].K.reset();
  change("UPDATE B SET K = 1, S = 1 WHERE V = 12");
  b[1].K = b[1].S = 1;
  check("after the changes");
}

// An equality between whole numbers of two sizes, and an equality of a column with an
// expression of another table's columns, are read along the equality: the inner table
// once, not once per outer row. BIG holds 64-bit values, some beyond a 32-bit column's
// range (they equal nothing there), some NULL; the rows agree with SQLite in every FROM
// order, with and without an index on the narrow column.
TEST_F(JoinOracleTest, EqualitiesAcrossIntegerSizesAndWithExpressionsAreReadOnce) {
  ASSERT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
  std::mt19937 random(110);
  constexpr int NarrowRows = 400, WideRows = 300;
  auto cell = [](std::optional<int64_t> v) { return v ? TCell(std::to_string(*v)) : TCell(); };
  auto liteValue = [](std::optional<int64_t> v) { return v ? std::to_string(*v) : "NULL"; };
  std::vector<TRow> narrow, wide;
  std::string inserts;
  for (int r = 0; r < NarrowRows; ++r) {
    std::optional<int64_t> c;
    if (r % 37 != 0) c = int64_t(random() % 200) - 20;
    narrow.push_back({cell(c), std::to_string(r)});
    inserts += "INSERT INTO nar VALUES (" + liteValue(c) + ", " + std::to_string(r) + ");";
  }
  for (int r = 0; r < WideRows; ++r) {
    std::optional<int64_t> d;
    const uint32_t kind = random() % 10;
    if (kind == 0)
      d = (int64_t(1) << 32) + int64_t(random() % 200); // beyond INTEGER
    else if (kind == 1)
      d = -(int64_t(1) << 40) - 3;
    else if (kind != 2)
      d = int64_t(random() % 200) - 20;
    wide.push_back({cell(d), std::to_string(1000 + r)});
    inserts += "INSERT INTO wid VALUES (" + liteValue(d) + ", " + std::to_string(1000 + r) + ");";
  }
  MakeTable("nar", {{"c", qctLongInt, 0, qcoNullable, "", ""}, {"n", qctLongInt, 0, 0, "", ""}},
            narrow);
  MakeTable("nari", {{"c", qctLongInt, 0, qcoNullable, "", ""}, {"n", qctLongInt, 0, 0, "", ""}},
            narrow, {{"x", "c"}});
  MakeTable("wid", {{"d", qctInt64, 0, qcoNullable, "", ""}, {"n", qctLongInt, 0, 0, "", ""}},
            wide);
  Lite("CREATE TABLE nar (c INTEGER, n INTEGER); CREATE TABLE wid (d BIGINT, n INTEGER);");
  Lite(inserts);
  Lite("CREATE TABLE nari AS SELECT * FROM nar");
  const std::vector<std::string> texts = {
      "SELECT nar.n, wid.n FROM nar, wid WHERE nar.c = wid.d",
      "SELECT nar.n, wid.n FROM wid, nar WHERE wid.d = nar.c",
      "SELECT nari.n, wid.n FROM wid, nari WHERE nari.c = wid.d",
      "SELECT nar.n, wid.n FROM nar, wid WHERE nar.c = wid.d + 1",
      "SELECT nar.n, wid.n FROM wid, nar WHERE wid.d * 2 - 6 = nar.c",
      "SELECT nar.n, wid.n FROM nar, wid WHERE wid.d = nar.c + nar.c",
      "SELECT p.n, q.n FROM nar p, nar q WHERE p.c = q.c + 0",
      "SELECT nar.n, wid.n FROM nar INNER JOIN wid ON nar.c = wid.d",
      "SELECT nari.n, wid.n FROM wid INNER JOIN nari ON wid.d = nari.c"};
  for (const std::string& text : texts) {
    int64_t read = 0;
    const std::vector<std::string> rows = PlannedRows(text, read);
    // Each table about once, and the matching rows: never a table once per outer row.
    EXPECT_LT(read, 4 * (NarrowRows + WideRows) + 2 * int64_t(rows.size())) << text;
    EXPECT_FALSE(rows.empty()) << text;
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
}

// A condition that is an OR of AND lists: for each outer row the lists whose own
// predicates over the outer tables fail are set aside, and when one list with an equality
// is left the inner table gives only the rows of that key. g1.a = g2.a OR g1.b = 7 AND
// g2.c = 7 reads g2 whole only for the outer rows with b = 7. Lists of every shape (no
// equality, NULL keys, guards on both sides, expressions, three tables) agree with SQLite.
TEST_F(JoinOracleTest, OrListsProbeTheInnerTableByTheListTheOuterRowsLeave) {
  ASSERT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
  std::mt19937 random(1103);
  constexpr int Count = 300;
  int sevens = 0;
  for (const char* t : {"g1", "g2", "g3"}) {
    std::vector<TRow> rows;
    std::string inserts;
    for (int r = 0; r < Count; ++r) {
      std::optional<int> a, b, c;
      if (random() % 20 != 0) a = int(random() % 400);
      b = int(random() % 60);
      if (random() % 15 != 0) c = int(random() % 60);
      if (std::string(t) == "g1" && b == 7) ++sevens;
      rows.push_back({CellOf(a), CellOf(b), CellOf(c), std::to_string(r)});
      inserts += std::string("INSERT INTO ") + t + " VALUES (" + LiteOf(a) + ", " + LiteOf(b) +
                 ", " + LiteOf(c) + ", " + std::to_string(r) + ");";
    }
    MakeTable(t,
              {{"a", qctLongInt, 0, qcoNullable, "", ""},
               {"b", qctLongInt, 0, qcoNullable, "", ""},
               {"c", qctLongInt, 0, qcoNullable, "", ""},
               {"n", qctLongInt, 0, 0, "", ""}},
              rows);
    Lite(std::string("CREATE TABLE ") + t + " (a INTEGER, b INTEGER, c INTEGER, n INTEGER)");
    Lite(inserts);
  }
  struct TCase {
    std::string Where;
    bool Probed; // the inner table is read about once per probe, not once per outer row
  };
  const std::vector<TCase> cases = {
      {"g1.a = g2.a OR g1.b = 7 AND g2.c = 7", true},
      {"g2.c = 7 AND g1.b = 7 OR g2.a = g1.a", true},
      {"g1.a = g2.a OR g1.b = 7 AND g2.c = 7 OR g1.c = 3 AND g2.a = g1.a + 1", true},
      {"g1.b = 3 AND g2.a = g1.a OR g1.b = 4 AND g2.a = g1.c * 2", true},
      {"g1.b > 50 AND g2.a = g1.a OR g1.b < 5 AND g2.b = 7", false},
      {"g1.a = g2.a OR g2.b = 7", false},
      {"g1.a = g2.a OR g1.b = g2.b", false},
      {"(g1.a = g2.a OR g1.b = 7) AND g2.c = 7", false},
  };
  for (const TCase& c : cases) {
    const std::string text = "SELECT g1.n, g2.n FROM g1, g2 WHERE " + c.Where;
    int64_t read = 0;
    const std::vector<std::string> rows = PlannedRows(text, read);
    if (c.Probed) {
      EXPECT_LT(read, int64_t(4 + sevens) * Count + 2 * int64_t(rows.size())) << text;
    }
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
  const std::string three = "SELECT g1.n, g2.n, g3.n FROM g1, g2, g3 WHERE g1.a = g2.a AND "
                            "(g3.a = g2.b OR g1.c = 5 AND g3.b = g1.b)";
  EXPECT_EQ(Query(three).size(), LiteRows(three).size());
  const std::string threeOr = "SELECT g1.n, g2.n, g3.n FROM g1, g2, g3 WHERE g1.a = g2.a AND "
                              "g1.b < 10 AND g3.a = g2.b OR g1.c = 5 AND g2.c = 5 AND g3.b = 1";
  EXPECT_EQ(Sorted(Query(threeOr)), LiteRows(threeOr));
}

// A left join on an equality of expressions, each of one side, and an inner join on one
// (in the ON or the WHERE) read the inner table once, keyed by its side of the equality,
// rather than once for every outer row; the rows, the NULL-completed ones among them,
// agree with SQLite.
TEST_F(JoinOracleTest, LeftJoinsAndEqualitiesOfExpressionsReadTheInnerTableOnce) {
  ASSERT_EQ(sqlite3_open(":memory:", &FLite), SQLITE_OK);
  std::mt19937 random(117);
  constexpr int Count = 400;
  for (const char* t : {"lp", "lq"}) {
    std::vector<TRow> rows;
    std::string inserts;
    for (int r = 0; r < Count; ++r) {
      std::optional<int> b, s;
      if (random() % 17 != 0) b = int(random() % 300) - 20;
      if (random() % 13 != 0) s = int(random() % 300) - 20;
      const int n = (std::string(t) == "lp" ? 0 : 1000) + r;
      rows.push_back({CellOf(b), CellOf(s), std::to_string(n)});
      inserts += std::string("INSERT INTO ") + t + " VALUES (" + LiteOf(b) + ", " + LiteOf(s) +
                 ", " + std::to_string(n) + ");";
    }
    MakeTable(t,
              {{"b", qctLongInt, 0, qcoNullable, "", ""},
               {"s", qctInt16, 0, qcoNullable, "", ""},
               {"n", qctLongInt, 0, 0, "", ""}},
              rows);
    Lite(std::string("CREATE TABLE ") + t + " (b INTEGER, s INTEGER, n INTEGER)");
    Lite(inserts);
  }
  const std::vector<std::string> texts = {
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b = lq.s + 1",
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b + 0 = lq.s + 1",
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lq.s * 2 - 3 = lp.b AND lq.b > 10",
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b = lq.s + 1 AND lp.s > 100",
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b = lq.s WHERE lq.n IS NULL OR lp.s < 50",
      "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b - lp.s = lq.s - lq.b",
      "SELECT lp.n, lq.n FROM lp, lq WHERE lp.b + 0 = lq.s + 1",
      "SELECT lp.n, lq.n FROM lq, lp WHERE lq.s + lq.b = lp.b * 2",
      "SELECT lp.n, lq.n FROM lp INNER JOIN lq ON lp.b + 0 = lq.s + 1",
      "SELECT lp.n, lq.n, x.n FROM lp LEFT JOIN lq ON lp.b = lq.s + 1 "
      "LEFT JOIN lp x ON x.s + 0 = lq.b - 1"};
  for (const std::string& text : texts) {
    int64_t read = 0;
    const std::vector<std::string> rows = PlannedRows(text, read);
    EXPECT_LT(read, 6 * Count + 2 * int64_t(rows.size())) << text;
    EXPECT_FALSE(rows.empty()) << text;
    EXPECT_EQ(rows, LiteRows(text)) << text;
  }
}

// Floats equal within 10^-15 of their size compare equal in every plan: an index probe,
// a temporary index, a range and a scan of the same condition (or of the condition hidden
// in a CASE) find the same rows, as worked out by the comparison's rule. SQLite compares
// floats exactly and is no oracle here.
TEST_F(JoinOracleTest, FloatEqualitiesFindTheSameRowsInEveryPlan) {
  const std::string third = "0.30000000000000004"; // 0.1 * 3
  MakeTable("fpi", {{"k", qctLongInt, 0, 0, "", ""}, {"f", qctFloat, 0, 0, "", ""}},
            {{"1", "0.3"}, {"2", third}, {"3", "0.5"}}, {{"xf", "f"}});
  MakeTable("fpn", {{"k", qctLongInt, 0, 0, "", ""}, {"f", qctFloat, 0, 0, "", ""}},
            {{"1", "0.3"}, {"2", third}, {"3", "0.5"}});
  MakeTable("fq", {{"k", qctLongInt, 0, 0, "", ""}, {"f", qctFloat, 0, 0, "", ""}}, {{"1", "0.1"}});
  for (const std::string p : {"fpi", "fpn"}) {
    SCOPED_TRACE(p);
    const std::string join = "SELECT " + p + ".k, fq.k FROM ";
    for (const std::string& text :
         {join + p + ", fq WHERE " + p + ".f = fq.f * 3",
          join + "fq, " + p + " WHERE fq.f * 3 = " + p + ".f",
          join + p + ", fq WHERE CASE WHEN " + p + ".f = fq.f * 3 THEN 1 ELSE 0 END = 1",
          join + "fq INNER JOIN " + p + " ON " + p + ".f = fq.f * 3",
          join + "fq LEFT JOIN " + p + " ON " + p + ".f = fq.f * 3"})
      EXPECT_EQ(Sorted(Query(text)), (std::vector<std::string>{"1|1", "2|1"})) << text;
    const std::string from = "SELECT k FROM " + p + " WHERE ";
    const std::vector<std::pair<std::string, std::vector<std::string>>> ranges = {
        {"f = 0.1 * 3", {"1", "2"}},
        {"f = 0.3", {"1", "2"}},
        {"f <= 0.3", {"1", "2"}},
        {"f < " + third, {}},
        {"f > 0.3", {"3"}},
        {"f >= " + third, {"1", "2", "3"}},
        {"f BETWEEN " + third + " AND 0.3", {"1", "2"}},
        {"f IN (0.1 * 3)", {"1", "2"}}};
    for (const auto& [where, expected] : ranges)
      EXPECT_EQ(Sorted(Query(from + where)), expected) << where;
  }

  // 3,000 rows a few units of the last place off 100 values, without an index: each finds
  // its value (q.f * 1 keeps the plan from joining two bare columns).
  std::vector<TRow> pRows, qRows;
  std::vector<double> pValues, qValues;
  for (int i = 0; i < 100; ++i) {
    qValues.push_back(1.37 * (i + 1) + 0.011 * i * i);
    for (int d = 0; d < 30; ++d)
      pValues.push_back(qValues.back() *
                        (1 + (d % 7 - 3) * std::numeric_limits<double>::epsilon()));
  }
  auto digits = [](double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  for (size_t i = 0; i < qValues.size(); ++i)
    qRows.push_back({std::to_string(i), digits(qValues[i])});
  for (size_t i = 0; i < pValues.size(); ++i)
    pRows.push_back({std::to_string(i), digits(pValues[i])});
  MakeTable("fp9", {{"k", qctLongInt, 0, 0, "", ""}, {"f", qctFloat, 0, 0, "", ""}}, pRows);
  MakeTable("fq3", {{"k", qctLongInt, 0, 0, "", ""}, {"f", qctFloat, 0, 0, "", ""}}, qRows);
  int64_t pairs = 0;
  for (double a : pValues)
    for (double b : qValues)
      pairs += std::fabs(a - b) / (std::fabs(a) + std::fabs(b)) <= 1e-15 ? 1 : 0;
  ASSERT_EQ(pairs, 3000);
  for (const std::string& text :
       {std::string("SELECT COUNT(*) FROM fp9, fq3 WHERE fp9.f = fq3.f * 1"),
        std::string("SELECT COUNT(*) FROM fq3, fp9 WHERE fq3.f * 1 = fp9.f"),
        std::string("SELECT COUNT(*) FROM fq3 INNER JOIN fp9 ON fp9.f = fq3.f * 1"),
        std::string("SELECT COUNT(*) FROM fp9, fq3 WHERE CASE WHEN fp9.f = fq3.f * 1 THEN 1 "
                    "ELSE 0 END = 1")})
    EXPECT_EQ(Query(text), std::vector<std::string>{"3000"}) << text;
}
