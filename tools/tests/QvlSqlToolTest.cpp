// The qvlsql tool run as a child process over a directory with one table.
#include "BaseTableTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A command line from quoted pieces ("'" first); appended piece by piece, which also keeps
// GCC 12's array-bounds warning about chained string additions away.
std::string ShellCommand(std::initializer_list<std::string_view> parts) {
  std::string command = "'";
  for (std::string_view part : parts)
    command.append(part);
  return command;
}

class QvlSqlToolTest : public BaseTableTest {
protected:
  // Runs the tool on the fixture's directory with the input; its standard output.
  std::string Run(const std::string& input, int* exitCode = nullptr) {
    const std::string in = Dir / "input.sql", out = Dir / "output.txt";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command =
        ShellCommand({ORMIDAL_QVLSQL, "' '", Dir.Path(), "' < '", in, "' > '", out, "'"});
    const int status = std::system(command.c_str());
    if (exitCode) *exitCode = WEXITSTATUS(status);
    std::stringstream text;
    text << std::ifstream(out, std::ios::binary).rdbuf();
    return text.str();
  }
};

TEST_F(QvlSqlToolTest, PrintsHeadersRowsAndEndLines) {
  auto t = Create("P", 6,
                  {{"K", qctLongInt, 0, qcoNullable, "", ""},
                   {"NAME", qctString, 20, qcoNullable, "", ""},
                   {"F", qctFloat, 2, qcoNullable, "", ""}});
  t->SetRights(15);
  const std::vector<std::vector<const char*>> rows = {
      {"1", "tab\there", "2.5"}, {"2", "line\nend\\x", "3"}, {nullptr, nullptr, nullptr}};
  for (const auto& row : rows) {
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
    for (int16_t c = 0; c < 3; ++c) {
      const AnsiString a = row[size_t(c)] ? AnsiString(row[size_t(c)]) : AnsiString();
      ASSERT_EQ(t->SetAsStringA(rec.data(), int16_t(c + 1), row[size_t(c)] ? &a : nullptr,
                                row[size_t(c)] == nullptr),
                0);
    }
    ASSERT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
  }
  ASSERT_EQ(t->Close(), 0);
  int exitCode = -1;
  const std::string output = Run("SELECT K, NAME, F\nFROM P\nORDER BY K;\n"
                                 "SELECT K FROM P WHERE K > 5;\n"
                                 "SELECT FROM;\n"
                                 "SELECT * FROM NOPE;\n"
                                 "SELECT K * 2 AS D FROM P WHERE K = 2;\n"
                                 "SELECT DISTINCT K FROM P ORDER BY K DESC;\n",
                                 &exitCode);
  EXPECT_EQ(exitCode, 0);
  std::istringstream lines(output);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    got.push_back(line);
  ASSERT_GE(got.size(), 11u) << output;
  EXPECT_EQ(got[0], "K\tNAME\tF");
  EXPECT_EQ(got[1], "NULL\tNULL\tNULL");
  EXPECT_EQ(got[2], "1\ttab\\there\t2.5");
  EXPECT_EQ(got[3], "2\tline\\nend\\\\x\t3.0");
  EXPECT_EQ(got[4], "@@ok 3");
  EXPECT_EQ(got[5], "K");
  EXPECT_EQ(got[6], "@@ok 0");
  EXPECT_EQ(got[7].rfind("@@error 56 ", 0), 0u) << got[7];
  EXPECT_EQ(got[8].rfind("@@error 37 ", 0), 0u) << got[8];
  EXPECT_EQ(got[9], "D");
  EXPECT_EQ(got[10], "4");
  EXPECT_EQ(got[11], "@@ok 1");
  // A DISTINCT result is read in its ORDER BY order, not in the order rows were written.
  ASSERT_GE(got.size(), 17u) << output;
  EXPECT_EQ(got[12], "K");
  EXPECT_EQ(got[13], "2");
  EXPECT_EQ(got[14], "1");
  EXPECT_EQ(got[15], "NULL");
  EXPECT_EQ(got[16], "@@ok 3");
}

// Tables made, written and dropped by SQL; the changes are in the files for the next run.
TEST_F(QvlSqlToolTest, RunsWritesAndDefinitions) {
  const auto lines = [](const std::string& output) {
    std::istringstream in(output);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
      got.push_back(line.rfind("@@error", 0) == 0 ? line.substr(0, 10) : line);
    return got;
  };
  EXPECT_EQ(
      lines(Run("CREATE TABLE T (K INTEGER, NAME VARCHAR(10));\n"
                "INSERT INTO T VALUES (1, 'one');\n"
                "INSERT INTO T VALUES (2, 'two');\n"
                "INSERT INTO T SELECT K + 10, NAME FROM T;\n"
                "UPDATE T SET NAME = 'big' WHERE K > 5;\n"
                "DELETE FROM T WHERE K = 1;\n"
                "INSERT INTO T VALUES (1, 'a', 2);\n"
                "CREATE UNIQUE INDEX BYK ON T (K);\n"
                "CREATE TABLE C (P INTEGER, CONSTRAINT FK FOREIGN KEY (P) REFERENCES T (K));\n"
                "INSERT INTO C VALUES (12);\n")),
      (std::vector<std::string>{"@@ok 0", "@@ok 1", "@@ok 1", "@@ok 2", "@@ok 2", "@@ok 1",
                                "@@error 57", "@@ok 0", "@@ok 0", "@@ok 1"}));
  EXPECT_EQ(lines(Run("SELECT K, NAME FROM T ORDER BY K;\nDROP TABLE T;\nSELECT * FROM T;\n")),
            (std::vector<std::string>{"K\tNAME", "2\ttwo", "11\tbig", "12\tbig", "@@ok 3", "@@ok 0",
                                      "@@error 37"}));
}

// A result longer than one chunk of output comes out whole and in order, its end line last.
TEST_F(QvlSqlToolTest, ALongResultComesOutWholeInOrder) {
  std::string input = "CREATE TABLE T (K INTEGER, NAME VARCHAR(40));\n"
                      "INSERT INTO T VALUES (0, 'a name long enough to fill lines');\n";
  int32_t rows = 1;
  for (; rows < 8192; rows *= 2)
    input += "INSERT INTO T SELECT K + " + std::to_string(rows) + ", NAME FROM T;\n";
  input += "SELECT K, NAME FROM T ORDER BY K;\n";
  std::istringstream out(Run(input));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);)
    lines.push_back(line);
  const size_t first = 2 + 13; // the two statements and the thirteen doublings
  ASSERT_EQ(lines.size(), first + 1 + size_t(rows) + 1);
  EXPECT_EQ(lines[first], "K\tNAME");
  for (int32_t k = 0; k < rows; ++k)
    ASSERT_EQ(lines[first + 1 + size_t(k)],
              std::to_string(k) + "\ta name long enough to fill lines");
  EXPECT_EQ(lines.back(), "@@ok " + std::to_string(rows));
}

// Two tool processes writing one table at the same time share it through its lock file:
// every insert of both is in the table and in its index.
TEST_F(QvlSqlToolTest, TwoProcessesWriteOneTableTogether) {
  ASSERT_EQ(Run("CREATE TABLE T (K INTEGER NOT NULL, NAME VARCHAR(20));\n"
                "CREATE UNIQUE INDEX BYK ON T (K);\n"),
            "@@ok 0\n@@ok 0\n");
  constexpr int PerProcess = 400;
  for (int p = 0; p < 2; ++p) {
    std::ofstream in(Dir / ("in" + std::to_string(p) + ".sql"));
    for (int i = 0; i < PerProcess; ++i) {
      const int k = p * PerProcess + i;
      in << "INSERT INTO T VALUES (" << k << ", 'row " << k << "');\n";
    }
  }
  std::string command = "(";
  for (int p = 0; p < 2; ++p) {
    const std::string n = std::to_string(p);
    command += ShellCommand({ORMIDAL_QVLSQL, "' '", Dir.Path(), "' < '", Dir / ("in" + n + ".sql"),
                             "' > '", Dir / ("out" + n + ".txt"), "' & "});
  }
  command += "wait)";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  for (int p = 0; p < 2; ++p) {
    std::ifstream out(Dir / ("out" + std::to_string(p) + ".txt"));
    int ok = 0;
    for (std::string line; std::getline(out, line);) {
      EXPECT_EQ(line, "@@ok 1");
      ok += line == "@@ok 1";
    }
    EXPECT_EQ(ok, PerProcess);
  }
  // Every key once, read by record order and along the index.
  const std::string output = Run("SELECT COUNT(*), COUNT(DISTINCT K), MIN(K), MAX(K) FROM T;\n"
                                 "SELECT K FROM T WHERE K >= 0 ORDER BY K;\n");
  std::istringstream lines(output);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    got.push_back(line);
  ASSERT_GE(got.size(), 3u) << output;
  EXPECT_EQ(got[1], "800\t800\t0\t799");
  std::vector<std::string> ordered(got.begin() + 4, got.end() - (got.size() > 4 ? 1 : 0));
  ASSERT_EQ(ordered.size(), size_t(2 * PerProcess)) << output;
  for (int k = 0; k < 2 * PerProcess; ++k)
    EXPECT_EQ(ordered[size_t(k)], std::to_string(k));
}

// A database directory given relative to the working directory: writes, a cascading
// delete in its own transaction, and the next run find the same files.
TEST_F(QvlSqlToolTest, ARelativeDatabaseDirectoryServesEveryStatement) {
  const std::string in = Dir / "rel.sql";
  std::ofstream(in) << "CREATE TABLE P (ID INTEGER NOT NULL, CONSTRAINT PK PRIMARY KEY (ID));\n"
                       "CREATE TABLE C (ID INTEGER NOT NULL, P INTEGER, CONSTRAINT TO_P FOREIGN "
                       "KEY (P) REFERENCES P (ID) ON DELETE CASCADE);\n"
                       "INSERT INTO P VALUES (1);\nINSERT INTO P VALUES (2);\n"
                       "INSERT INTO C VALUES (10, 1);\nINSERT INTO C VALUES (20, 2);\n"
                       "DELETE FROM P WHERE ID = 1;\n"
                       "UPDATE C SET ID = 21 WHERE ID = 20;\n"
                       "SELECT ID, P FROM C;\n";
  const std::string out = Dir / "rel.txt";
  std::string command = "cd '";
  command.append(Dir.Path()).append("' && '").append(ORMIDAL_QVLSQL);
  command.append("' reldb < '").append(in).append("' > '").append(out).append("'");
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_EQ(text.str(), "@@ok 0\n@@ok 0\n@@ok 1\n@@ok 1\n@@ok 1\n@@ok 1\n@@ok 1\n@@ok 1\n"
                        "ID\tP\n21\t2\n@@ok 1\n");
  // The files are in the directory itself, none in a doubled one below it.
  EXPECT_FALSE(std::filesystem::exists(Dir / "reldb/reldb"));
  EXPECT_TRUE(std::filesystem::is_directory(Dir / "reldb"));
}

TEST_F(QvlSqlToolTest, MakesAMissingDirectoryAndEndsAtEndOfInput) {
  const std::string dir = Dir / "new/db";
  const std::string in = Dir / "in.sql";
  std::ofstream(in) << "SELECT * FROM NOPE;\nSELECT";
  const std::string command =
      ShellCommand({ORMIDAL_QVLSQL, "' '", dir, "' < '", in, "' > /dev/null"});
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

} // namespace
