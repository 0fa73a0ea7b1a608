// SELECT statements run: joins of every kind against a nested-loop oracle, ORDER BY, TOP,
// parameters, live results, plan texts and the failure codes.
#include "KillHarness.h"
#include "QvlAccessor.h"
#include "SqlTestSupport.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <set>

TEST_F(SqlTest, SelectsColumnsExpressionsAndWhere) {
  MakeTable("P", PartColumns(),
            {{"1", "alpha", "10"},
             {"2", "beta", "20"},
             {std::nullopt, "gamma", "30"},
             {"4", std::nullopt, "40"}});
  EXPECT_EQ(Query("SELECT NAME, N FROM P"),
            (std::vector<std::string>{"alpha|10", "beta|20", "gamma|30", "NULL|40"}));
  EXPECT_EQ(Query("SELECT N + 1 AS M, NAME FROM P WHERE N > 15 AND K IS NOT NULL"),
            (std::vector<std::string>{"21|beta", "41|NULL"}));
  EXPECT_EQ(Query("SELECT * FROM P WHERE K = 2"), (std::vector<std::string>{"2|beta|20"}));
  EXPECT_EQ(Query("SELECT * FROM P X WHERE X.K = 1"), (std::vector<std::string>{"1|alpha|10"}));
}

// ---- joins against a nested-loop oracle -------------------------------------------------

namespace {

struct TJoinRow {
  std::optional<int> K;
  int Value;
};

// The rows of "SELECT A.N, B.M FROM A <kind> JOIN B ON A.K = B.K [AND B.M > onMin] WHERE
// where" by nested loops over the data.
std::vector<std::string>
Oracle(const std::vector<TJoinRow>& a, const std::vector<TJoinRow>& b, TQvlJoinType kind, int onMin,
       const std::function<bool(std::optional<int>, std::optional<int>)>& where) {
  std::vector<std::pair<std::optional<int>, std::optional<int>>> pairs;
  std::vector<bool> bJoined(b.size(), false);
  for (const TJoinRow& x : a) {
    bool joined = false;
    for (size_t j = 0; j < b.size(); ++j) {
      const TJoinRow& y = b[j];
      const bool on = kind == tjtCrossJoin || (x.K && y.K && *x.K == *y.K && y.Value > onMin);
      if (!on) continue;
      pairs.emplace_back(x.Value, y.Value);
      joined = true;
      bJoined[j] = true;
    }
    if (!joined && (kind == tjtLeftOuterJoin || kind == tjtFullOuterJoin))
      pairs.emplace_back(x.Value, std::nullopt);
  }
  if (kind == tjtRightOuterJoin || kind == tjtFullOuterJoin)
    for (size_t j = 0; j < b.size(); ++j)
      if (!bJoined[j]) pairs.emplace_back(std::nullopt, b[j].Value);
  std::vector<std::string> rows;
  auto text = [](std::optional<int> v) { return v ? std::to_string(*v) : std::string("NULL"); };
  for (const auto& [n, m] : pairs)
    if (where(n, m)) rows.push_back(text(n) + "|" + text(m));
  std::sort(rows.begin(), rows.end());
  return rows;
}

} // namespace

TEST_F(SqlTest, JoinsOfEveryKindMatchNestedLoops) {
  const std::vector<std::pair<TQvlJoinType, std::string>> kinds = {
      {tjtCrossJoin, "CROSS JOIN"},
      {tjtInnerJoin, "INNER JOIN"},
      {tjtLeftOuterJoin, "LEFT OUTER JOIN"},
      {tjtRightOuterJoin, "RIGHT OUTER JOIN"},
      {tjtFullOuterJoin, "FULL OUTER JOIN"}};
  using TWhere = std::function<bool(std::optional<int>, std::optional<int>)>;
  const std::vector<std::pair<std::string, TWhere>> wheres = {
      {"", [](auto, auto) { return true; }},
      {" WHERE B.N < 160", [](auto, std::optional<int> m) { return m && *m < 160; }},
      {" WHERE A.N >= 3 OR B.N IS NULL",
       [](std::optional<int> n, std::optional<int> m) { return (n && *n >= 3) || !m; }},
      {" WHERE A.N = 2", [](std::optional<int> n, auto) { return n && *n == 2; }}};
  std::mt19937 random(20261214);
  for (int seed = 1; seed <= 6; ++seed) {
    std::vector<TJoinRow> a, b;
    auto makeRows = [&](std::vector<TJoinRow>& rows, int base) {
      const int count = int(random() % 9); // empty tables too
      for (int i = 0; i < count; ++i) {
        const int k = int(random() % 5);
        rows.push_back({k == 0 ? std::nullopt : std::optional<int>(k), base + i});
      }
    };
    makeRows(a, 1);
    makeRows(b, 100);
    auto tableRows = [](const std::vector<TJoinRow>& rows) {
      std::vector<TRow> out;
      for (const TJoinRow& r : rows)
        out.push_back({r.K ? TCell(std::to_string(*r.K)) : TCell(), "x", std::to_string(r.Value)});
      return out;
    };
    const std::string ta = "A" + std::to_string(seed), tb = "B" + std::to_string(seed);
    // Indexes on the join column of one side or both: ranges from either side.
    std::vector<std::pair<std::string, std::string>> indexA;
    if (seed % 2 == 0) indexA.push_back({"ak", "K"});
    MakeTable(ta, PartColumns(), tableRows(a), indexA);
    MakeTable(tb, PartColumns(), tableRows(b), {{"bk", "K"}});
    for (const auto& [kind, join] : kinds)
      for (const auto& [whereText, where] : wheres)
        for (int onMin : {0, 103}) {
          std::string on;
          if (kind != tjtCrossJoin)
            on = onMin == 0 ? " ON A.K = B.K" : " ON A.K = B.K AND B.N > " + std::to_string(onMin);
          else if (onMin != 0)
            continue;
          const std::string text =
              "SELECT A.N, B.N FROM " + ta + " A " + join + " " + tb + " B" + on + whereText;
          EXPECT_EQ(Sorted(Query(text)), Oracle(a, b, kind, onMin, where)) << text;
        }
  }
}

// ---- ORDER BY and TOP --------------------------------------------------------------------

class OrderTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable("P", PartColumns(),
              {{"3", "beta", "1"},
               {"1", std::nullopt, "2"},
               {"2", "alpha", "3"},
               {std::nullopt, "beta", "4"},
               {"2", "gamma", "5"},
               {"1", "alpha", "6"}});
  }
};

TEST_F(OrderTest, OrdersBySeveralKeysDescendingWithNulls) {
  // NULL sorts before every value; equal keys keep the order the rows were found in.
  EXPECT_EQ(Query("SELECT K, NAME, N FROM P ORDER BY K, NAME DESC"),
            (std::vector<std::string>{"NULL|beta|4", "1|alpha|6", "1|NULL|2", "2|gamma|5",
                                      "2|alpha|3", "3|beta|1"}));
  EXPECT_EQ(Query("SELECT NAME FROM P ORDER BY NAME DESC"),
            (std::vector<std::string>{"gamma", "beta", "beta", "alpha", "alpha", "NULL"}));
  // By position, by a qualified name, by a label, by an expression's label.
  EXPECT_EQ(Query("SELECT N, K FROM P ORDER BY 2 DESC, 1"),
            (std::vector<std::string>{"1|3", "3|2", "5|2", "2|1", "6|1", "4|NULL"}));
  EXPECT_EQ(Query("SELECT X.N, X.K FROM P X ORDER BY X.K DESC, X.N DESC"),
            (std::vector<std::string>{"1|3", "5|2", "3|2", "6|1", "2|1", "4|NULL"}));
  EXPECT_EQ(Query("SELECT N * 10 AS T FROM P WHERE K = 2 ORDER BY T DESC"),
            (std::vector<std::string>{"50", "30"}));
  EXPECT_EQ(Query("SELECT N FROM P ORDER BY XYZ"), (std::vector<std::string>{"error 50"}));
  // The sort keys are columns of the result.
  EXPECT_EQ(Query("SELECT N FROM P ORDER BY K"), (std::vector<std::string>{"error 50"}));
}

TEST_F(OrderTest, TopStopsThePlanOrKeepsTheFirstSortedRows) {
  TQvlStatement& s = Statement("SELECT TOP 2 N FROM P WHERE N > 1");
  ASSERT_EQ(s.Prepare(), 0);
  EXPECT_EQ(s.Execute(), 2);
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"2", "3"}));
  // Without ORDER BY the plan is asked for no further combination: N = 1 was refused by
  // the condition, 2 and 3 were taken.
  auto* result = static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()));
  EXPECT_EQ(result->PlanRowsRead(), 3);
  EXPECT_EQ(Query("SELECT TOP 3 N, NAME FROM P ORDER BY NAME DESC, N"),
            (std::vector<std::string>{"5|gamma", "1|beta", "4|beta"}));
  EXPECT_EQ(Query("SELECT TOP 10 N FROM P WHERE K = 1 ORDER BY N DESC"),
            (std::vector<std::string>{"6", "2"}));
  // TOP n is the first n rows of the whole order, equal keys (NULL, alpha, beta twice)
  // in the order the rows were found, also where the cut falls between equal keys.
  for (const char* order : {"NAME", "NAME DESC", "K DESC, NAME"}) {
    const std::string tail = std::string(" NAME, K, N FROM P ORDER BY ") + order;
    const std::vector<std::string> all = Query("SELECT" + tail);
    ASSERT_EQ(all.size(), 6u);
    for (size_t n = 1; n <= 7; ++n)
      EXPECT_EQ(Query("SELECT TOP " + std::to_string(n) + tail),
                std::vector<std::string>(all.begin(), all.begin() + long(std::min<size_t>(n, 6))))
          << order << " TOP " << n;
  }
}

// Sort keys taken from the base records in place (plain number and date columns of one
// relation) against an ordering of the same values worked out here: NULL first (last when
// descending), equal keys in record order, TOP the first rows of the whole order. Keys the
// in-place form does not cover (a text, a calculation, two relations) are computed from the
// result records and give the same orders.
TEST_F(SqlTest, SortKeysFromBaseRecordsFollowTheColumnOrder) {
  // Per row: I (Int16), L (LongInt), B (Int64), F (Float, quarters), D (Date), S (a letter),
  // G (Float, no NULL); all small ranges, so keys repeat.
  constexpr int Columns = 7;
  const char* names[Columns] = {"I", "L", "B", "F", "D", "S", "G"};
  std::mt19937 random(20261214);
  std::vector<std::array<std::optional<int64_t>, Columns>> values;
  std::vector<TRow> rows;
  for (int id = 1; id <= 60; ++id) {
    std::array<std::optional<int64_t>, Columns> v;
    for (int c = 0; c < Columns; ++c)
      if (c == 6 || random() % 5 != 0) v[size_t(c)] = int64_t(random() % 7) - 3;
    char f[32], d[32], g[32];
    std::snprintf(f, sizeof f, "%.2f", v[3] ? double(*v[3]) / 4 : 0.0);
    std::snprintf(d, sizeof d, "%02d.10.2026", v[4] ? int(10 + *v[4]) : 1);
    std::snprintf(g, sizeof g, "%.2f", double(*v[6]) / 4);
    auto text = [&](int c, std::string t) { return v[size_t(c)] ? TCell(t) : TCell(); };
    rows.push_back({std::to_string(id), text(0, std::to_string(v[0].value_or(0))),
                    text(1, std::to_string(v[1].value_or(0) * 1000)),
                    text(2, std::to_string(v[2].value_or(0) * 1000000000000LL)), text(3, f),
                    text(4, d), text(5, std::string(1, char('d' + v[5].value_or(0)))), g});
    values.push_back(v);
  }
  MakeTable("S",
            {{"ID", qctLongInt, 0, 0, "", ""},
             {"I", qctInt16, 0, qcoNullable, "", ""},
             {"L", qctLongInt, 0, qcoNullable, "", ""},
             {"B", qctInt64, 0, qcoNullable, "", ""},
             {"F", qctFloat, 2, qcoNullable, "", ""},
             {"D", qctDate, 0, qcoNullable, "", ""},
             {"S", qctString, 4, qcoNullable, "", ""},
             {"G", qctFloat, 2, 0, "", ""}},
            rows, {{"byid", "ID"}});
  MakeTable("ONE", PartColumns(), {{"1", "x", "1"}});
  // The ids of the rows in the order of the levels (column, descending).
  auto expected = [&](const std::vector<std::pair<int, bool>>& levels) {
    std::vector<int> ids(values.size());
    std::iota(ids.begin(), ids.end(), 1);
    std::stable_sort(ids.begin(), ids.end(), [&](int x, int y) {
      for (const auto& [c, descending] : levels) {
        const auto& a = c < 0 ? std::optional<int64_t>(x) : values[size_t(x - 1)][size_t(c)];
        const auto& b = c < 0 ? std::optional<int64_t>(y) : values[size_t(y - 1)][size_t(c)];
        if (a == b) continue;
        return (a < b) != descending; // an empty optional sorts first
      }
      return false;
    });
    std::vector<std::string> texts;
    for (int id : ids)
      texts.push_back(std::to_string(id));
    return texts;
  };
  auto run = [&](const std::string& text, bool& inPlace, bool& batched) {
    TQvlStatement& s = Statement(text);
    std::vector<std::string> ids;
    if (s.Prepare() < 0 || s.Execute() < 0) return std::vector<std::string>{"error"};
    auto* result = static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()));
    inPlace = result->SortedInPlace();
    batched = result->ReadInBatches();
    for (const std::string& row : Rows(s))
      ids.push_back(row.substr(0, row.find('|')));
    s.Unprepare();
    return ids;
  };
  struct TCase {
    std::vector<std::pair<int, bool>> Levels;
    std::string Select; // empty: "SELECT ID, <the key columns> FROM S"
    bool InPlace = true;
    // The records read in batches straight from the table, not stepped through the plan.
    bool Batched = true;
  };
  const std::vector<TCase> cases = {
      {{{3, false}}, "", true},
      {{{3, true}}, "", true},
      {{{1, false}, {3, true}}, "", true},
      {{{0, true}, {2, false}}, "", true},
      {{{4, false}, {1, true}}, "", true},
      {{{2, true}, {0, false}, {4, true}, {3, false}, {1, false}}, "", true},
      {{{-1, true}}, "", true},
      {{{6, false}, {-1, true}}, "", true},
      // In place, but the plan's rows are stepped: a condition decides each row, or an
      // index range gives them.
      {{{3, true}}, "SELECT ID, F FROM S WHERE ID > 0 ORDER BY F DESC", true, false},
      {{{0, false}}, "SELECT ID, I FROM S WHERE G >= -1 OR G < -1 ORDER BY I", true, false},
      {{{3, false}}, "SELECT ID, F FROM S WHERE ID BETWEEN 1 AND 60 ORDER BY F", true, false},
      // Computed from the result records: a text key, a calculated key, two relations.
      {{{5, false}, {3, true}}, "", false, false},
      {{{3, true}}, "SELECT ID, F * 1 AS X FROM S ORDER BY X DESC", false, false},
      {{{3, false}, {1, true}},
       "SELECT S.ID, S.F, S.L FROM S CROSS JOIN ONE ORDER BY S.F, S.L DESC",
       false,
       false},
  };
  for (const TCase& c : cases) {
    std::string select = c.Select;
    if (select.empty()) {
      std::string list, order;
      for (const auto& [column, descending] : c.Levels) {
        const std::string name = column < 0 ? "ID" : names[column];
        if (column >= 0) list += ", " + name;
        order += (order.empty() ? " ORDER BY " : ", ") + name + (descending ? " DESC" : "");
      }
      select = "SELECT ID" + list + " FROM S" + order;
    }
    const std::vector<std::string> all = expected(c.Levels);
    for (size_t top : {size_t(0), size_t(1), size_t(7), size_t(60), size_t(61)}) {
      std::string text = select;
      if (top > 0) text.insert(6, " TOP " + std::to_string(top));
      bool inPlace = !c.InPlace, batched = !c.Batched;
      EXPECT_EQ(run(text, inPlace, batched),
                std::vector<std::string>(all.begin(),
                                         all.begin() + long(top ? std::min<size_t>(top, 60) : 60)))
          << text;
      EXPECT_EQ(inPlace, c.InPlace) << text;
      EXPECT_EQ(batched, c.Batched) << text;
    }
  }
}

namespace {
// Runs change over table T of the directory in a process of its own, with a catalog of
// its own: its exit code (10 when the table cannot be opened).
TKillOutcome ChangeInOtherProcess(const std::string& dir,
                                  const std::function<int(TQvlAccessor&)>& change) {
  return RunUntilKilled([&] {
    TQvlServices services(3);
    services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    services.SetLockFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    services.StationId = 9;
    TQvlCatalog other(&services);
    other.StartUnlockThread = false;
    other.Open();
    const TQvlRltnIdx r = other.OpenTable("T", "", 15, false, false, false);
    if (r < 1) return 10;
    const int code = change(*other.GetAccessor(r));
    other.Close();
    return code;
  });
}
} // namespace

// The batched reads of a TOP over one table give the table as it stands at each run: a
// record deleted earlier (the table's last record moves into its number) and the changes
// another process made between two runs.
TEST_F(SqlTest, TopOverOneTableReadsTheTableAsItStandsAtEachRun) {
  // The table lock files are shared between the processes.
  Services->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  std::map<int, double> amounts; // ID -> AMOUNT
  std::vector<TRow> rows;
  for (int id = 1; id <= 700; ++id) {
    amounts[id] = double((id * 7919) % 97) / 4; // repeated amounts: ties at the TOP's end
    rows.push_back({std::to_string(id), std::to_string(amounts[id])});
  }
  MakeTable("T", {{"ID", qctLongInt, 0, 0, "", ""}, {"AMOUNT", qctFloat, 2, 0, "", ""}}, rows);
  // Ties keep the order in which the table holds the records.
  std::vector<int> order;
  auto expected = [&](size_t top) {
    std::vector<int> ids = order;
    std::stable_sort(ids.begin(), ids.end(), [&](int x, int y) { return amounts[x] > amounts[y]; });
    std::vector<std::string> texts;
    for (size_t i = 0; i < std::min(top, ids.size()); ++i)
      texts.push_back(std::to_string(ids[i]));
    return texts;
  };
  auto run = [&](size_t top) {
    TQvlStatement& s =
        Statement("SELECT TOP " + std::to_string(top) + " ID, AMOUNT FROM T ORDER BY AMOUNT DESC");
    std::vector<std::string> ids;
    if (s.Prepare() < 0 || s.Execute() < 0) return std::vector<std::string>{"error"};
    EXPECT_TRUE(
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->ReadInBatches());
    for (const std::string& row : Rows(s))
      ids.push_back(row.substr(0, row.find('|')));
    s.Unprepare();
    return ids;
  };
  for (int id = 1; id <= 700; ++id)
    order.push_back(id);
  EXPECT_EQ(run(10), expected(10));
  EXPECT_EQ(run(300), expected(300));

  // Another process deletes the best record and the one at the start of the second batch,
  // and appends a new best one.
  const int best = std::stoi(run(1).at(0));
  Catalog->UnlockSweep(1000 + 1000000); // the deferred read lock is given back
  const TKillOutcome child = ChangeInOtherProcess(Dir.Path(), [&](TQvlAccessor& a) {
    for (int recNo : {best, 257})
      if (a.GotoRecord(recNo) != 0 || a.DeleteRecord() != 0) return 11;
    if (a.Append() != 0 || a.SetAsStringA(1, "701", false) != 0 ||
        a.SetAsStringA(2, "99.5", false) != 0 || a.Post() != 0)
      return 12;
    return a.Relation()->RecordCount() == 699 ? 0 : 13;
  });
  ASSERT_EQ(child.ExitCode, 0);

  // Each delete moved the table's last record into the deleted number (order[n - 1] is
  // the ID of record n).
  for (int recNo : {best, 257}) {
    order[size_t(recNo - 1)] = order.back();
    order.pop_back();
  }
  amounts[701] = 99.5;
  order.push_back(701);
  EXPECT_EQ(run(10), expected(10));
  EXPECT_EQ(run(700), expected(700));
}

// A query of one table whose condition reads only plain columns searches the table in
// batches, evaluating the condition on the batch's records; any other plan steps its
// accessor. Either way the rows are those the condition admits, in record order.
TEST_F(SqlTest, OneTableSearchReadsInBatchesWhereItsConditionIsPlain) {
  std::vector<TRow> rows;
  for (int id = 1; id <= 300; ++id)
    rows.push_back({std::to_string(id), id % 11 == 0 ? TCell() : std::to_string(id * 37 % 1000),
                    (id % 3 ? "a" : "b") + std::to_string(id)});
  MakeTable("T",
            {{"ID", qctLongInt, 0, 0, "", ""},
             {"N", qctLongInt, 0, qcoNullable, "", ""},
             {"NAME", qctString, 10, qcoNullable, "", ""}},
            rows, {{"byid", "ID"}});
  auto n = [](int id) { return id % 11 == 0 ? std::optional<int>() : id * 37 % 1000; };
  auto name = [](int id) { return (id % 3 ? "a" : "b") + std::to_string(id); };
  auto ids = [](const std::function<bool(int)>& admits, size_t top = 300) {
    std::vector<std::string> texts;
    for (int id = 1; id <= 300 && texts.size() < top; ++id)
      if (admits(id)) texts.push_back(std::to_string(id));
    return texts;
  };
  const struct {
    std::string Select;
    std::vector<std::string> Ids;
    bool Batched;
  } cases[] = {
      {"SELECT ID FROM T WHERE N >= 100 AND N <= 200",
       ids([&](int id) { return n(id) && *n(id) >= 100 && *n(id) <= 200; }), true},
      {"SELECT ID FROM T WHERE NAME LIKE 'b%' OR N IS NULL",
       ids([&](int id) { return name(id)[0] == 'b' || !n(id); }), true},
      {"SELECT ID FROM T WHERE NOT (N < 990) OR N + 1 = ID",
       ids([&](int id) { return n(id) && (*n(id) >= 990 || *n(id) + 1 == id); }), true},
      // The run stops after the fifth row, inside a batch.
      {"SELECT TOP 5 ID FROM T WHERE N > 500", ids([&](int id) { return n(id) > 500; }, 5), true},
      {"SELECT ID FROM T WHERE N > 5000", {}, true},
      // An index range, a function, a sub-query: the accessor is stepped.
      {"SELECT ID FROM T WHERE ID = 7 AND N = 259", {"7"}, false},
      {"SELECT ID FROM T WHERE UPPER(NAME) = 'B9'", {"9"}, false},
      {"SELECT ID FROM T WHERE N IN (SELECT N FROM T WHERE ID < 3)", {"1", "2"}, false},
  };
  for (const auto& c : cases) {
    TQvlStatement& s = Statement(c.Select);
    ASSERT_EQ(s.Prepare(), 0) << c.Select << ": " << Services->LastErrorMsg();
    ASSERT_GE(s.Execute(), 0) << c.Select << ": " << Services->LastErrorMsg();
    auto* result = static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()));
    EXPECT_EQ(result->QueryExecutionPlan()->SearchesInBatches(), c.Batched) << c.Select;
    EXPECT_EQ(Rows(s), c.Ids) << c.Select;
    s.Unprepare();
  }
}

// A prepared search run again reads the table as it stands then: another process's
// deletions (the last record moves into the deleted number), change and new record.
TEST_F(SqlTest, BatchedSearchReadsTheTableAsItStandsAtEachRun) {
  Services->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  std::map<int, int> amounts; // ID -> AMOUNT
  std::vector<TRow> rows;
  std::vector<int> order; // order[n - 1]: the ID of record n
  for (int id = 1; id <= 200; ++id) {
    amounts[id] = id * 7919 % 101;
    rows.push_back({std::to_string(id), std::to_string(amounts[id])});
    order.push_back(id);
  }
  MakeTable("T", {{"ID", qctLongInt, 0, 0, "", ""}, {"AMOUNT", qctLongInt, 0, 0, "", ""}}, rows);
  TQvlStatement& s = Statement("SELECT ID FROM T WHERE AMOUNT >= :LOW");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  const TQvlDataType* longInt = TQvlDataType::GetDataType(qctLongInt, true, int16_t(6));
  TQvlDataValue low;
  longInt->SetInteger(low, 90);
  ASSERT_EQ(s.SetParamValue("LOW", low, longInt), 0);
  auto expected = [&] {
    std::vector<std::string> texts;
    for (int id : order)
      if (amounts[id] >= 90) texts.push_back(std::to_string(id));
    return texts;
  };
  auto run = [&] {
    if (s.Execute() < 0) return std::vector<std::string>{"error"};
    EXPECT_TRUE(static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))
                    ->QueryExecutionPlan()
                    ->SearchesInBatches());
    return Rows(s);
  };
  EXPECT_EQ(run(), expected());

  Catalog->UnlockSweep(1000 + 1000000); // the deferred read lock is given back
  // Records 16 and 17 stand at the end and the start of the first two batches.
  const int changed = order[49];
  const TKillOutcome child = ChangeInOtherProcess(Dir.Path(), [](TQvlAccessor& a) {
    for (int recNo : {16, 17})
      if (a.GotoRecord(recNo) != 0 || a.DeleteRecord() != 0) return 11;
    if (a.GotoRecord(50) != 0 || a.Edit() != 0 || a.SetAsStringA(2, "95", false) != 0 ||
        a.Post() != 0)
      return 12;
    if (a.Append() != 0 || a.SetAsStringA(1, "201", false) != 0 ||
        a.SetAsStringA(2, "100", false) != 0 || a.Post() != 0)
      return 13;
    return 0;
  });
  ASSERT_EQ(child.ExitCode, 0);
  for (int recNo : {16, 17}) {
    order[size_t(recNo - 1)] = order.back();
    order.pop_back();
  }
  amounts[changed] = 95;
  amounts[201] = 100;
  order.push_back(201);
  EXPECT_EQ(run(), expected());
}

// The accessor's own path decides the rows when it is not the plain record-number walk:
// read backwards, equal keys come in that order.
TEST_F(SqlTest, SortedRunStepsTheAccessorWhenItsPathIsNotThePlainWalk) {
  std::vector<TRow> rows;
  for (int id = 1; id <= 9; ++id)
    rows.push_back({std::to_string(id), std::to_string(id % 3)});
  MakeTable("T", {{"ID", qctLongInt, 0, 0, "", ""}, {"AMOUNT", qctFloat, 2, 0, "", ""}}, rows);
  TQvlStatement& s = Statement("SELECT TOP 4 ID, AMOUNT FROM T ORDER BY AMOUNT DESC");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_GE(s.Execute(), 0) << Services->LastErrorMsg();
  auto* result = static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()));
  EXPECT_TRUE(result->ReadInBatches());
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"2|2", "5|2", "8|2", "1|1"}));
  result->AccessorSet()->GetPrimaryAccessor()->SetAccess(QvlRecordNoAccess, true);
  ASSERT_EQ(result->Recalc(), 0) << Services->LastErrorMsg();
  EXPECT_TRUE(result->SortedInPlace());
  EXPECT_FALSE(result->ReadInBatches());
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"8|2", "5|2", "2|2", "7|1"}));
}

// ---- parameters --------------------------------------------------------------------------

TEST_F(OrderTest, ParametersByNameAndPositionAcrossExecutions) {
  const TQvlDataType* longInt = TQvlDataType::GetDataType(qctLongInt, true, int16_t(6));
  auto value = [&](int64_t n) {
    TQvlDataValue v;
    longInt->SetInteger(v, n);
    return v;
  };
  TQvlStatement& named = Statement("SELECT N FROM P WHERE N > :LOW AND K = :KEY");
  ASSERT_EQ(named.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(named.SetParamValue("LOW", value(1), longInt), 0);
  ASSERT_EQ(named.SetParamValue("key", value(2), longInt), 0);
  EXPECT_EQ(named.Execute(), 2);
  EXPECT_EQ(Rows(named), (std::vector<std::string>{"3", "5"}));
  // New values, the same preparation; the transfer form reads the text.
  ASSERT_EQ(named.SetParamValue("LOW", "4", 1), 0);
  EXPECT_EQ(named.Execute(), 1);
  EXPECT_EQ(Rows(named), (std::vector<std::string>{"5"}));
  // A NULL parameter selects nothing.
  ASSERT_EQ(named.SetParamValue("KEY", "", -1), 0);
  EXPECT_EQ(named.Execute(), 0);

  TQvlStatement& positional =
      Statement("SELECT N FROM P WHERE N BETWEEN ? AND ? ORDER BY N DESC", 1);
  ASSERT_EQ(positional.Prepare(), 0) << Services->LastErrorMsg();

  ASSERT_EQ(positional.SetParamValue(1, value(2), longInt), 0);
  ASSERT_EQ(positional.SetParamValue(2, value(4), longInt), 0);
  EXPECT_EQ(positional.Execute(), 3);
  EXPECT_EQ(Rows(positional), (std::vector<std::string>{"4", "3", "2"}));
  EXPECT_EQ(positional.SetParamValue(3, value(4), longInt), -43);
}

// A range statistic's statement, prepared once and run for range after range: dates as
// texts under the Hungarian collation (plain digits and full stops compared as they
// stand, a hyphen or a letter by the collator), amounts as floats against whole-number
// parameters, and parameters that change between the runs, NULL among them.
TEST_F(OrderTest, RangeParametersOfOnePreparedGroupingAcrossExecutions) {
  MakeTable("R",
            {{"D", qctString, 10, qcoNullable, "Hungarian_CS_AS", ""},
             {"A", qctFloat, 2, qcoNullable, "", ""}},
            {{"2016.03.10", "100"},
             {"2016.03.10", "2.5"},
             {"2016.11.20", "15000"},
             {"2016.3.9", "7"},
             {"2016-03-10", "40"},
             {"2016.03.1a", "1"},
             {std::nullopt, "3"},
             {"2017.01.01", std::nullopt}});
  TQvlStatement& dates = Statement("SELECT D, COUNT(D), SUM(A) FROM R WHERE (D >= :Kezd) AND "
                                   "(D <= :Zar) GROUP BY D");
  ASSERT_EQ(dates.Prepare(), 0) << Services->LastErrorMsg();
  const struct {
    const char *Low, *High;
    std::vector<std::string> Rows;
  } dateRanges[] = {
      {"2016.03.10", "2016.03.10", {"2016.03.10|2|102.5"}},
      {"2016.03.01", "2016.03.31", {"2016.03.10|2|102.5", "2016.03.1a|1|1"}},
      {"2016.04", "2016.9", {"2016.11.20|1|15000", "2016.3.9|1|7"}},
      // The hyphen only breaks ties: "2016-03-10" is read as 20160310, after every
      // "2016." text.
      {"2016.12.31", "2017.01.01", {"2016.3.9|1|7", "2016-03-10|1|40", "2017.01.01|1|NULL"}},
      {"2017", "2016", {}},
  };
  for (const auto& range : dateRanges) {
    ASSERT_EQ(dates.SetParamValue("Kezd", range.Low, int32_t(strlen(range.Low))), 0);
    ASSERT_EQ(dates.SetParamValue("Zar", range.High, int32_t(strlen(range.High))), 0);
    ASSERT_GE(dates.Execute(), 0) << Services->LastErrorMsg();
    EXPECT_EQ(Rows(dates), range.Rows) << range.Low << " - " << range.High;
  }

  TQvlStatement& amounts =
      Statement("SELECT COUNT(A), SUM(A) FROM R WHERE (A >= :Kezd) AND (A <= :Zar)");
  ASSERT_EQ(amounts.Prepare(), 0) << Services->LastErrorMsg();
  const TQvlDataType* longInt = TQvlDataType::GetDataType(qctLongInt, true, int16_t(6));
  const struct {
    std::optional<int64_t> Low, High;
    std::string Row;
  } amountRanges[] = {
      {0, 10, "4|13.5"},
      {3, 100, "4|150"},
      {100, 100, "1|100"},
      {std::nullopt, 100, "0|NULL"},
      {1, 15000, "7|15153.5"},
      {2, 2, "0|NULL"},
      {-5, std::nullopt, "0|NULL"},
  };
  for (const auto& range : amountRanges) {
    auto set = [&](const char* name, std::optional<int64_t> bound) {
      if (!bound) return amounts.SetParamValue(name, "", -1);
      TQvlDataValue v;
      longInt->SetInteger(v, *bound);
      return amounts.SetParamValue(name, v, longInt);
    };
    ASSERT_EQ(set("Kezd", range.Low), 0);
    ASSERT_EQ(set("Zar", range.High), 0);
    ASSERT_GE(amounts.Execute(), 0) << Services->LastErrorMsg();
    EXPECT_EQ(Rows(amounts), std::vector<std::string>{range.Row})
        << range.Low.value_or(-99) << " - " << range.High.value_or(-99);
  }
}

// ---- live results ------------------------------------------------------------------------

TEST_F(OrderTest, LiveResultEditsReachTheBaseTable) {
  TQvlStatement& s = Statement("SELECT * FROM P WHERE K = 2");
  ASSERT_EQ(s.Prepare(), 0);
  ASSERT_EQ(s.Execute(), 2);
  auto* result = static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()));
  ASSERT_TRUE(result->IsLive());
  EXPECT_FALSE(result->GetReadOnly());
  EXPECT_EQ(result->Rights() & 8, 8);
  std::vector<uint8_t> rec(size_t(result->RecordSize()));
  // Change row 1's name, delete row 2, append a row.
  ASSERT_EQ(result->ReadRecord(1, rec.data()), 0);
  const AnsiString changed = "changed";
  ASSERT_EQ(result->SetAsStringA(rec.data(), 2, &changed, false), 0);
  ASSERT_EQ(result->ReplaceRecord(rec.data(), nullptr, {}, 1), 0) << Services->LastErrorMsg();
  ASSERT_EQ(result->DeleteRecord(rec.data(), 2), 0) << Services->LastErrorMsg();
  EXPECT_EQ(result->RecordCount(), 1);
  ASSERT_EQ(result->InitRecord(rec.data(), true), 0);
  const AnsiString k = "7", name = "new", n = "70";
  ASSERT_EQ(result->SetAsStringA(rec.data(), 1, &k, false), 0);
  ASSERT_EQ(result->SetAsStringA(rec.data(), 2, &name, false), 0);
  ASSERT_EQ(result->SetAsStringA(rec.data(), 3, &n, false), 0);
  EXPECT_EQ(result->AppendRecord(rec.data(), {}), 2) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"2|changed|3", "7|new|70"}));
  EXPECT_EQ(Sorted(Query("SELECT K, NAME, N FROM P")),
            (std::vector<std::string>{"1|NULL|2", "1|alpha|6", "2|changed|3", "3|beta|1",
                                      "7|new|70", "NULL|beta|4"}));
  // A result over two relations is read only.
  TQvlStatement& joined = Statement("SELECT A.N FROM P A, P B WHERE A.N = B.N");
  ASSERT_EQ(joined.Prepare(), 0);
  ASSERT_EQ(joined.Execute(), 6);
  TQvlRelation* two = Catalog->GetRelation(joined.ResultRltnIdx());
  EXPECT_TRUE(two->GetReadOnly());
  EXPECT_LT(two->DeleteRecord(rec.data(), 1), 0);
}

// ---- plans and failures ------------------------------------------------------------------

TEST_F(SqlTest, PlanTextsShowJoinOrderAndIndexes) {
  MakeTable("H", PartColumns(), {{"1", "a", "1"}, {"2", "b", "2"}}, {{"hk", "K"}});
  MakeTable("I", PartColumns(), {{"1", "x", "10"}, {"1", "y", "11"}}, {{"ik", "K"}});
  auto plan = [&](const std::string& text) {
    TQvlStatement& s = Statement(text);
    EXPECT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    std::string p = s.PlanText();
    s.Unprepare();
    return p;
  };
  // The restricted table is read first (once: a temporary index on the restricting column
  // would cost more than the scan); the other is reached through its index on the join
  // column.
  EXPECT_EQ(plan("SELECT H.N, I.N FROM H INNER JOIN I ON H.K = I.K WHERE I.N = 10"),
            "AliasForI\r\nIJ AliasForH(K)");
  EXPECT_EQ(plan("SELECT H.N FROM H LEFT OUTER JOIN I ON H.K = I.K"),
            "AliasForH\r\nLJ AliasForI(K)");
  EXPECT_EQ(plan("SELECT H.N FROM H FULL OUTER JOIN I ON H.K = I.K"), "AliasForH\r\nFJ AliasForI");
  // A cross join prints no operator. Two small tables are read through: a temporary
  // index would cost more than the rows it saves.
  EXPECT_EQ(plan("SELECT H.N FROM H, I WHERE H.N = 1"), "AliasForHAliasForI");
  EXPECT_EQ(plan("SELECT H.N FROM H, I WHERE H.N = 1 AND I.N = H.N"), "AliasForHAliasForI");
  EXPECT_EQ(plan("SELECT N FROM H WHERE K = 2"), "AliasForH(K)");
  // A larger table read again for every row of a larger one before it gets a temporary
  // index on its joined column; the first table, read once, gets none. Joined by whole
  // numbers it is read into memory by that column instead: no index is made.
  std::vector<TRow> many;
  for (int i = 0; i < 300; ++i)
    many.push_back({std::to_string(i), "m" + std::to_string(i), std::to_string(i)});
  MakeTable("BH", PartColumns(), many);
  MakeTable("BI", PartColumns(), many);
  EXPECT_EQ(plan("SELECT BH.N FROM BH, BI WHERE BI.NAME = BH.NAME"),
            "AliasForBHAliasForBI(NAME)");
  EXPECT_EQ(plan("SELECT BH.N FROM BH, BI WHERE BI.N = BH.K"), "AliasForBHAliasForBI");
  // The small table goes first: BH read once per row of I is 2 + 2 * 300 rows, I read
  // once per row of BH 300 + 300 * 2; no temporary index pays for two probes.
  EXPECT_EQ(plan("SELECT BH.N FROM BH, I WHERE I.N = BH.K"), "AliasForIAliasForBH");
  // An inner join reads second the side its own index reaches, though the other side
  // has no restriction of its own.
  EXPECT_EQ(plan("SELECT BH.N FROM H INNER JOIN BH ON BH.K = H.K WHERE H.N = 1"),
            "AliasForBH\r\nIJ AliasForH(K)");
}

TEST_F(SqlTest, FailuresGiveTheirCodes) {
  MakeTable("P", PartColumns(), {{"1", "a", "1"}});
  OpenCatalog();
  TQvlStatement s(Catalog.get());
  EXPECT_EQ(s.SetText("SELECT N\nFROM P WHERE N >"), -59);
  EXPECT_EQ(s.LastErrorRow(), 2);
  EXPECT_GT(s.LastErrorCol(), 1);
  EXPECT_EQ(s.Commands().CommandCount(), 0);
  ASSERT_EQ(s.SetText("SELECT N FROM P"), 0);
  EXPECT_EQ(s.Execute(), -46);
  EXPECT_EQ(s.AddParameter("X", qctLongInt, 0), 0);
  EXPECT_EQ(s.AddParameter("x", qctString, 10), -71);
  EXPECT_EQ(s.SetParamValue("X", "abc", 3), -100);
  EXPECT_EQ(s.SetParamValue("NOPE", "1", 1), -43);
  EXPECT_EQ(Services->LastErrorCode(), 50);
  // SetText on a prepared statement unprepares it.
  ASSERT_EQ(s.Prepare(), 0);
  ASSERT_NE(s.ResultRltnIdx(), 0);
  const TQvlRltnIdx used = Catalog->GetRelationCount();
  ASSERT_EQ(s.SetText("SELECT K FROM P"), 0);
  EXPECT_FALSE(s.IsPrepared());
  EXPECT_LT(Catalog->GetRelationCount(), used);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT * FROM NOPE", "error 37"},
      {"SELECT NOPE FROM P", "error 50"},
      {"SELECT X.N FROM P", "error 50"},
      {"SELECT Q.* FROM P", "error 50"},
      {"SELECT :U FROM P", "error 144"},
      {"SELECT K, N, COUNT(*) FROM P GROUP BY K", "error 172"},
      {"SELECT K FROM P GROUP BY K HAVING K IN (SELECT K FROM P)", "error 187"},
      {"SELECT DISTINCT K FROM P ORDER BY Q", "error 50"},
      {"SELECT K FROM P UNION SELECT K, N FROM P", "error 57"},
      {"SELECT N FROM P WHERE NAME = 1", "error 44"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Query(text), (std::vector<std::string>{expected})) << text;
  // Nothing stays open of the failed preparations but the base table.
  EXPECT_EQ(Catalog->GetRelationCount(), 1);
}

TEST_F(SqlTest, ColumnNamesLabelsAndSelfJoins) {
  MakeTable("P", PartColumns(), {{"1", "a", "1"}, {"2", "b", "2"}, {"1", "c", "3"}});
  TQvlStatement& s =
      Statement("SELECT A.N, B.N, A.N + B.N, A.NAME AS Label FROM P A INNER JOIN P B ON A.K = B.K "
                "WHERE A.N < B.N");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(s.Execute(), 1);
  TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
  std::vector<std::string> names;
  for (int16_t c = 1; c <= result->ColumnCount(); ++c)
    names.push_back(result->GetColumnDef(c)->Name);
  EXPECT_EQ(names[0], "N");
  EXPECT_EQ(names[1], "N_1");
  EXPECT_EQ(names[3], "Label");
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"1|3|4|a"}));
  EXPECT_EQ(Sorted(Query("SELECT * FROM P A, P B WHERE A.N = B.N - 1")),
            (std::vector<std::string>{"1|a|1|2|b|2", "2|b|2|1|c|3"}));
}

// ---- standard functions and CASE -------------------------------------------------------

TEST_F(SqlTest, ScalarFunctionsAndCaseInSelectLists) {
  MakeTable("F",
            {{"NAME", qctString, 12, qcoNullable, "", ""},
             {"N", qctLongInt, 0, qcoNullable, "", ""},
             {"X", qctFloat, 2, qcoNullable, "", ""},
             {"D", qctDate, 0, qcoNullable, "", ""}},
            {{"Alpha", "-3", "2.456", "09.08.2015"},
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"UPPER(NAME)", {"ALPHA", "NULL"}},
      {"LOWER(NAME)", {"alpha", "NULL"}},
      {"CHAR_LENGTH(NAME)", {"5", "NULL"}},
      {"SUBSTRING(NAME FROM 2 FOR 3)", {"lph", "NULL"}},
      {"SUBSTRING(NAME FROM 3)", {"pha", "NULL"}},
      {"TRIM('  x  ')", {"x", "x"}},
      {"TRIM(LEADING 'A' FROM NAME)", {"lpha", "NULL"}},
      {"ABS(N)", {"3", "NULL"}},
      {"ROUND(X, 1)", {"2.5", "NULL"}},
      {"CEILING(X)", {"3", "NULL"}},
      {"FLOOR(X)", {"2", "NULL"}},
      {"EXTRACT(YEAR FROM D)", {"2015", "NULL"}},
      {"EXTRACT(MONTH FROM D)", {"8", "NULL"}},
      {"CASE WHEN N < 0 THEN 'neg' WHEN N > 0 THEN 'pos' END", {"neg", "NULL"}},
      {"CASE N WHEN -3 THEN 1 ELSE 2 END", {"1", "2"}},
      {"CAST(N AS VARCHAR(10))", {"-3", "NULL"}},
      {"CAST('12' AS INTEGER) + 1", {"13", "13"}},
      {"CAST(NAME AS INTEGER)", {"NULL", "NULL"}},
  };
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(Query("SELECT " + expression + " FROM F"), expected) << expression;
  // A function's untyped parameter takes the function's argument type.
  TQvlStatement& s = Statement("SELECT NAME FROM F WHERE UPPER(NAME) = UPPER(:P)");
  ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(s.SetParamValue("P", "alpha", 5), 0);
  EXPECT_EQ(s.Execute(), 1);
}

// A number a whole-number type cannot hold does not wrap into its low bits: the CAST
// fails, which gives null (or 0 for a NOT NULL target), as INSERT refuses the value.
TEST_F(SqlTest, CastOfAWholeNumberOutsideTheTargetsRangeIsNull) {
  MakeTable("ONE", {{"N", qctLongInt, 0, qcoNullable, "", ""}}, {{"1"}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CAST(0 AS BYTE)", "0"},
      {"CAST(255 AS BYTE)", "255"},
      {"CAST(-1 AS BYTE)", "NULL"},
      {"CAST(256 AS BYTE)", "NULL"},
      {"CAST(300 AS BYTE)", "NULL"},
      {"CAST(-32768 AS SMALLINT)", "-32768"},
      {"CAST(32767 AS SMALLINT)", "32767"},
      {"CAST(-32769 AS SMALLINT)", "NULL"},
      {"CAST(32768 AS SMALLINT)", "NULL"},
      {"CAST(40000 AS SMALLINT)", "NULL"},
      {"CAST(2147483647 AS SMALLINT)", "NULL"},
      {"CAST(-2147483648 AS INTEGER)", "-2147483648"},
      {"CAST(2147483647 AS INTEGER)", "2147483647"},
      {"CAST(-2147483649 AS INTEGER)", "NULL"},
      {"CAST(2147483648 AS INTEGER)", "NULL"},
      {"CAST(2147483647 AS AUTOINC)", "2147483647"},
      {"CAST(-1 AS AUTOINC)", "NULL"},
      {"CAST(2147483648 AS AUTOINC)", "NULL"},
      {"CAST('-9223372036854775808' AS BIGINT)", "-9223372036854775808"},
      {"CAST('9223372036854775807' AS BIGINT)", "9223372036854775807"},
      {"CAST('-9223372036854775809' AS BIGINT)", "NULL"},
      {"CAST('9223372036854775808' AS BIGINT)", "NULL"},
      {"CAST(1e19 AS BIGINT)", "NULL"},
      {"CAST(-1e19 AS BIGINT)", "NULL"},
      {"CAST(40000.0 AS SMALLINT)", "NULL"},
      {"CAST(255.4 AS BYTE)", "255"},
      {"CAST(2.5 AS INTEGER)", "2"},
      {"CAST(N + 39999 AS SMALLINT)", "NULL"},
      {"CAST(N + 32766 AS SMALLINT)", "32767"},
      {"CAST(40000 AS SMALLINT NOT NULL)", "0"},
      {"CAST(256 AS BYTE NOT NULL)", "0"},
      {"CAST(5 AS BOOLEAN)", "True"},
  };
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(Query("SELECT " + expression + " FROM ONE"), std::vector<std::string>{expected})
        << expression;
  // INSERT of the same value is refused with the range error.
  ASSERT_EQ(Exec("CREATE TABLE S (V SMALLINT)"), "0");
  EXPECT_EQ(Exec("INSERT INTO S VALUES (40000)"), "fail 81");
}

TEST_F(OrderTest, FailedConditionsMoveOnTheRelationThatDecidedThem) {
  auto combinations = [&](const std::string& text) {
    TQvlStatement& s = Statement(text);
    EXPECT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    EXPECT_EQ(s.Execute(), 0);
    return static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->PlanRowsRead();
  };
  // Decided by the outer relation: its row is passed over before the inner one is read,
  // so no combination is ever made.
  EXPECT_EQ(combinations("SELECT A.N FROM P A, P B WHERE A.N + 0 = 999"), 0);
  // Decided by the inner relation: every combination is tried (both relations restricted
  // alike, so the plan keeps the FROM order).
  EXPECT_EQ(combinations("SELECT A.N FROM P A, P B WHERE A.N + 0 > 0 AND B.N + 0 > 999"), 36);
  // A relation restricted by a predicate of its own is read first, though named last.
  EXPECT_EQ(combinations("SELECT A.N FROM P A, P B WHERE B.N + 0 = 999"), 0);
  // The predicates are judged in the plan's order: the outer relation's failure is seen
  // first and its row passed over, though its predicate is written last.
  EXPECT_EQ(combinations("SELECT A.N FROM P A, P B WHERE B.N + 0 > 999 AND A.N + 0 > 999"), 0);
  // An IN list of values is judged as soon as its relation has a row: no B row holds, so
  // no row of C is ever reached (A and B restricted alike keep the FROM order).
  EXPECT_EQ(combinations("SELECT A.N FROM P A, P B, P C WHERE A.N IN (1, 2, 3) AND "
                         "B.N IN (997, 998, 999)"),
            0);
}

TEST_F(OrderTest, InListsOfNumbersKeepTheirNullRules) {
  // K by N: 3, 1, 2, NULL, 2, 1. A NULL K is neither in a list nor out of it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"K IN (2, 3)", {"1", "3", "5"}},  {"K IN (3, 2)", {"1", "3", "5"}},
      {"NOT (K IN (2, 3))", {"2", "6"}}, {"K IN (-1, 1)", {"2", "6"}},
      {"K IN (3, 2.5)", {"1"}},          {"K IN (1, NULL)", {"2", "6"}},
      {"NOT (K IN (1, NULL))", {}},      {"N IN (6, 4, 2) AND K IN (1, 2)", {"2", "6"}},
  };
  for (const auto& [condition, expected] : cases)
    EXPECT_EQ(Query("SELECT N FROM P WHERE " + condition + " ORDER BY N"), expected) << condition;
}

TEST_F(OrderTest, EveryFromOrderOfACrossJoinReadsTheMostRestrictedTablesFirst) {
  std::vector<TRow> rows;
  for (int i = 1; i <= 20; ++i)
    rows.push_back({std::to_string(i % 4), "r", std::to_string(i)});
  for (const char* table : {"T1", "T2", "T3", "T4"})
    MakeTable(table, PartColumns(), rows);
  // T3 keeps one row, T1 three, T4 seven, T2 five: 1 * 3 * 7 * 5 rows.
  const std::string where = " WHERE T3.N = 5 AND T1.N IN (1, 2, 3) AND T4.N < 8 AND "
                            "T2.N IN (1, 2, 3, 4, 5)";
  std::vector<std::string> tables = {"T1", "T2", "T3", "T4"};
  std::vector<std::string> expected;
  for (int t1 = 1; t1 <= 3; ++t1)
    for (int t2 = 1; t2 <= 5; ++t2)
      for (int t4 = 1; t4 <= 7; ++t4)
        expected.push_back(std::to_string(t1) + "|" + std::to_string(t2) + "|5|" +
                           std::to_string(t4));
  std::sort(expected.begin(), expected.end());
  std::set<std::string> plans;
  std::set<int64_t> rowsRead;
  do {
    const std::string text = "SELECT T1.N, T2.N, T3.N, T4.N FROM " + tables[0] + ", " + tables[1] +
                             ", " + tables[2] + ", " + tables[3] + where;
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    plans.insert(s.PlanText());
    ASSERT_EQ(s.Execute(), 105) << text;
    rowsRead.insert(
        static_cast<TQvlResultSet*>(Catalog->GetRelation(s.ResultRltnIdx()))->PlanRowsRead());
    s.Unprepare();
    EXPECT_EQ(Sorted(Query(text)), expected) << text;
  } while (std::next_permutation(tables.begin(), tables.end()));
  // One plan for all 24 orders: by the rows each table keeps, fewest first.
  EXPECT_EQ(plans, (std::set<std::string>{"AliasForT3AliasForT1AliasForT4AliasForT2"}));
  EXPECT_EQ(rowsRead.size(), 1u);
}

namespace {

// A null memo is null in conditions as it is when printed, read through the accessor
// (WHERE) and through the record (the result's columns).
TEST_F(SqlTest, ANullMemoIsNullInConditions) {
  ASSERT_EQ(Exec("CREATE TABLE M (K INTEGER, T LONGVARCHAR)"), "0");
  ASSERT_EQ(Exec("INSERT INTO M VALUES (1, NULL)"), "1");
  ASSERT_EQ(Exec("INSERT INTO M VALUES (2, 'text')"), "1");
  EXPECT_EQ(Query("SELECT K, T FROM M WHERE T IS NULL"), (std::vector<std::string>{"1|NULL"}));
  EXPECT_EQ(Query("SELECT K FROM M WHERE T IS NOT NULL"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Query("SELECT K FROM M WHERE T = 'text' OR T IS NULL ORDER BY K"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Query("SELECT K FROM M WHERE NOT (T LIKE 't%')"), (std::vector<std::string>{"1"}));
}

} // namespace
