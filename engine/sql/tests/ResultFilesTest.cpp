// The temporary tables of grouped and combined results: scratch files in the private
// directory, without flush marks or journals, gone when the statement lets them go (also
// after a failure), and a leftover of a killed process never disturbs the next statement.
#include "KillHarness.h"
#include "ScriptedLetters.h"
#include "SqlTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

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
};

TEST_F(ResultFilesTest, ResultTablesKeepNoCrashFilesAndGoWithTheStatement) {
  const char* texts[] = {"SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME",
                         "SELECT DISTINCT K FROM T ORDER BY K",
                         "SELECT K FROM T UNION SELECT N FROM T"};
  for (const char* text : texts) {
    TQvlStatement& s = Statement(text);
    ASSERT_EQ(s.Prepare(), 0) << text << ": " << Services->LastErrorMsg();
    for (int run = 0; run < 2; ++run) {
      ASSERT_GT(s.Execute(), 0) << text << ": " << Services->LastErrorMsg();
      const std::vector<std::string> files = PrivateFiles();
      EXPECT_FALSE(files.empty()) << text;
      for (const std::string& name : files)
        EXPECT_TRUE(name.ends_with(".qvlt") || name.ends_with(".qvli")) << text << ": " << name;
    }
    s.Unprepare();
    EXPECT_EQ(PrivateFiles(), std::vector<std::string>{}) << text;
  }
  EXPECT_EQ(Query("SELECT NAME, COUNT(*), SUM(N) FROM T GROUP BY NAME"),
            (std::vector<std::string>{"a|2|60", "b|2|40"}));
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

} // namespace
