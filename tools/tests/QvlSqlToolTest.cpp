// The qvlsql tool run as a child process over a directory with one table.
#include "BaseTableTestSupport.h"
#include "QvlSqlSession.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Runs a shell command line; its exit code, with its standard error in err.
int RunCommand(const std::string& command, const std::string& errFile, std::string* err) {
  const int status = std::system((command + " 2> '" + errFile + "'").c_str());
  if (err) {
    std::stringstream text;
    text << std::ifstream(errFile, std::ios::binary).rdbuf();
    *err = text.str();
  }
  return WEXITSTATUS(status);
}

std::string FileText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A disk that fills up under the tool: 200 rows of a 2,100-byte memo, no file allowed to
// grow beyond 300 KB (the process's file-size limit: a write beyond it fails, as on a full
// disk). Every row answered "@@ok" is found by the next run, or the tool exits 1 with the
// engine's message naming the table whose changes were lost.
TEST_F(QvlSqlToolTest, AFullDiskLosesNoRowAnsweredOkInSilence) {
  const std::string db = Dir / "db";
  const std::string in = Dir / "in.sql", out = Dir / "out.txt", errFile = Dir / "err.txt";
  std::ofstream(in) << "CREATE TABLE T (K INTEGER, M LONGVARCHAR);\n";
  std::string err;
  ASSERT_EQ(RunCommand(ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > /dev/null"}),
                       errFile, &err),
            0)
      << err;
  auto memoOf = [](int k) { return std::string(2100, char('a' + k % 26)); };
  {
    std::ofstream input(in, std::ios::trunc);
    for (int k = 1; k <= 200; ++k)
      input << "INSERT INTO T VALUES (" << k << ", '" << memoOf(k) << "');\n";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300 * 1024, 300 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string command = ShellCommand(
        {ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "' 2> '", errFile, "'"});
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int exitCode = WEXITSTATUS(status);
  err = FileText(errFile);
  std::set<int> answered;
  int refused = 0;
  {
    std::istringstream lines(FileText(out));
    std::string line;
    for (int k = 1; std::getline(lines, line); ++k) {
      if (line == "@@ok 1")
        answered.insert(k);
      else if (line.rfind("@@error 3 Error while writing to file", 0) == 0)
        ++refused;
      else
        ADD_FAILURE() << "row " << k << ": " << line;
    }
  }
  std::ofstream(in, std::ios::trunc) << "SELECT K, M FROM T;\n";
  ASSERT_EQ(RunCommand(ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "'"}),
                       errFile, nullptr),
            0);
  std::set<int> found;
  {
    std::istringstream lines(FileText(out));
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line) && line.rfind("@@", 0) != 0) {
      const size_t tab = line.find('\t');
      const int k = std::stoi(line.substr(0, tab));
      EXPECT_EQ(line.substr(tab + 1), memoOf(k)) << k;
      found.insert(k);
    }
  }
  for (int k : found)
    EXPECT_TRUE(answered.count(k)) << k << " was refused, yet stored";
  if (found != answered) {
    EXPECT_EQ(exitCode, 1) << "found " << found.size() << " of " << answered.size();
    EXPECT_NE(err.find("the changes to table \"T\" were lost"), std::string::npos) << err;
  } else {
    EXPECT_EQ(exitCode, 0) << err;
  }
  EXPECT_TRUE(refused > 0 || exitCode != 0) << "every row answered ok, none could be stored";
}

// Options are options: --help prints the usage and makes nothing, an unknown option and a
// missing directory are refused with the usage; "--" lets a directory begin with "-".
TEST_F(QvlSqlToolTest, OptionsAreOptions) {
  const std::string cd = "cd '" + Dir.Path() + "' && '" + ORMIDAL_QVLSQL + "'";
  const std::vector<std::string> before = DirectoryNames(Dir.Path());
  std::string err;
  for (const char* help : {" --help", " -h", " --help db"}) {
    EXPECT_EQ(RunCommand(cd + help + " > out.txt < /dev/null", Dir / "err.txt", &err), 0) << help;
    EXPECT_EQ(FileText(Dir / "out.txt").rfind("usage: qvlsql", 0), 0u) << FileText(Dir / "out.txt");
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(RunCommand(cd + " --bogus db < /dev/null > out.txt", Dir / "err.txt", &err), 2);
  EXPECT_EQ(err.rfind("qvlsql: unknown option --bogus\nusage: qvlsql", 0), 0u) << err;
  EXPECT_EQ(FileText(Dir / "out.txt"), "");
  EXPECT_EQ(RunCommand(cd + " < /dev/null > out.txt", Dir / "err.txt", &err), 2);
  EXPECT_EQ(err.rfind("usage: qvlsql", 0), 0u) << err;
  // Nothing was made for the options: no "--help", "-h", "--bogus" or "db".
  std::vector<std::string> after = DirectoryNames(Dir.Path());
  std::erase_if(after, [](const std::string& n) { return n == "out.txt" || n == "err.txt"; });
  EXPECT_EQ(after, before);
  // After "--" a word beginning with "-" is the directory.
  EXPECT_EQ(RunCommand(cd + " -- -dash < /dev/null > out.txt", Dir / "err.txt", &err), 0) << err;
  EXPECT_TRUE(std::filesystem::is_directory(Dir / "-dash"));
}

// Every file of a directory with its bytes and its last change (in nanoseconds): a file
// written with the bytes it had is a change too.
std::map<std::string, std::pair<std::string, int64_t>> DirectoryFiles(const std::string& dir) {
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const std::string& name : DirectoryNames(dir)) {
    struct stat st {};
    const std::string path = dir + "/" + name;
    const int64_t changed = ::stat(path.c_str(), &st) == 0
                                ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                                : -1;
    files[name] = {FileText(path), changed};
  }
  return files;
}

// Runs the tool on db with the input file in, both ways a database opens for reading only,
// and hands its output to check after each: asked for (--read-only), and a directory this
// process cannot write (modes 0555 and 0444), which the tool opens so by itself. Root
// writes anywhere, so the tool then runs as root without the capabilities that override
// file modes (still the owner, so it reaches the directory wherever the checkout lies; a
// user such as nobody could not pass a root's home of mode 0700), with a cache directory of
// its own in scratch.
void RunReadOnly(const std::string& db, const std::string& in, const std::string& scratch,
                 const std::function<void(const std::string&)>& check) {
  const std::string out = scratch + "/out.txt", errFile = scratch + "/err.txt";
  std::string err;
  EXPECT_EQ(RunCommand(ShellCommand(
                           {ORMIDAL_QVLSQL, "' --read-only '", db, "' < '", in, "' > '", out, "'"}),
                       errFile, &err),
            0)
      << err;
  EXPECT_EQ(err, "");
  check(FileText(out));
  const std::vector<std::string> names = DirectoryNames(db);
  std::filesystem::permissions(db, std::filesystem::perms(0555));
  for (const std::string& name : names)
    std::filesystem::permissions(db + "/" + name, std::filesystem::perms(0444));
  std::string prefix = "'";
  if (geteuid() == 0) {
    const std::string cache = scratch + "/cache";
    std::filesystem::create_directory(cache);
    prefix = "XDG_CACHE_HOME='" + cache +
             "' setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search,-fowner"
             " -- '";
  }
  EXPECT_EQ(RunCommand(prefix + ORMIDAL_QVLSQL + "' '" + db + "' < '" + in + "' > '" + out + "'",
                       errFile, &err),
            0)
      << err;
  EXPECT_EQ(err, "qvlsql: " + db + " cannot be written: opened for reading only\n");
  check(FileText(out));
  std::filesystem::permissions(db, std::filesystem::perms(0755));
  for (const std::string& name : names)
    std::filesystem::permissions(db + "/" + name, std::filesystem::perms(0644));
}

// A read-only open, asked for and automatic: reads work, and every statement that would
// make, change, rename or delete a file is refused with the engine's message for a missing
// permission; no file of the directory is made, changed or deleted (no lock files either).
TEST_F(QvlSqlToolTest, AReadOnlyOpenReadsAndRefusesEveryChange) {
  const std::string db = Dir / "db";
  const std::string in = Dir / "in.sql", out = Dir / "out.txt";
  std::ofstream(in) << "CREATE TABLE P (K INTEGER, N VARCHAR(10), M LONGVARCHAR);\n"
                       "INSERT INTO P VALUES (1, 'one', 'first');\n"
                       "INSERT INTO P VALUES (2, 'two', 'second');\n"
                       "CREATE INDEX PK ON P (K);\n"
                       "CREATE TABLE D (W VARCHAR(40));\nCREATE INDEX DW ON D (W);\n"
                       "CREATE FULLTEXTINDEX FT ON P (N) DICTIONARY D;\n";
  std::string err;
  ASSERT_EQ(RunCommand(ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "'"}),
                       Dir / "err.txt", &err),
            0)
      << err;
  ASSERT_EQ(FileText(out), "@@ok 0\n@@ok 1\n@@ok 1\n@@ok 0\n@@ok 0\n@@ok 0\n@@ok 0\n");
  // Each statement with the code of its answer: 34 "Permission to perform this operation
  // not granted", or the permission a statement of its kind needs (160 write permission
  // for the table, 149 to create an index, 66 to restructure).
  const std::vector<std::pair<std::string, int>> changes = {
      {"CREATE TABLE Q (A INTEGER)", 34},
      {"DROP TABLE P", 34},
      {"DROP INDEX P.PK", 34},
      {"UPDATE INDEX P.PK", 34},
      {"UPDATE INDEX P.*", 34},
      {"CREATE FULLTEXTINDEX FU ON P (N) DICTIONARY D", 34},
      {"UPDATE FULLTEXTINDEX P.FT", 34},
      {"DROP FULLTEXTINDEX P.FT", 34},
      {"DROP TABLE D", 34},
      {"CREATE INDEX PN ON P (N)", 149},
      {"ALTER TABLE P ADD B INTEGER", 66},
      {"INSERT INTO P VALUES (3, 'three', 'x')", 34},
      {"UPDATE P SET N = 'six' WHERE K = 2", 160},
      {"DELETE FROM P", 160},
  };
  {
    std::ofstream input(in, std::ios::trunc);
    input << "SELECT K, N, M FROM P ORDER BY K;\n";
    for (const auto& [statement, code] : changes)
      input << statement << ";\n";
    input << "SELECT COUNT(*) FROM P;\n";
  }
  const auto files = DirectoryFiles(db);
  RunReadOnly(db, in, Dir.Path(), [&](const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    for (const char* expected : {"K\tN\tM", "1\tone\tfirst", "2\ttwo\tsecond", "@@ok 2"}) {
      std::getline(lines, line);
      EXPECT_EQ(line, expected);
    }
    for (const auto& [statement, code] : changes) {
      std::getline(lines, line);
      EXPECT_EQ(line.rfind("@@error " + std::to_string(code) + " ", 0), 0u)
          << statement << ": " << line;
    }
    EXPECT_EQ(lines.str().substr(size_t(lines.tellg())), "COUNT(*)\n2\n@@ok 1\n");
    EXPECT_TRUE(DirectoryFiles(db) == files) << "files made, changed or deleted";
  });
  // A change as a session's first statement, before any table is open: the tables read for
  // their definitions (the dictionary D among them) open without lock files, and the
  // refusal names the table changed rather than a lock file the session could not make.
  std::ofstream(in, std::ios::trunc) << "UPDATE P SET N = 'six' WHERE K = 2;\nDELETE FROM P;\n";
  RunReadOnly(db, in, Dir.Path(), [&](const std::string& output) {
    EXPECT_EQ(output, "@@error 160 Write permission for table P is missing\n"
                      "@@error 160 Write permission for table P is missing\n");
    EXPECT_TRUE(DirectoryFiles(db) == files) << "files made, changed or deleted";
  });
}

// A read-only open of a table whose primary-key index is missing, cut inside its second
// page or zeroed over a page, or of a table with a full-text index searched through its
// dictionary, writes nothing (the index is not built anew, no lock file is made): a row
// looked up by its key is found without the index or refused with an error that names the
// index's file, and counting and the full-text search answer as before.
TEST_F(QvlSqlToolTest, AReadOnlyOpenOfADamagedIndexOrAFullTextTableWritesNothing) {
  const std::string db = Dir / "db";
  const std::string in = Dir / "in.sql", out = Dir / "out.txt";
  {
    std::ofstream input(in);
    input << "CREATE TABLE D (ID INTEGER, S VARCHAR(20), CONSTRAINT PK PRIMARY KEY (ID));\n";
    for (int i = 1; i <= 40; ++i)
      input << "INSERT INTO D VALUES (" << i << ", 'nev " << (i < 10 ? "00" : "0") << i << "');\n";
    input << "CREATE TABLE W (W VARCHAR(40));\nCREATE INDEX WW ON W (W);\n"
             "CREATE FULLTEXTINDEX FT ON D (S) DICTIONARY W;\n";
  }
  std::string err;
  ASSERT_EQ(RunCommand(ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "'"}),
                       Dir / "err.txt", &err),
            0)
      << err;
  ASSERT_EQ(FileText(out).find("@@error"), std::string::npos) << FileText(out);
  std::string index;
  for (const std::string& name : DirectoryNames(db))
    if (name.rfind("D!", 0) == 0 && name.find("PK") != std::string::npos) index = name;
  ASSERT_FALSE(index.empty()) << "no primary-key index file among the table's files";
  const std::string indexPath = db + "/" + index;
  const std::string sound = FileText(indexPath);
  ASSERT_EQ(sound.size(), 8192u); // two pages of 4,096 bytes
  std::ofstream(in, std::ios::trunc) << "SELECT ID, S FROM D WHERE ID = 17;\n"
                                        "SELECT COUNT(*) FROM D;\n"
                                        "SELECT ID FROM D WHERE CONTAINS('nev' IN *) AND ID < 3;\n";
  const std::string found = "ID\tS\n17\tnev 017\n@@ok 1\n";
  const std::string rest = "COUNT(*)\n40\n@@ok 1\nID\n1\n2\n@@ok 2\n";
  struct TDamage {
    const char* Name;
    std::string Bytes;
    bool Answered; // what a read answers here is for this test to check
  };
  const std::vector<TDamage> damages = {
      {"sound", sound, true},
      {"missing", "", true},
      {"cut inside its second page", sound.substr(0, 5003), true},
      // Zeros that the index's pages do not tell from keys: what a read answers is the
      // damage checks' matter; here only that nothing is written.
      {"zeroed over its second page",
       sound.substr(0, 4096) + std::string(512, '\0') + sound.substr(4096 + 512), false},
  };
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    std::filesystem::remove(indexPath);
    if (damage.Name != std::string("missing"))
      std::ofstream(indexPath, std::ios::binary) << damage.Bytes;
    const auto files = DirectoryFiles(db);
    RunReadOnly(db, in, Dir.Path(), [&](const std::string& output) {
      if (damage.Answered && output.rfind(found, 0) != 0) {
        // Refused: the first answer is an error that names the index's file.
        const size_t end = output.find("@@");
        ASSERT_NE(end, std::string::npos) << output;
        const std::string answer = output.substr(end, output.find('\n', end) - end);
        EXPECT_EQ(answer.rfind("@@error ", 0), 0u) << output;
        EXPECT_NE(answer.find(index), std::string::npos) << output;
      } else if (damage.Answered) {
        EXPECT_EQ(output.substr(found.size()), rest);
      }
      EXPECT_TRUE(DirectoryFiles(db) == files) << "files made, changed or deleted";
    });
  }
}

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

// A caller that sends one statement and waits for its answer gets it before the tool waits
// for more input: a run of INSERTs of one shape, a change of the table between them, and a
// query, each sent only once the one before has answered.
TEST_F(QvlSqlToolTest, EachAnswerComesBeforeTheToolWaitsForMore) {
  TQvlSqlSession session(Dir.Path());
  using TLines = std::vector<std::string>;
  EXPECT_EQ(session.Ask("CREATE TABLE T (K INTEGER, NAME VARCHAR(10));"), TLines{"@@ok 0"});
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (1, 'one');"), TLines{"@@ok 1"});
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (2, 'two');"), TLines{"@@ok 1"});
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (1000000000000, 'big');").at(0).substr(0, 10),
            "@@error 81");
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (3, 'three');"), TLines{"@@ok 1"});
  EXPECT_EQ(session.Ask("ALTER TABLE T ADD N INTEGER;"), TLines{"@@ok 0"});
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (4, 'four', 40);"), TLines{"@@ok 1"});
  EXPECT_EQ(session.Ask("INSERT INTO T VALUES (5, 'five', 50);"), TLines{"@@ok 1"});
  EXPECT_EQ(session.Ask("SELECT K, NAME, N FROM T;"),
            (TLines{"K\tNAME\tN", "1\tone\tNULL", "2\ttwo\tNULL", "3\tthree\tNULL", "4\tfour\t40",
                    "5\tfive\t50", "@@ok 5"}));
  const int status = session.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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

// A delete from a parent opens every child table at once, five files each (data file, two
// indexes, lock file, move log), far more than an ordinary login's soft limit of open files
// allows by itself (Debian gives 1024 against a hard limit of half a million; here 128 for
// 60 children), while root's limits are often high enough to hide it. Every statement is
// answered ok and the delete is found by the next run.
TEST_F(QvlSqlToolTest, AParentsManyChildrenOpenUnderALowSoftLimitOfOpenFiles) {
  constexpr rlim_t Soft = 128;
  constexpr int Children = 60;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 8 * Soft)
    GTEST_SKIP() << "the hard limit of open files is " << limit.rlim_max;
  const std::string db = Dir / "db";
  const std::string in = Dir / "in.sql", out = Dir / "out.txt";
  std::string expected;
  {
    std::ofstream input(in);
    input << "CREATE TABLE P (ID INTEGER NOT NULL, PRIMARY KEY (ID));\n"
             "INSERT INTO P VALUES (1);\nINSERT INTO P VALUES (2);\n";
    expected = "@@ok 0\n@@ok 1\n@@ok 1\n";
    for (int i = 1; i <= Children; ++i) {
      input << "CREATE TABLE C" << i << " (ID INTEGER NOT NULL, PID INTEGER, PRIMARY KEY (ID), "
            << "FOREIGN KEY (PID) REFERENCES P (ID));\n"
            << "INSERT INTO C" << i << " VALUES (1, 1);\n";
      expected += "@@ok 0\n@@ok 1\n";
    }
    input << "DELETE FROM P WHERE ID = 2;\nSELECT ID FROM P;\n";
    expected += "@@ok 1\nID\n1\n@@ok 1\n";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    limit.rlim_cur = Soft;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    const std::string command =
        ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "' 2>&1"});
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FileText(out), expected);
  std::ofstream(in, std::ios::trunc) << "SELECT ID FROM P;\n";
  EXPECT_EQ(RunCommand(ShellCommand({ORMIDAL_QVLSQL, "' '", db, "' < '", in, "' > '", out, "'"}),
                       Dir / "err.txt", nullptr),
            0);
  EXPECT_EQ(FileText(out), "ID\n1\n@@ok 1\n");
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
