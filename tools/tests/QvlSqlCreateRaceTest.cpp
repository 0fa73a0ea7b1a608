// Three qvlsql processes on one database at the same time: two create tables whose foreign
// keys name a parent table and put a row in each, while the third deletes the parent's
// rows one by one. Every statement succeeds or fails with an error that says why (a child
// row still names the row, a parent row is gone, a lock is refused, a session cannot open
// the parent's many children), no process dies, and no child row is left without its
// parent.
#include "QvlSqlSession.h"
#include "TestDir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A qvlsql process on a directory: its input from a file or from this process (Ask), its
// output to a file or to this process.
class TToolProcess {
public:
  // Input and output through pipes.
  explicit TToolProcess(const std::string& dir) { Start(dir, "", ""); }
  // Input read from inFile, output written to outFile.
  TToolProcess(const std::string& dir, const std::string& inFile, const std::string& outFile) {
    Start(dir, inFile, outFile);
  }
  ~TToolProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    for (int fd : {FToTool, FFromTool})
      if (fd >= 0) close(fd);
  }
  TToolProcess(const TToolProcess&) = delete;
  TToolProcess& operator=(const TToolProcess&) = delete;

  // Sends one statement and answers its lines up to its end line; empty when none comes
  // in 60 seconds or the tool ended.
  std::vector<std::string> Ask(const std::string& statement) {
    const std::string line = statement + "\n";
    if (write(FToTool, line.data(), line.size()) != ssize_t(line.size())) return {};
    return ReadQvlSqlAnswer(FFromTool, FPending, 60000);
  }
  // Whether the process has ended (its status then in status), without waiting.
  bool Ended(int& status) {
    if (FPid <= 0) return status = FStatus, true;
    if (waitpid(FPid, &FStatus, WNOHANG) != FPid) return false;
    FPid = -1;
    status = FStatus;
    return true;
  }
  // Closes the input and waits for the end; the status.
  int Finish() {
    if (FToTool >= 0) close(FToTool), FToTool = -1;
    if (FPid > 0) {
      waitpid(FPid, &FStatus, 0);
      FPid = -1;
    }
    return FStatus;
  }

private:
  void Start(const std::string& dir, const std::string& inFile, const std::string& outFile) {
    int toTool[2] = {-1, -1}, fromTool[2] = {-1, -1};
    const bool piped = inFile.empty();
    if (piped && (pipe(toTool) != 0 || pipe(fromTool) != 0)) return;
    FPid = fork();
    if (FPid == 0) {
      if (piped) {
        dup2(toTool[0], STDIN_FILENO);
        dup2(fromTool[1], STDOUT_FILENO);
        for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]})
          close(fd);
      } else {
        const int in = open(inFile.c_str(), O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        close(in);
        close(out);
      }
      execl(ORMIDAL_QVLSQL, ORMIDAL_QVLSQL, dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (piped) {
      close(toTool[0]);
      close(fromTool[1]);
      FToTool = toTool[1];
      FFromTool = fromTool[0];
    }
  }

  pid_t FPid = -1;
  int FStatus = -1;
  int FToTool = -1, FFromTool = -1;
  std::string FPending;
};

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The code of an end line ("@@error 180 ..." gives 180), 0 for "@@ok N".
int CodeOf(const std::string& endLine) {
  if (endLine.rfind("@@ok", 0) == 0) return 0;
  if (endLine.rfind("@@error ", 0) != 0) return -1;
  return std::atoi(endLine.c_str() + 8);
}

bool IsEndLine(const std::string& line) {
  return line.rfind("@@", 0) == 0;
}

} // namespace

// 2 x 110 tables made while the parent's rows are deleted. Child i of either creator names
// parent row i, and the deleter works through the parent's even rows from 2 over and over
// while they are made, so that deletes meet children made a moment before, during and after
// them (the odd rows stay: their children always find them). Before the
// fix the deleter died (a parent relation freed while its children were opened to free a
// slot), creators failed with 37 on their own tables (another process's open carried out
// their live creation plans and deleted the files), and child rows were left without
// their parent.
TEST(QvlSqlCreateRaceTest, CreatorsAndADeleterOfTheParentMeetCleanly) {
  TTestDir dir;
  const std::string db = dir / "db";
  // Fewer children than a session's table slots: a delete of P opens every one of them.
  constexpr int Children = 110;
  constexpr int Parents = 2 * Children;
  {
    std::ofstream setup(dir / "setup.sql");
    setup << "CREATE TABLE P (ID INTEGER NOT NULL, NAME VARCHAR(20), PRIMARY KEY (ID));\n";
    for (int k = 1; k <= Parents; ++k)
      setup << "INSERT INTO P VALUES (" << k << ", 'p" << k << "');\n";
  }
  {
    TToolProcess setup(db, dir / "setup.sql", dir / "setup.out");
    ASSERT_EQ(setup.Finish(), 0);
    const std::vector<std::string> lines = FileLines(dir / "setup.out");
    ASSERT_EQ(lines.size(), size_t(Parents + 1));
    for (const std::string& line : lines)
      ASSERT_EQ(CodeOf(line), 0) << line;
  }
  const char* creators[] = {"A", "B"};
  for (const char* c : creators) {
    std::ofstream in(dir / (std::string(c) + ".sql"));
    for (int i = 1; i <= Children; ++i) {
      const std::string name = std::string("C") + c + std::to_string(i);
      in << "CREATE TABLE " << name << " (ID INTEGER NOT NULL, PID INTEGER, PRIMARY KEY (ID), "
         << "FOREIGN KEY (PID) REFERENCES P (ID));\n"
         << "INSERT INTO " << name << " VALUES (1, " << i << ");\n";
    }
  }
  TToolProcess deleter(db);
  ASSERT_EQ(deleter.Ask("SELECT COUNT(*) FROM P;"),
            (std::vector<std::string>{"COUNT(*)", std::to_string(Parents), "@@ok 1"}));
  TToolProcess creatorA(db, dir / "A.sql", dir / "A.out");
  TToolProcess creatorB(db, dir / "B.sql", dir / "B.out");

  // The deleter goes on while either creator works, and at least once after both are done.
  std::map<int, int> deleteCodes;
  std::set<int> deleted;
  int statusA = -1, statusB = -1;
  int during = 0;
  bool done = false;
  for (int round = 0; round < 20000 && !done; ++round) {
    done = creatorA.Ended(statusA) & creatorB.Ended(statusB);
    const int k = 2 * (round % Children + 1);
    const std::vector<std::string> answer =
        deleter.Ask("DELETE FROM P WHERE ID = " + std::to_string(k) + ";");
    ASSERT_FALSE(answer.empty()) << "the deleter gave no answer to its delete of " << k;
    const int code = CodeOf(answer.back());
    ++deleteCodes[code];
    if (answer.back() == "@@ok 1") deleted.insert(k);
    if (!done) ++during;
  }
  ASSERT_TRUE(done) << "the creators did not end";
  EXPECT_GT(during, 0);
  // With the creators gone, a row no child names (odd, beyond the children's) is deleted,
  // every child table checked.
  EXPECT_EQ(deleter.Ask("DELETE FROM P WHERE ID = " + std::to_string(Parents - 1) + ";"),
            (std::vector<std::string>{"@@ok 1"}));
  deleted.insert(Parents - 1);
  EXPECT_EQ(deleter.Finish(), 0);
  // A delete succeeds (a row gone, or none to delete), is refused while a child row names
  // the parent row (180), or is refused for a lock another holds (104) or for a session that
  // cannot open all of the parent's children (94).
  for (const auto& [code, count] : deleteCodes)
    EXPECT_TRUE(code == 0 || code == 180 || code == 104 || code == 94)
        << count << " deletes ended with " << code;

  // A creation succeeds; an insert succeeds or finds its parent row deleted (179); either
  // may meet a lock another holds (104).
  std::map<std::string, bool> insertedOk; // per table: its insert answered ok
  for (const char* c : creators) {
    EXPECT_EQ(std::string(c) == "A" ? statusA : statusB, 0) << c;
    const std::vector<std::string> lines = FileLines(dir / (std::string(c) + ".out"));
    ASSERT_EQ(lines.size(), size_t(2 * Children)) << c;
    for (int i = 0; i < 2 * Children; ++i) {
      const int code = CodeOf(lines[size_t(i)]);
      const bool insert = i % 2 == 1;
      EXPECT_TRUE(code == 0 || code == 104 || (insert && code == 179))
          << c << " statement " << i + 1 << ": " << lines[size_t(i)];
      if (insert) insertedOk[std::string("C") + c + std::to_string(i / 2 + 1)] = code == 0;
    }
  }

  // Every child row's parent row is there; every table made is whole and readable.
  std::string check = "SELECT ID FROM P;\n";
  for (const char* c : creators)
    for (int i = 1; i <= Children; ++i)
      check += std::string("SELECT PID FROM C") + c + std::to_string(i) + ";\n";
  std::ofstream(dir / "check.sql") << check;
  TToolProcess checker(db, dir / "check.sql", dir / "check.out");
  ASSERT_EQ(checker.Finish(), 0);
  const std::vector<std::string> lines = FileLines(dir / "check.out");
  std::set<int> parents;
  size_t at = 1; // past the header
  for (; at < lines.size() && !IsEndLine(lines[at]); ++at)
    parents.insert(std::stoi(lines[at]));
  ASSERT_LT(at, lines.size());
  EXPECT_EQ(CodeOf(lines[at]), 0);
  for (int k : deleted)
    EXPECT_FALSE(parents.count(k)) << k << " was deleted, yet is there";
  int children = 0;
  for (const char* c : creators)
    for (int i = 1; i <= Children; ++i) {
      const std::string table = std::string("C") + c + std::to_string(i);
      ASSERT_LT(++at, lines.size()) << table;
      int rows = 0;
      for (++at; at < lines.size() && !IsEndLine(lines[at]); ++at) {
        ++children;
        ++rows;
        EXPECT_TRUE(parents.count(std::stoi(lines[at])))
            << table << " holds a row naming parent " << lines[at] << ", which is gone";
      }
      ASSERT_LT(at, lines.size()) << table;
      EXPECT_EQ(CodeOf(lines[at]), 0) << table << ": " << lines[at];
      EXPECT_EQ(rows, insertedOk[table] ? 1 : 0) << table;
    }
  EXPECT_GT(children, 0);
}
