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
  for (std::string_view part : parts) command.append(part);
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
                                 "SELECT K * 2 AS D FROM P WHERE K = 2;\n",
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
}

TEST_F(QvlSqlToolTest, MakesAMissingDirectoryAndEndsAtEndOfInput) {
  const std::string dir = Dir / "new/db";
  const std::string in = Dir / "in.sql";
  std::ofstream(in) << "SELECT * FROM NOPE;\nSELECT";
  const std::string command = ShellCommand({ORMIDAL_QVLSQL, "' '", dir, "' < '", in, "' > /dev/null"});
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

} // namespace
