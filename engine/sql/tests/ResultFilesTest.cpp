// The temporary tables of grouped and combined results: held in memory while small, else
// scratch files in the private directory, without flush marks or journals, gone when the
// statement lets them go (also after a failure), and a leftover of a killed process never
// disturbs the next statement. A result that outgrows memory reads the same, and one that
// cannot be moved to a full disk fails its statement and leaves nothing behind.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "ScratchBudget.h"
#include "ScriptedLetters.h"
#include "SqlTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

class ResultFilesTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable("T", PartColumns(),
              {{"1", "b", "10"}, {"2", "a", "20"}, {"2", "b", "30"}, {std::nullopt, "a", "40"}});
    MakeTable("W", {{"G", qctString, 5, 0, "", ""}, {"V", qctInt64, 0, 0, "", ""}},
              {{"a", "1"}, {"b", "9000000000000000000"}, {"b", "9000000000000000000"}});
  }
  // The names in the private directory, sorted.
  std::vector<std::string> PrivateFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(Path("private"))) return names;
    for (const auto& e : fs::directory_iterator(Path("private")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  size_t Drawn = 0;
  struct TCase {
    std::string Text;
    std::vector<std::string> Rows;
  };
  // Each statement prepared, executed twice with its rows checked after each execution,
  // and let go; the names of the result tables they used.
  std::set<std::string> RunEachTwice(const std::vector<TCase>& cases) {
    std::set<std::string> names;
    for (const TCase& c : cases) {
      TQvlStatement& s = Statement(c.Text);
      EXPECT_EQ(s.Prepare(), 0) << c.Text << ": " << Services->LastErrorMsg();
      for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(s.Execute(), int32_t(c.Rows.size()))
            << c.Text << ": " << Services->LastErrorMsg();
        EXPECT_EQ(Rows(s), c.Rows) << c.Text;
      }
      if (TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx()))
        names.insert(result->StdName());
      s.Unprepare();
    }
    return names;
  }
  // Closes the catalog when it goes out of scope: the result tables it keeps for reuse go
  // while a test's own scratch disk is still there.
  struct TCatalogClosedFirst {
    ResultFilesTest& Test;
    ~TCatalogClosedFirst() {
      Test.Statements.clear();
      Test.Catalog->Close();
    }
  };
};

TEST_F(ResultFilesTest, ResultTablesKeepNoCrashFilesAndGoWithTheStatement) {
  for (const bool spilled : {false, true}) {
    // No budget: every result's files go to the private directory.
    const TScratchBudget budget(spilled ? 0 : ThvMemoryScratchFileSystem::MemoryBudget);
    const char* texts[] = {"SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME",
                           "SELECT DISTINCT K FROM T ORDER BY K",
                           "SELECT K FROM T UNION SELECT N FROM T"};
    for (const char* text : texts) {
      TQvlStatement& s = Statement(text);
      ASSERT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
      for (int run = 0; run < 2; ++run) {
        ASSERT_GT(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
        const std::vector<std::string> files = PrivateFiles();
        EXPECT_EQ(files.empty(), !spilled) << text;
        for (const std::string& name : files)
          EXPECT_TRUE(name.ends_with(".qvlt") || name.ends_with(".qvli")) << text << ": " << name;
      }
      s.Unprepare();
      EXPECT_EQ(PrivateFiles(), std::vector<std::string>{}) << text;
    }
    EXPECT_EQ(Query("SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME"),
              (std::vector<std::string>{"a|2|60", "b|2|40"}));
  }
}

TEST_F(ResultFilesTest, FailuresLeaveNoFilesBehind) {
  // A group that cannot be computed (a sum beyond 64 bits) fails the execution.
  EXPECT_EQ(Query("SELECT G, SUM(V) FROM W GROUP BY G"), std::vector<std::string>{"error 81"});
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
  // Preparation fails after the result table was made: ORDER BY names no result column.
  EXPECT_EQ(Query("SELECT DISTINCT NAME FROM T ORDER BY NOPE"),
            std::vector<std::string>{"error 50"});
  Statements.clear();
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

TEST_F(ResultFilesTest, ALeftoverOfAKilledProcessDoesNotDisturbTheNextStatement) {
  // Results go to the private directory at once, as big ones do.
  const TScratchBudget budget(0);
  const std::string text = "SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME";
  // A child fills a result table and is killed before it lets it go.
  Catalog->RandomBytes = ScriptedLetters({"leftover"}, Drawn);
  const TKillOutcome outcome = RunUntilKilled([&] {
    TQvlStatement& s = Statement(text);
    if (s.Prepare() < 0 || s.Execute() != 2) return 1;
    ::raise(SIGKILL);
    return 2;
  });
  ASSERT_TRUE(outcome.Killed) << outcome.ExitCode;
  std::vector<std::string> left = PrivateFiles();
  ASSERT_FALSE(left.empty());
  for (const std::string& name : left)
    EXPECT_EQ(name.rfind("GroupResultSet_leftover", 0), 0u) << name;
  // A torn flush of that process would have left these too: nothing reads them.
  std::ofstream(Path("private/GroupResultSet_leftover.qvlt-journal")) << "torn";
  std::ofstream(Path("private/GroupResultSet_leftover.qvlt-flush")) << "QVLFLUSH";
  left = PrivateFiles();
  // This process draws the same name first: it passes over the leftover untouched.
  Drawn = 0;
  Catalog->RandomBytes = ScriptedLetters({"leftover", "nextname"}, Drawn);
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(Query(text), (std::vector<std::string>{"a|2|60", "b|2|40"}));
  EXPECT_EQ(PrivateFiles(), left);
}

// Results around the memory budget: for each statement the smallest budget that holds its
// result in memory is found; one byte less moves the result to the disk on the way, and
// the rows read the same below, at and above that budget.
TEST_F(ResultFilesTest, AResultReadsTheSameBelowAtAndAboveTheMemoryBudget) {
  ThvScratchFileSystem disk(true);
  TFaultFileSystem counted(disk);
  const TScratchBudget budget(ThvMemoryScratchFileSystem::MemoryBudget, &counted);
  const TCatalogClosedFirst closedFirst{*this};
  std::vector<TRow> rows;
  for (int i = 0; i < 400; ++i)
    rows.push_back({std::to_string(i * 7 % 150), "n" + std::to_string(i % 90), std::to_string(i)});
  MakeTable("R", PartColumns(), rows);
  const char* texts[] = {
      "SELECT K, COUNT(*), SUM(N) FROM R GROUP BY K ORDER BY 3 DESC",
      "SELECT DISTINCT NAME, K FROM R ORDER BY NAME DESC",
      "SELECT TOP 20 DISTINCT K FROM R ORDER BY K DESC",
      "SELECT TOP 25 NAME, MAX(N) FROM R GROUP BY NAME ORDER BY 2",
      "SELECT K FROM R UNION SELECT N FROM R",
  };
  for (const char* text : texts) {
    const auto run = [&](int64_t limit, bool& spilled) {
      TScratchBudget::Set(limit);
      const int64_t before = counted.Changes();
      std::vector<std::string> result = Query(text);
      spilled = counted.Changes() > before;
      EXPECT_EQ(PrivateFiles(), std::vector<std::string>{}) << text;
      return result;
    };
    bool spilled = false;
    const std::vector<std::string> expected = run(budget.Default(), spilled);
    ASSERT_FALSE(spilled) << text;
    ASSERT_GT(expected.size(), 10u) << text << ": " << expected.front();
    ASSERT_EQ(run(0, spilled), expected) << text;
    ASSERT_TRUE(spilled) << text;
    int64_t spills = 0, holds = budget.Default();
    while (holds - spills > 1) {
      const int64_t middle = spills + (holds - spills) / 2;
      ASSERT_EQ(run(middle, spilled), expected) << text << " within " << middle;
      (spilled ? spills : holds) = middle;
    }
    for (const int64_t limit : {holds - 1, holds, holds + 1}) {
      EXPECT_EQ(run(limit, spilled), expected) << text << " within " << limit;
      EXPECT_EQ(spilled, limit < holds) << text << " within " << limit;
    }
  }
}

// A result that must move to a full disk fails its statement with the disk's error; its
// files go, and once the disk has room the statement answers in full.
TEST_F(ResultFilesTest, AResultThatCannotMoveToTheDiskFailsItsStatement) {
  ThvScratchFileSystem disk(true);
  TFaultFileSystem faults(disk);
  const TScratchBudget budget(ThvMemoryScratchFileSystem::MemoryBudget, &faults);
  const TCatalogClosedFirst closedFirst{*this};
  const std::string text = "SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME";
  const std::vector<std::string> expected{"a|2|60", "b|2|40"};
  for (const int64_t failFrom : {0, 1, 2, 4}) {
    // Prepared in memory; the execution's first write passes the budget.
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    TScratchBudget::Set(0);
    faults.FailFrom(failFrom);
    EXPECT_LT(s.Execute(), 0) << failFrom;
    EXPECT_EQ(Services->LastErrorCode(), 3) << failFrom << ": " << Services->LastErrorMsg();
    faults.Heal();
    TScratchBudget::Set(budget.Default());
    s.Unprepare();
    Statements.clear();
    EXPECT_EQ(PrivateFiles(), std::vector<std::string>{}) << failFrom;
    EXPECT_EQ(Query(text), expected) << failFrom;
  }
}

} // namespace

// A grouped result table let go empty is kept and serves the next statement of the same
// shape: that statement sees only its own rows, in its own order (an ORDER BY of its own
// gets its own index), and a statement still holding its result never shares it. A table
// that cannot be reused as it is (TOP kept its rows in an index of its own) is deleted.
TEST_F(ResultFilesTest, AKeptResultTableCarriesNothingIntoTheNextStatement) {
  const auto resultName = [&](TQvlStatement& s) {
    TQvlRelation* result = Catalog->GetRelation(s.ResultRltnIdx());
    return result ? result->StdName() : std::string();
  };
  const std::string text = "SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME";
  TQvlStatement& first = Statement(text);
  ASSERT_EQ(first.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(first.Execute(), 2) << Services->LastErrorMsg();
  const std::string firstName = resultName(first);
  // Held by the first statement: the second makes a table of its own.
  TQvlStatement& second = Statement(text + " HAVING SUM(N) > 50");
  ASSERT_EQ(second.Prepare(), 0) << Services->LastErrorMsg();
  ASSERT_EQ(second.Execute(), 1) << Services->LastErrorMsg();
  EXPECT_NE(resultName(second), firstName);
  EXPECT_EQ(Rows(second), (std::vector<std::string>{"a|2|60"}));
  EXPECT_EQ(Rows(first), (std::vector<std::string>{"a|2|60", "b|2|40"}));
  first.Unprepare();
  second.Unprepare();
  const std::vector<TCase> cases = {
      {text + " ORDER BY 3 DESC", {"a|2|60", "b|2|40"}},
      {"SELECT NAME, COUNT(*), SUM(N) FROM T WHERE N > 15 GROUP BY NAME", {"a|2|60", "b|1|30"}},
      {"SELECT NAME, COUNT(*), SUM(N) FROM T WHERE N > 100 GROUP BY NAME", {}},
      {text + " ORDER BY NAME DESC", {"b|2|40", "a|2|60"}},
      {"SELECT TOP 1 NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME ORDER BY 3", {"b|2|40"}},
      {text, {"a|2|60", "b|2|40"}},
      {"SELECT DISTINCT NAME FROM T", {"a", "b"}},
      {"SELECT DISTINCT NAME FROM T WHERE N < 25", {"a", "b"}},
      {"SELECT DISTINCT NAME FROM T WHERE N > 25", {"a", "b"}},
      {"SELECT DISTINCT NAME FROM T WHERE N > 35", {"a"}},
  };
  // The tables were reused: fewer tables than statements were made.
  EXPECT_LT(RunEachTwice(cases).size(), cases.size());
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

// A kept result table emptied after thousands of rows (an index of several levels, data
// over many pages) serves the next statement of its shape with only that statement's
// rows: no key of the earlier rows refuses a new one or shows up among them.
TEST_F(ResultFilesTest, AKeptResultTableEmptiedOfManyRowsHoldsOnlyTheNextStatementsRows) {
  const TCatalogClosedFirst closeFirst{*this};
  constexpr int Count = 3000;
  const auto name = [](int k) {
    std::string digits = std::to_string(k);
    return "n" + std::string(4 - digits.size(), '0') + digits;
  };
  std::vector<TRow> rows;
  for (int k = Count; k >= 1; --k)
    rows.push_back({std::to_string(k), name(k), std::to_string(k % 7)});
  MakeTable("M", PartColumns(), rows);
  const auto names = [&](int from, int to) {
    std::vector<std::string> out;
    for (int k = from; k <= to; ++k)
      out.push_back(name(k));
    return out;
  };
  const std::vector<TCase> cases = {
      {"SELECT DISTINCT NAME FROM M", names(1, Count)},
      {"SELECT DISTINCT NAME FROM M WHERE K > 2990", names(2991, Count)},
      {"SELECT DISTINCT NAME FROM M WHERE K <= 5", names(1, 5)},
      {"SELECT DISTINCT NAME FROM M", names(1, Count)},
      {"SELECT DISTINCT NAME FROM M WHERE K < 0", {}},
  };
  // One table served every statement.
  EXPECT_EQ(RunEachTwice(cases).size(), 1u);
}
