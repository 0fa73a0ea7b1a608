// Aggregates, GROUP BY and HAVING, DISTINCT and TOP, and UNION, EXCEPT and INTERSECT,
// against results worked out by hand.
#include "SqlTestSupport.h"
#include "SqliteTestSupport.h"

#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlSqlGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>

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

  // The rows of one execution and the way the groups were found ("hash", "index alone" ...).
  std::pair<TRows, std::string> RowsAndWay(const std::string& text) {
    TQvlStatement& s = Statement(text);
    if (s.Prepare() < 0 || s.Execute() < 0)
      return {TRows{"error " + std::to_string(Services->LastErrorCode())}, std::string()};
    auto result = std::make_pair(Rows(s), s.PlanText());
    s.Unprepare();
    const size_t line = result.second.rfind("GROUP BY ");
    result.second = line == std::string::npos ? "" : result.second.substr(line + 9);
    return result;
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

// COUNT, SUM, AVG, MIN and MAX of a bare number column read the record's bytes directly;
// the same column in parentheses goes through the expression. Both give the same rows for
// every number type, NULLs, negative numbers and decimals included, grouped and not.
TEST_F(GroupingTest, BareNumberColumnsAggregateAsExpressionsDo) {
  MakeTable("NUM",
            {Col("G", qctString, 5), Col("L", qctLongInt, 0, qcoNullable),
             Col("S", qctInt16, 0, qcoNullable), Col("W", qctInt64, 0, qcoNullable),
             Col("B", qctByte), Col("F", qctFloat, 2, qcoNullable), Col("D", qctFloat, 3),
             Col("K", qctLongInt)},
            {{"x", "-7", "300", "9000000000", "1", "0.1", "1.125", "1"},
             {"y", std::nullopt, std::nullopt, std::nullopt, "0", std::nullopt, "-2.5", "2"},
             {"x", "12", "-4", "-3", "255", "-0.35", "0.001", "3"},
             {"z", std::nullopt, "5", std::nullopt, "7", "12.2", "0", "4"},
             {"x", "3", std::nullopt, "1", "2", "0.2", "-0.126", "5"}});
  for (const char* column : {"L", "S", "W", "B", "F", "D", "K"}) {
    const std::string bare = column, parenthesised = "(" + bare + ")";
    for (const char* shape : {"SELECT G, COUNT(%), SUM(%), AVG(%), COUNT(*) FROM NUM GROUP BY G",
                              "SELECT COUNT(%), SUM(%), AVG(%), COUNT(*) FROM NUM WHERE K > 1",
                              "SELECT G, MIN(%), MAX(%), COUNT(*) FROM NUM GROUP BY G",
                              "SELECT MAX(%), MIN(%), MAX(%) FROM NUM WHERE K > 1"}) {
      auto text = [&](const std::string& operand) {
        std::string t = shape;
        for (size_t at; (at = t.find('%')) != std::string::npos;)
          t.replace(at, 1, operand);
        return t;
      };
      const TRows planned = Exec(text(bare));
      EXPECT_EQ(planned, Exec(text(parenthesised))) << text(bare);
      EXPECT_FALSE(planned.empty() || planned[0].rfind("error", 0) == 0) << text(bare);
    }
  }
  EXPECT_EQ(Exec("SELECT G, COUNT(L), SUM(L), AVG(F), COUNT(*) FROM NUM GROUP BY G"),
            (TRows{"x|3|8|-0.01666666666667|3", "y|0|NULL|NULL|1", "z|0|NULL|12.2|1"}));
  EXPECT_EQ(Exec("SELECT G, MIN(L), MAX(L), MIN(W), MAX(W), MIN(S), MAX(S), MIN(B), MAX(B) "
                 "FROM NUM GROUP BY G"),
            (TRows{"x|-7|12|-3|9000000000|-4|300|1|255", "y|NULL|NULL|NULL|NULL|NULL|NULL|0|0",
                   "z|NULL|NULL|NULL|NULL|5|5|7|7"}));
}

// Whole-number keys computed per row (dates' years, months and days, integer columns,
// literals, signs, +, - and *) are computed straight from the records; NULLs and values
// that wrap go through the expression. The groups are those of sorting the rows by the
// key computed through the expression.
TEST_F(GroupingTest, ComputedWholeNumberKeysGroupAsSortedRowsDo) {
  MakeTable("DT",
            {Col("D", qctDate), Col("E", qctDate, 0, qcoNullable),
             Col("I", qctLongInt, 0, qcoNullable), Col("S", qctInt16), Col("W", qctInt64),
             Col("V", qctFloat, 2)},
            {{"31.01.2024", "05.03.2020", "1", "7", "9000000000000000000", "1.5"},
             {"01.02.2024", std::nullopt, "2147483647", "-7", "5", "2.25"},
             {"15.06.2024", "31.03.2020", "-3", "32767", "-9000000000000000000", "0.5"},
             {"31.12.2023", std::nullopt, std::nullopt, "-32768", "0", "10"},
             {"02.01.2024", "06.03.2021", "1", "7", "9000000000000000000", "1"},
             {"31.01.1999", "01.01.2020", "-2147483648", "0", "1", "3"}});
  const char* const keys[] = {
      "EXTRACT(YEAR FROM D) * 100 + EXTRACT(MONTH FROM D)",
      "EXTRACT(DAY FROM E) - EXTRACT(MONTH FROM D) * 2",
      "-EXTRACT(YEAR FROM E)",
      "I + 1",
      "I * 2 - S",
      "-(I - 1) * S",
      "S * S * S",
      "W + W",
      "W * 3 - I",
      "(S + 1) * (S - 1)",
      "2 * 3 - S",
  };
  for (const char* key : keys) {
    const std::string text =
        std::string("SELECT ") + key + " AS K, COUNT(*), SUM(V) FROM DT GROUP BY " + key;
    const TRows planned = Exec(text);
    const size_t saved = TQvlSqlGrouping::MaxHashGroups;
    TQvlSqlGrouping::MaxHashGroups = 1;
    const TRows sorted = Exec(text);
    TQvlSqlGrouping::MaxHashGroups = saved;
    EXPECT_EQ(planned, sorted) << text;
    EXPECT_FALSE(planned.empty() || planned[0].rfind("error", 0) == 0)
        << text << ": " << planned[0];
  }
  EXPECT_EQ(Exec("SELECT EXTRACT(YEAR FROM D) * 100 + EXTRACT(MONTH FROM D) AS YM, COUNT(*) "
                 "FROM DT GROUP BY EXTRACT(YEAR FROM D) * 100 + EXTRACT(MONTH FROM D)"),
            (TRows{"199901|1", "202312|1", "202401|2", "202402|1", "202406|1"}));
}

// A stored float that is not finite is an error of the sum, read directly or not.
TEST_F(GroupingTest, AnInfiniteStoredFloatStopsTheSum) {
  {
    auto t = Create("INF", 6, {Col("G", qctString, 5), Col("F", qctFloat, 2)});
    t->SetRights(15);
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (double x : {1.5, std::numeric_limits<double>::infinity()}) {
      ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
      t->SetDouble(rec.data(), 2, x, false);
      ASSERT_GT(t->AppendRecord(rec.data(), {}), 0);
    }
    ASSERT_EQ(t->Close(), 0);
  }
  EXPECT_EQ(Exec("SELECT SUM(F) FROM INF"), TRows{"error 43"});
  EXPECT_EQ(Exec("SELECT G, AVG(F) FROM INF GROUP BY G"), TRows{"error 43"});
  EXPECT_EQ(Exec("SELECT COUNT(F) FROM INF"), TRows{"error 43"});
}

TEST_F(GroupingTest, HashedAndSortedGroupingAgree) {
  // Hashed groups against the intermediate rows sorted by key: at least that many groups.
  const auto agree = [&](const std::string& text, size_t groups) {
    const TRows hashed = Exec(text);
    const size_t saved = TQvlSqlGrouping::MaxHashGroups;
    TQvlSqlGrouping::MaxHashGroups = 1;
    const TRows sorted = Exec(text);
    TQvlSqlGrouping::MaxHashGroups = saved;
    EXPECT_GE(hashed.size(), groups) << text;
    EXPECT_EQ(hashed, sorted) << text;
  };
  agree("SELECT G, A, COUNT(*), SUM(F), MIN(N) FROM T GROUP BY G, A", 6);
  // Keys of one text level, ordered and merged by the collation: letter case, accents, a
  // sharp s against "ss", '^', trailing spaces, empty texts and NULLs; narrow and wide.
  const std::vector<std::string> texts = {"a",  "A",  "á", "Á",  "ab", "aß", "ass", "ASS",
                                          "a^", "a ", "",  "b",  "z",  "Z",  "é",   "e",
                                          "ő",  "o",  "Ö", "ab", "áb", "s",  "ß",   "Ab"};
  std::vector<TRow> rows;
  for (size_t i = 0; i < texts.size(); ++i)
    rows.push_back({std::to_string(i + 1), texts[i], texts[(i * 7) % texts.size()]});
  rows.push_back({"99", std::nullopt, std::nullopt});
  MakeTable("X",
            {Col("ID", qctLongInt), Col("N", qctString, 6, 32), Col("W", qctWideString, 6, 32)},
            rows);
  agree("SELECT N, COUNT(*), MAX(ID) FROM X GROUP BY N", 15);
  agree("SELECT W, COUNT(*), MIN(ID) FROM X GROUP BY W", 15);
  // Keys of one number level: NULLs, negatives, both zeros of a float, repeats, the ends of
  // each type's range. The key's values also rise from group to group, NULL first.
  std::mt19937 random(11);
  const std::vector<std::string> floats = {"-0", "0", "0.01", "-0.01", "1e300", "-1e300",
                                           "12.5", "-12.5", "3", "2.99"};
  const std::vector<std::string> wide = {"9223372036854775807", "-9223372036854775808",
                                         "9007199254740993", "9007199254740992", "0", "-1"};
  std::vector<TRow> numbers;
  for (int i = 1; i <= 600; ++i) {
    const auto maybe = [&](std::string value) {
      return random() % 17 == 0 ? std::optional<std::string>() : std::optional(value);
    };
    const int n = int(random() % 200) - 100;
    numbers.push_back({std::to_string(i), maybe(std::to_string(n * 300 % 32768)),
                       maybe(std::to_string(n * 21474836)),
                       maybe(i % 5 ? std::to_string(int64_t(n) * 92233720368547758)
                                   : wide[size_t(i) % wide.size()]),
                       maybe(i % 3 ? std::to_string(n) + "." + std::to_string(random() % 4)
                                   : floats[size_t(i) % floats.size()]),
                       maybe(std::to_string(1 + random() % 28) + ".0" +
                             std::to_string(1 + random() % 9) + ".20" +
                             std::to_string(10 + random() % 15))});
  }
  MakeTable("NK",
            {Col("ID", qctLongInt), Col("S", qctInt16, 0, qcoNullable),
             Col("L", qctLongInt, 0, qcoNullable), Col("W", qctInt64, 0, qcoNullable),
             Col("F", qctFloat, 2, qcoNullable), Col("D", qctDate, 0, qcoNullable)},
            numbers);
  for (const char* column : {"S", "L", "W", "F", "D"}) {
    const std::string text =
        std::string("SELECT ") + column + ", COUNT(*), SUM(ID) FROM NK GROUP BY " + column;
    agree(text, 20);
    const TRows keys = Exec(std::string("SELECT ") + column + ", MIN(ID) FROM NK GROUP BY " +
                            column + " ORDER BY 2");
    ASSERT_FALSE(keys.empty());
    TRows byKey = Exec(text);
    EXPECT_EQ(byKey.front().substr(0, 5), "NULL|") << text;
    if (std::string(column) == "F") {
      // Both zeros are one group; every other key is a number that rises.
      double last = -std::numeric_limits<double>::infinity();
      int zeros = 0;
      for (size_t i = 1; i < byKey.size(); ++i) {
        const double value = std::stod(byKey[i].substr(0, byKey[i].find('|')));
        EXPECT_LT(last, value) << byKey[i];
        zeros += value == 0;
        last = value;
      }
      EXPECT_EQ(zeros, 1);
    }
  }
}

// Every group keeps its own running COUNT, SUM and MAX whatever the number of groups: one,
// a few, and either side of 64 and 128 groups. Row i (0 ..) has key i mod groups and value
// i, so group k holds k, k + groups, ... and its sums are worked out from that.
TEST_F(GroupingTest, EachOfManyGroupsKeepsItsOwnAggregates) {
  constexpr int Rows = 400;
  for (const int groups : {1, 2, 3, 5, 33, 63, 64, 65, 127, 128, 129, 300}) {
    std::vector<TRow> rows;
    for (int i = 0; i < Rows; ++i)
      rows.push_back({std::to_string(i % groups), std::to_string(i)});
    const std::string table = "M" + std::to_string(groups);
    MakeTable(table, {Col("K", qctLongInt), Col("V", qctLongInt)}, rows);
    TRows expected;
    for (int k = 0; k < groups; ++k) {
      const int count = (Rows - 1 - k) / groups + 1;
      const int last = k + (count - 1) * groups;
      const int sum = count * (k + last) / 2;
      expected.push_back(std::to_string(k) + "|" + std::to_string(count) + "|" +
                         std::to_string(sum) + "|" + std::to_string(last));
    }
    EXPECT_EQ(Exec("SELECT K, COUNT(*), SUM(V), MAX(V) FROM " + table + " GROUP BY K ORDER BY K"),
              expected)
        << groups << " groups";
  }
}

// A GROUP BY over a column that has an index of its own either reads the rows in the
// index's order (a range of it chosen for the WHERE) or counts the groups from the index's
// entries alone; the rows are those the same table without the index gives: NULL keys,
// empty texts, duplicates, texts that differ in letter case, HAVING, ORDER BY, TOP and an
// empty table.
TEST_F(GroupingTest, AnIndexOnTheKeyGivesTheRowsOfTheTableWithoutIt) {
  const std::vector<TRow> rows = {
      {"1", "b", "1"},          {"2", std::nullopt, "2"}, {"3", "a", "3"},
      {"4", "b", std::nullopt}, {"5", "B", "5"},          {"6", std::nullopt, std::nullopt},
      {"7", "", "7"},           {"8", "c", "8"},          {"9", "a", "9"},
      {"10", "b", "10"},        {"11", "A", "11"},        {"12", "", std::nullopt}};
  const std::vector<TColumnSpec> columns = {Col("ID", qctLongInt), Col("K", qctString, 8, 32),
                                            Col("A", qctLongInt, 0, 32)};
  MakeTable("KI", columns, rows, {{"byk", "K"}});
  MakeTable("KN", columns, rows);
  MakeTable("EI", columns, {}, {{"byk", "K"}});
  auto run = [&](const std::string& text) { return RowsAndWay(text); };
  const struct {
    std::string Select; // % stands for the table
    std::string Way;    // over the indexed table
  } cases[] = {
      {"SELECT K, COUNT(*) FROM % GROUP BY K", "index alone"},
      {"SELECT K, COUNT(K) AS C, COUNT(*) FROM % GROUP BY K", "index alone"},
      {"SELECT COUNT(K), K FROM % GROUP BY K HAVING COUNT(*) > 1", "index alone"},
      {"SELECT K, COUNT(*) AS C FROM % GROUP BY K ORDER BY C DESC", "index alone"},
      {"SELECT TOP 2 K, COUNT(*) FROM % GROUP BY K", "index alone"},
      {"SELECT K, COUNT(*), SUM(A), MIN(ID), MAX(ID) FROM % GROUP BY K", "hash"},
      {"SELECT K, COUNT(A), SUM(A) FROM % WHERE K >= 'a' AND K <= 'b' GROUP BY K", "index order"},
      {"SELECT K, COUNT(*), SUM(ID) FROM % WHERE K > 'a' GROUP BY K HAVING SUM(ID) > 6 "
       "ORDER BY 3 DESC",
       "index order"},
      {"SELECT K, COUNT(*) FROM % WHERE ID > 3 GROUP BY K", "hash"},
  };
  for (const auto& c : cases) {
    auto over = [&](const std::string& table) {
      std::string text = c.Select;
      text.replace(text.find('%'), 1, table);
      return run(text);
    };
    const auto indexed = over("KI");
    const auto plain = over("KN");
    EXPECT_EQ(indexed.first, plain.first) << c.Select;
    EXPECT_GT(indexed.first.size(), 1u) << c.Select;
    EXPECT_EQ(indexed.second, c.Way) << c.Select;
    EXPECT_EQ(plain.second, "hash") << c.Select;
    EXPECT_EQ(over("EI").first, TRows{}) << c.Select;
  }
  // Worked out by hand over keys without letter-case twins: NULL twice, x three times, y
  // once.
  MakeTable("HI", columns,
            {{"1", "x", "1"},
             {"2", std::nullopt, "2"},
             {"3", "x", "3"},
             {"4", "y", "4"},
             {"5", std::nullopt, "5"},
             {"6", "x", "6"}},
            {{"byk", "K"}});
  const auto counted = run("SELECT K, COUNT(K), COUNT(*) FROM HI GROUP BY K");
  EXPECT_EQ(counted.first, (TRows{"NULL|0|2", "x|3|3", "y|1|1"}));
  EXPECT_EQ(counted.second, "index alone");
  EXPECT_EQ(run("SELECT COUNT(*) FROM EI").first, TRows{"0"});
}

// Group rows that read nothing but the key take its values from the index's entries or from
// the bytes the rows were hashed by, not from the group's last row read again: the rows are
// those of the same statements with a HAVING that keeps every group, which read that row.
// Keys of one and of two columns, of text and of numbers, letter-case twins (the last row
// gives the text), NULLs, ORDER BY and TOP.
TEST_F(GroupingTest, GroupRowsOfTheKeyAloneMatchTheRowsReadAgain) {
  const std::vector<TRow> rows = {
      {"1", "b", "1"},          {"2", std::nullopt, "2"}, {"3", "a", "3"},
      {"4", "b", std::nullopt}, {"5", "B", "1"},          {"6", std::nullopt, std::nullopt},
      {"7", "", "7"},           {"8", "c", "8"},          {"9", "a", "3"},
      {"10", "b", "1"},         {"11", "A", "3"},         {"12", "", std::nullopt}};
  const std::vector<TColumnSpec> columns = {Col("ID", qctLongInt), Col("K", qctString, 8, 32),
                                            Col("A", qctLongInt, 0, 32)};
  MakeTable("KI", columns, rows, {{"byk", "K"}, {"byka", "K,A"}, {"bya", "A"}});
  MakeTable("KN", columns, rows);
  auto run = [&](std::string text, const std::string& table, const std::string& having) {
    text.replace(text.find('%'), 1, table);
    text.replace(text.find('$'), 1, having);
    return RowsAndWay(text);
  };
  const struct {
    std::string Select; // % stands for the table, $ for the HAVING
    std::string Way;    // over the indexed table
  } cases[] = {
      {"SELECT K, COUNT(*) FROM % GROUP BY K$", "index alone"},
      {"SELECT K, A, COUNT(*) FROM % GROUP BY K, A$", "index alone"},
      {"SELECT COUNT(A), A FROM % GROUP BY A$", "index alone"},
      {"SELECT TOP 3 K, COUNT(*) AS C FROM % GROUP BY K$ ORDER BY C DESC, K", "index alone"},
      {"SELECT A, K, COUNT(*), SUM(ID) FROM % GROUP BY A, K$ ORDER BY 4", "hash"},
  };
  for (const auto& c : cases) {
    const std::string all = " HAVING COUNT(*) > 0";
    const auto indexed = run(c.Select, "KI", "");
    const auto plain = run(c.Select, "KN", "");
    EXPECT_GT(indexed.first.size(), 2u) << c.Select;
    EXPECT_EQ(indexed.first, run(c.Select, "KI", all).first) << c.Select;
    EXPECT_EQ(plain.first, run(c.Select, "KN", all).first) << c.Select;
    EXPECT_EQ(indexed.first, plain.first) << c.Select;
    EXPECT_EQ(indexed.second, c.Way) << c.Select;
    EXPECT_EQ(plain.second, "hash") << c.Select;
  }
  // Worked out by hand: the text of a group is its last row's (11 "A", 10 "b").
  const TRows expected = {"NULL|2", "|2", "A|3", "b|4", "c|1"};
  EXPECT_EQ(run("SELECT K, COUNT(*) FROM % GROUP BY K$", "KN", "").first, expected);
  EXPECT_EQ(run("SELECT K, COUNT(*) FROM % GROUP BY K$", "KI", "").first, expected);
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

TEST_F(GroupingTest, DistinctKeysAColumnNamedLikeAColumnNumber) {
  // A constant's result column is called by its text ("1", "2"), which must not be read as
  // the column of that number when the result's unique index is made.
  EXPECT_EQ(Exec("SELECT DISTINCT G, 1 FROM T"), (TRows{"x|1", "y|1", "z|1"}));
  EXPECT_EQ(Exec("SELECT DISTINCT 2, G FROM T"), (TRows{"2|x", "2|y", "2|z"}));
  EXPECT_EQ(Exec("SELECT DISTINCT G, 1 FROM T ORDER BY 2, G DESC"), (TRows{"z|1", "y|1", "x|1"}));
  EXPECT_EQ(Exec("SELECT G, 1 FROM T WHERE ID < 3 UNION SELECT G, 1 FROM T WHERE ID > 3"),
            (TRows{"x|1", "y|1", "z|1"}));
  // A number in ORDER BY is a position, though the constant's column is named "2".
  for (const char* text :
       {"SELECT DISTINCT 2, A FROM T ORDER BY 1, 2 DESC",
        "SELECT 2, A FROM T WHERE ID < 4 UNION SELECT 2, A FROM T WHERE ID > 2 ORDER BY 1, 2 DESC"})
    EXPECT_EQ(Exec(text), (TRows{"2|3", "2|2", "2|1", "2|NULL"})) << text;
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

// Thousands of groups written in key order fill a result index of several levels: it reads
// the groups in key order, finds each by its key, and its tree is in order throughout. Keys
// that cannot hold NULL (counted from their index) and keys that can (hashed, sorted, read
// through the index in its order), and an order of the count first, which the groups do not
// come in.
TEST_F(GroupingTest, ManyGroupsFillTheResultIndexInKeyOrder) {
  constexpr int Groups = 3000;
  // Group g has g % 3 + 1 rows, met in an order other than the keys'; every tenth group's
  // nullable copy of the key is NULL, so those groups are one group there.
  const auto keyOf = [](int g) {
    char text[8];
    std::snprintf(text, sizeof text, "k%04d", g);
    return std::string(text);
  };
  std::vector<TRow> rows;
  for (int i = 0; i < Groups; ++i) {
    const int g = int((int64_t(i) * 1237) % Groups);
    for (int r = 0; r <= g % 3; ++r)
      rows.push_back({std::to_string(rows.size() + 1), keyOf(g),
                      g % 10 == 0 ? std::nullopt : std::optional<std::string>(keyOf(g))});
  }
  MakeTable("MG", {Col("ID", qctLongInt), Col("K", qctString, 12), Col("N", qctString, 12, 32)},
            rows, {{"byk", "K"}, {"byn", "N"}});
  TRows byKey, byNullable;
  int nulls = 0;
  for (int g = 0; g < Groups; ++g) {
    byKey.push_back(keyOf(g) + "|" + std::to_string(g % 3 + 1));
    if (g % 10 == 0)
      nulls += g % 3 + 1;
    else
      byNullable.push_back(keyOf(g) + "|" + std::to_string(g % 3 + 1));
  }
  byNullable.insert(byNullable.begin(), "NULL|" + std::to_string(nulls));
  TRows ranged(byKey.begin() + 100, byKey.end());

  const auto check = [&](const std::string& text, const TRows& expected, const std::string& way) {
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    ASSERT_EQ(s.Execute(), int32_t(expected.size())) << text << ": " << Services->LastErrorMsg();
    const size_t line = s.PlanText().rfind("GROUP BY ");
    EXPECT_EQ(line == std::string::npos ? "" : s.PlanText().substr(line + 9), way) << text;
    EXPECT_EQ(Rows(s), expected) << text;
    TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
    ASSERT_NE(result, nullptr);
    TQvlIndexFile* file = result->GetIndexFile(s.ResultIndexNo());
    ASSERT_NE(file, nullptr);
    EXPECT_GE(file->BTree->Height(), 2) << text;
    int32_t items = 0, wrong = 0;
    EXPECT_TRUE(file->BTree->Check(items, wrong)) << text;
    EXPECT_EQ(items, int32_t(expected.size())) << text;
    EXPECT_EQ(wrong, 0) << text;
    // Every 7th group found by its key holds its count.
    auto key = std::make_unique<TQvlLongIndexInfo>();
    auto found = std::make_unique<TQvlLongIndexInfo>();
    std::vector<uint8_t> rec(size_t(result->RecordSize()));
    for (size_t i = 1; i < expected.size(); i += 7) {
      const std::string k = expected[i].substr(0, expected[i].find('|'));
      ASSERT_EQ(result->StringToIndex(s.ResultIndexNo(), k, 1, ',', *key), 0) << k;
      ASSERT_EQ(result->FindSortInfo(s.ResultIndexNo(), *key, *found), 3) << text << ": " << k;
      ASSERT_GE(result->ReadRecord(found->DateiVerweis, rec.data()), 0);
      EXPECT_EQ(Line(*result, rec.data()), expected[i]) << text;
    }
    s.Unprepare();
  };
  check("SELECT K, COUNT(*) FROM MG GROUP BY K", byKey, "index alone");
  check("SELECT K, COUNT(ID) FROM MG GROUP BY K", byKey, "hash");
  check("SELECT N, COUNT(*) FROM MG GROUP BY N", byNullable, "index alone");
  check("SELECT K, COUNT(*) FROM MG WHERE K >= 'k0100' GROUP BY K", ranged, "index order");
  const size_t saved = TQvlSqlGrouping::MaxHashGroups;
  TQvlSqlGrouping::MaxHashGroups = 1;
  check("SELECT K, COUNT(ID) FROM MG GROUP BY K", byKey, "sort");
  TQvlSqlGrouping::MaxHashGroups = saved;
  // Orders the groups do not come in: by the count first, and by the second level of the key
  // (NULL first there), equal ones in the groups' order.
  TRows byCount = byKey, bySecond, nullsFirst;
  for (std::string& row : byCount)
    row = row.substr(row.find('|') + 1) + "|" + row.substr(0, row.find('|'));
  std::stable_sort(byCount.begin(), byCount.end());
  for (int g = 0; g < Groups; ++g)
    (g % 10 == 0 ? nullsFirst : bySecond)
        .push_back((g % 10 == 0 ? "NULL" : keyOf(g)) + "|" + keyOf(g) + "|" +
                   std::to_string(g % 3 + 1));
  bySecond.insert(bySecond.begin(), nullsFirst.begin(), nullsFirst.end());
  for (const auto& [text, expected] :
       {std::pair<std::string, TRows>{"SELECT COUNT(*), K FROM MG GROUP BY K", byCount},
        {"SELECT N, K, COUNT(*) FROM MG GROUP BY K, N", bySecond}}) {
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << text;
    ASSERT_EQ(s.Execute(), Groups) << text;
    EXPECT_EQ(Rows(s), expected) << text;
    s.Unprepare();
  }
}

// Thousands of groups of one row each (the statistics windows' shape), with NULL keys, a
// few larger groups and NULL values among the summed ones, against SQLite: the groups come
// in key order without ORDER BY, and HAVING, TOP, ORDER BY and an empty range keep to it.
TEST_F(GroupingTest, ManyOneRowGroupsMatchSqlite) {
  std::vector<TRow> rows;
  std::mt19937 random(5);
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(lite, sqlite3_close);
  LiteExec(lite, "CREATE TABLE W (ID INTEGER, K INTEGER, V INTEGER)");
  LiteExec(lite, "BEGIN");
  for (int i = 1; i <= 6000; ++i) {
    // Mostly distinct keys over a wide range, every 50th NULL, every 7th from a few.
    const std::optional<std::string> k =
        i % 50 == 0  ? std::nullopt
        : i % 7 == 0 ? std::optional<std::string>(std::to_string(int(random() % 20)))
                     : std::optional<std::string>(std::to_string(int(random() % 1000000)));
    const std::optional<std::string> v =
        i % 13 == 0 ? std::nullopt
                    : std::optional<std::string>(std::to_string(int(random() % 10000)));
    rows.push_back({std::to_string(i), k, v});
    LiteExec(lite, "INSERT INTO W VALUES (" + std::to_string(i) + ", " + k.value_or("NULL") + ", " +
                       v.value_or("NULL") + ")");
  }
  LiteExec(lite, "COMMIT");
  MakeTable("W", {Col("ID", qctLongInt), Col("K", qctLongInt, 0, 32), Col("V", qctLongInt, 0, 32)},
            rows);
  const std::string list = "SELECT K, COUNT(K), COUNT(*), SUM(V), MAX(V) FROM W";
  // The engine's text, SQLite's text (the order of the engine's groups spelled out).
  const std::pair<std::string, std::string> cases[] = {
      {list + " GROUP BY K", list + " GROUP BY K ORDER BY K"},
      {list + " WHERE K >= 1000 AND K <= 600000 GROUP BY K",
       list + " WHERE K >= 1000 AND K <= 600000 GROUP BY K ORDER BY K"},
      {list + " GROUP BY K HAVING COUNT(*) > 1",
       list + " GROUP BY K HAVING COUNT(*) > 1 ORDER BY K"},
      {"SELECT TOP 25 K, COUNT(*), SUM(V) FROM W GROUP BY K",
       "SELECT K, COUNT(*), SUM(V) FROM W GROUP BY K ORDER BY K LIMIT 25"},
      {list + " GROUP BY K ORDER BY 4 DESC, 1", list + " GROUP BY K ORDER BY 4 DESC, 1"},
      {"SELECT TOP 40 K, COUNT(*), SUM(V) FROM W GROUP BY K ORDER BY 3 DESC, 1",
       "SELECT K, COUNT(*), SUM(V) FROM W GROUP BY K ORDER BY 3 DESC, 1 LIMIT 40"},
      {list + " WHERE K < -5 GROUP BY K", list + " WHERE K < -5 GROUP BY K"},
      {"SELECT COUNT(*), SUM(V) FROM W WHERE K < -5",
       "SELECT COUNT(*), SUM(V) FROM W WHERE K < -5"},
  };
  for (const auto& [engine, sqlite] : cases) {
    SCOPED_TRACE(engine);
    const TRows expected = LiteQuery(lite, sqlite);
    EXPECT_EQ(Exec(engine, 2), expected);
  }
  EXPECT_GT(LiteQuery(lite, "SELECT K FROM W GROUP BY K").size(), 4000u);
}

// Floats a few units apart (1 + j units of the last place, each twice, and 0.3 beside
// 0.1 + 0.2) in several row orders: COUNT(DISTINCT F) tells them apart exactly as SELECT
// DISTINCT, GROUP BY, UNION and SQLite do, the same in every order. An IN list of such
// values finds x as the comparison of the WHERE does (values within 10^-15 of their size
// equal), as the correlated EXISTS with an equality finds it.
TEST_F(GroupingTest, DistinctAggregatesTellFloatsApartAsDistinctAndGroupByDoInAnyRowOrder) {
  constexpr int Values = 1500;
  std::vector<std::optional<double>> values;
  for (int j = 0; j < Values; ++j) {
    values.push_back(1.0 + j * std::numeric_limits<double>::epsilon());
    values.push_back(1.0 + j * std::numeric_limits<double>::epsilon());
  }
  values.push_back(0.3);
  values.push_back(0.1 + 0.2);
  values.push_back(std::nullopt);
  auto text = [](double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(lite, sqlite3_close);
  // The list: every third of the first half of the values (neighbours within the
  // comparison's precision), every 25th of the rest (some values near none of them).
  std::vector<int> listed;
  for (int j = 0; j < Values; j += j < Values / 2 ? 3 : 25)
    listed.push_back(j);
  std::vector<TRow> listRows;
  for (int j : listed)
    listRows.push_back({text(1.0 + j * std::numeric_limits<double>::epsilon())});
  MakeTable("L3", {Col("F", qctFloat, 0, 32)}, listRows);
  // Rows of the table whose value the list holds by the comparison's rule, worked out here.
  int64_t inList = 0;
  for (int j = 0; j < Values; ++j) {
    const double a = 1.0 + j * std::numeric_limits<double>::epsilon();
    bool found = false;
    for (size_t i = 0; i < listed.size() && !found; ++i) {
      const double b = 1.0 + listed[i] * std::numeric_limits<double>::epsilon();
      found = std::fabs(a - b) / (std::fabs(a) + std::fabs(b)) <= 1e-15;
    }
    inList += found ? 2 : 0;
  }
  ASSERT_LT(inList, 2 * Values);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    std::shuffle(values.begin(), values.end(), random);
    const std::string name = "D" + std::to_string(seed);
    std::vector<TRow> rows;
    LiteExec(lite, "CREATE TABLE " + name + " (ID INTEGER, F REAL)");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(lite, ("INSERT INTO " + name + " VALUES (?, ?)").c_str(), -1,
                                 &insert, nullptr),
              SQLITE_OK);
    for (size_t i = 0; i < values.size(); ++i) {
      rows.push_back({std::to_string(i), values[i] ? TCell(text(*values[i])) : TCell()});
      sqlite3_bind_int64(insert, 1, int64_t(i));
      if (values[i])
        sqlite3_bind_double(insert, 2, *values[i]);
      else
        sqlite3_bind_null(insert, 2);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    MakeTable(name, {Col("ID", qctLongInt), Col("F", qctFloat, 0, 32)}, rows);
    SCOPED_TRACE(name);
    const std::string distinct = "SELECT COUNT(DISTINCT F), COUNT(F) FROM " + name;
    const TRows expected = LiteQuery(lite, distinct);
    ASSERT_EQ(expected, TRows{std::to_string(Values + 2) + "|" + std::to_string(2 * Values + 2)});
    EXPECT_EQ(Exec(distinct), expected);
    EXPECT_EQ(Exec(distinct + " WHERE F < 0.5"), TRows{"2|2"});
    EXPECT_EQ(Exec("SELECT DISTINCT F FROM " + name).size(), size_t(Values + 3)); // NULL too
    EXPECT_EQ(Exec("SELECT F, COUNT(*) FROM " + name + " GROUP BY F").size(), size_t(Values + 3));
    EXPECT_EQ(Exec("SELECT F FROM " + name + " UNION SELECT F FROM " + name).size(),
              size_t(Values + 3));
    EXPECT_EQ(Exec("SELECT COUNT(*) FROM " + name + " WHERE F IN (SELECT F FROM L3)"),
              TRows{std::to_string(inList)});
    EXPECT_EQ(Exec("SELECT COUNT(*) FROM " + name +
                   " WHERE EXISTS (SELECT * FROM L3 WHERE L3.F = " + name + ".F)"),
              TRows{std::to_string(inList)});
  }
}

// Whole numbers are added exactly, and only a total out of the 64-bit range is refused:
// AVG adds as a float (two of the largest BIGINT average to it), and a SUM whose part sums
// leave the range in one order of adding but whose total fits answers the total, with or
// without DISTINCT. Numbers as SQLite gives them.
TEST_F(GroupingTest, WholeNumberSumsRefuseOnlyATotalOutOfRange) {
  const std::string max = "9223372036854775807", min = "-9223372036854775808";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"1", max}, {"1", max}, {"2", "1"}, {"2", min}, {"2", "-1"},
      {"3", min}, {"3", max}, {"3", max}, {"3", "-5"}};
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(lite, sqlite3_close);
  LiteExec(lite, "CREATE TABLE B (G INTEGER, B INTEGER)");
  std::vector<TRow> cells;
  for (const auto& [g, b] : rows) {
    cells.push_back({g, b});
    LiteExec(lite, "INSERT INTO B VALUES (" + g + ", " + b + ")");
  }
  MakeTable("B", {Col("G", qctLongInt), Col("B", qctInt64)}, cells);
  // Averages as numbers (the engine writes 15 digits).
  auto number = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
  for (const std::string g : {"1", "2", "3"}) {
    SCOPED_TRACE("G = " + g);
    const TRows engine = Exec("SELECT AVG(B) FROM B WHERE G = " + g);
    const TRows oracle = LiteQuery(lite, "SELECT AVG(B) FROM B WHERE G = " + g);
    ASSERT_EQ(engine.size(), 1u);
    ASSERT_EQ(oracle.size(), 1u);
    EXPECT_NEAR(number(engine[0]), number(oracle[0]), std::fabs(number(oracle[0])) * 1e-14)
        << engine[0] << " against " << oracle[0];
  }
  EXPECT_NEAR(number(Exec("SELECT AVG(B) FROM B WHERE G = 1").at(0)), 9.223372036854776e18, 1e5);
  const TRows grouped = Exec("SELECT G, AVG(B) FROM B GROUP BY G");
  ASSERT_EQ(grouped.size(), 3u);
  EXPECT_EQ(grouped[0].substr(0, 2), "1|");
  EXPECT_NEAR(number(grouped[0].substr(2)), 9.223372036854776e18, 1e5);
  for (const char* text :
       {"SELECT SUM(B) FROM B WHERE G = 2", "SELECT SUM(DISTINCT B) FROM B WHERE G = 2",
        "SELECT SUM(B) FROM B WHERE G = 3", "SELECT SUM(DISTINCT B) FROM B WHERE G >= 2",
        "SELECT G, SUM(DISTINCT B) FROM B GROUP BY G"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Exec(text), LiteQuery(lite, text));
  }
  EXPECT_EQ(Exec("SELECT SUM(DISTINCT B) FROM B WHERE G = 2"), TRows{min});
  EXPECT_EQ(Exec("SELECT SUM(B), SUM(DISTINCT B) FROM B WHERE G = 3"),
            TRows{"9223372036854775801|-6"});
  // A total beyond the range: error 81, as SQLite's integer overflow.
  EXPECT_EQ(Exec("SELECT SUM(B) FROM B WHERE G = 1"), TRows{"error 81"});
  EXPECT_EQ(LiteQuery(lite, "SELECT SUM(B) FROM B WHERE G = 1"),
            TRows{"sqlite error integer overflow"});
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
