// The foreign-key graph that sessions keep of a directory's tables, met by other processes
// and by hands: a delete of a parent row whose child rows a rule protects is refused (180)
// whatever happened to the tables' files since a session last read them. Every session here
// is a qvlsql process of its own; a long-running one is fed through a pipe while others act.
#include "QvlSqlSession.h"
#include "TestDir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class QvlSqlTableGraphTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(Dir.Path().empty()); }

  // Runs one qvlsql process over the directory with the statements: the end lines of
  // their answers.
  std::vector<std::string> Run(const std::string& directory,
                               const std::vector<std::string>& statements) {
    TQvlSqlSession session(directory);
    std::vector<std::string> ends;
    for (const std::string& statement : statements)
      ends.push_back(session.End(statement));
    EXPECT_EQ(session.Finish(), 0);
    return ends;
  }
  std::string RunOne(const std::string& directory, const std::string& statement) {
    return Run(directory, {statement}).at(0);
  }

  // A parent P (rows 1 to 5) and a table K with a row naming parent 5; with fk, K's
  // foreign key refuses deleting a parent that has children.
  void MakeTables(const std::string& directory, bool fk) {
    std::vector<std::string> statements = {
        "CREATE TABLE P (ID INTEGER NOT NULL, N VARCHAR(10), CONSTRAINT PK PRIMARY KEY (ID));",
        std::string("CREATE TABLE K (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT PK PRIMARY "
                    "KEY (ID)") +
            (fk ? ", CONSTRAINT FKK FOREIGN KEY (PID) REFERENCES P (ID));" : ");")};
    for (int id = 1; id <= 5; ++id)
      statements.push_back("INSERT INTO P VALUES (" + std::to_string(id) + ", 'p');");
    statements.push_back("INSERT INTO K VALUES (1, 5);");
    for (const std::string& end : Run(directory, statements))
      ASSERT_EQ(end.substr(0, 4), "@@ok") << end;
  }

  static std::string GraphText(const std::string& directory) {
    std::stringstream text;
    text << std::ifstream(directory + "/qvltables.qvlg", std::ios::binary).rdbuf();
    return text.str();
  }
  // Changes a parent row in sessions of their own until the graph kept beside the tables
  // holds K: a file is taken into it only once its change time lies far enough back that no
  // later change could carry the same.
  void KeepGraph(const std::string& directory) {
    for (int run = 0; run < 3000; ++run) {
      ASSERT_EQ(RunOne(directory, "UPDATE P SET N = 'k' WHERE ID = 1;"), "@@ok 1");
      if (GraphText(directory).find("T\tK.qvlt\t") != std::string::npos) return;
    }
    FAIL() << "K never entered the kept graph";
  }

  static uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
  }

  static const std::string& Refused() {
    static const std::string text = "@@error 180";
    return text;
  }
  // The end line cut to its code.
  static std::string Code(const std::string& end) { return end.substr(0, Refused().size()); }

  TTestDir Dir;
};

// Copies the files of table K from one directory into another, each into the file of its
// name that is there (the same inode) or a new one.
void CopyTableInPlace(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("K", 0) != 0) continue;
    std::ifstream source(entry.path(), std::ios::binary);
    std::ofstream target(to + "/" + name, std::ios::binary | std::ios::trunc);
    target << source.rdbuf();
  }
}

// One session keeps running and has changed a parent once; meanwhile K's file comes back
// under the inode the session remembers, now with a foreign key, and the tables' change
// counter moves: another process restructures K again and again (a file system that hands
// freed inodes out again gives the same inode back), or K's files are copied over in place
// from a copy with the key and another table is made. The session's delete of the parent
// is refused, and so is a later process's.
TEST_F(QvlSqlTableGraphTest, ATableBackUnderItsInodeIsReadAgain) {
  const std::string with = Dir / "with";
  MakeTables(with, true);
  for (const bool restructured : {true, false}) {
    SCOPED_TRACE(restructured ? "restructured" : "copied over in place");
    const std::string db = Dir / (restructured ? "db1" : "db2");
    MakeTables(db, false);
    // Once restructured, K's file takes turns between two inodes on a file system that
    // hands the one freed last out again.
    ASSERT_EQ(RunOne(db, "ALTER TABLE K ADD X0 INTEGER;"), "@@ok 0");
    KeepGraph(db);
    TQvlSqlSession session(db);
    ASSERT_EQ(session.End("UPDATE P SET N = 'q' WHERE ID = 1;"), "@@ok 1");
    const uint64_t remembered = InodeOf(db + "/K.qvlt");
    if (restructured) {
      ASSERT_EQ(RunOne(db, "ALTER TABLE K ADD CONSTRAINT FKK FOREIGN KEY (PID) REFERENCES P (ID);"),
                "@@ok 0");
      for (int column = 1; column <= 24 && InodeOf(db + "/K.qvlt") != remembered; ++column)
        ASSERT_EQ(RunOne(db, "ALTER TABLE K ADD X" + std::to_string(column) + " INTEGER;"),
                  "@@ok 0");
    } else {
      CopyTableInPlace(with, db);
      ASSERT_EQ(InodeOf(db + "/K.qvlt"), remembered);
      ASSERT_EQ(RunOne(db, "CREATE TABLE Z (ID INTEGER);"), "@@ok 0");
    }
    EXPECT_EQ(Code(session.End("DELETE FROM P WHERE ID = 5;")), Refused());
    EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 5;")), Refused());
    EXPECT_EQ(session.End("SELECT COUNT(*) FROM P;"), "@@ok 1");
    EXPECT_EQ(session.Finish(), 0);
  }
}

// A table file replaced by hand by a copy of another with a foreign key: copied over it in
// place (the same inode) or removed and copied in again (an inode the file system may hand
// out again). The next process reads the copy.
TEST_F(QvlSqlTableGraphTest, ATableFileCopiedOverAnotherIsReadAgain) {
  for (const bool removeFirst : {false, true}) {
    SCOPED_TRACE(removeFirst ? "removed and copied in" : "copied over in place");
    const std::string with = Dir / (removeFirst ? "with2" : "with1");
    const std::string db = Dir / (removeFirst ? "db2" : "db1");
    MakeTables(with, true);
    MakeTables(db, false);
    KeepGraph(db);
    if (removeFirst)
      for (const auto& entry : fs::directory_iterator(with))
        if (entry.path().filename().string().rfind("K", 0) == 0)
          fs::remove(db + "/" + entry.path().filename().string());
    CopyTableInPlace(with, db);
    EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 5;")), Refused());
  }
}

// A long-running session sees what is done by hand meanwhile: a table file copied in under
// a new name (no change counter moves), the change counter deleted, or replaced by a copy
// while another process makes a child table.
TEST_F(QvlSqlTableGraphTest, ARunningSessionSeesTablesAndCountersChangedByHand) {
  const std::string with = Dir / "with";
  MakeTables(with, true);
  enum TChange { tcCopiedIn, tcCounterDeleted, tcCounterReplaced };
  for (const TChange change : {tcCopiedIn, tcCounterDeleted, tcCounterReplaced}) {
    SCOPED_TRACE(int(change));
    const std::string db = Dir / ("db" + std::to_string(int(change)));
    MakeTables(db, false);
    KeepGraph(db);
    TQvlSqlSession session(db);
    ASSERT_EQ(session.End("UPDATE P SET N = 'q' WHERE ID = 1;"), "@@ok 1");
    const std::string counter = db + "/qvltables.qvlc";
    ASSERT_TRUE(fs::exists(counter));
    const std::string makeChild = "CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT "
                                  "FKC FOREIGN KEY (PID) REFERENCES P (ID));";
    switch (change) {
    case tcCopiedIn:
      // K of the other directory as table C here.
      for (const auto& entry : fs::directory_iterator(with)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("K", 0) == 0) fs::copy_file(entry.path(), db + "/C" + name.substr(1));
      }
      break;
    case tcCounterDeleted:
      fs::remove(counter);
      ASSERT_EQ(Run(db, {makeChild, "INSERT INTO C VALUES (1, 5);"}),
                (std::vector<std::string>{"@@ok 0", "@@ok 1"}));
      break;
    case tcCounterReplaced:
      fs::copy_file(counter, counter + ".copy");
      fs::rename(counter + ".copy", counter);
      ASSERT_EQ(Run(db, {makeChild, "INSERT INTO C VALUES (1, 5);"}),
                (std::vector<std::string>{"@@ok 0", "@@ok 1"}));
      break;
    }
    EXPECT_EQ(Code(session.End("DELETE FROM P WHERE ID = 5;")), Refused());
    EXPECT_EQ(session.Finish(), 0);
  }
}

// The change counter shortened in place under a running session (a copy of an older counter
// over it empties the file for a moment): the session goes on, and neither a count it
// cannot read nor an older one lets it trust a graph that misses a child. First the counter
// stays empty while the session deletes and makes a child table; then another process
// copies the older counter over it again and again while the session works.
TEST_F(QvlSqlTableGraphTest, ACounterShortenedUnderARunningSessionIsNeverTrusted) {
  const std::string db = Dir / "db";
  MakeTables(db, true);
  const std::string counter = db + "/qvltables.qvlc";
  TQvlSqlSession session(db);
  ASSERT_EQ(session.End("DELETE FROM P WHERE ID = 1;"), "@@ok 1");
  ASSERT_TRUE(fs::exists(counter));
  std::string older;
  {
    std::ifstream in(counter, std::ios::binary);
    older.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(older.size(), 16u);

  // A session that died takes no further statement: the first answer missing ends the test.
  ASSERT_EQ(::truncate(counter.c_str(), 0), 0);
  ASSERT_EQ(Code(session.End("DELETE FROM P WHERE ID = 5;")), Refused());
  ASSERT_EQ(session.End("CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT FKC "
                        "FOREIGN KEY (PID) REFERENCES P (ID));"),
            "@@ok 0");
  ASSERT_EQ(session.End("INSERT INTO C VALUES (1, 4);"), "@@ok 1");
  ASSERT_EQ(Code(session.End("DELETE FROM P WHERE ID = 4;")), Refused());
  EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 4;")), Refused());

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pid_t copier = fork();
  ASSERT_GE(copier, 0);
  if (copier == 0) {
    close(stop[1]);
    // As cp does: the file emptied, then written.
    for (pollfd done{stop[0], POLLIN, 0}; poll(&done, 1, 0) == 0;) {
      const int fd = ::open(counter.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0 || write(fd, older.data(), older.size()) != ssize_t(older.size())) _exit(1);
      close(fd);
    }
    _exit(0);
  }
  close(stop[0]);
  // The copier ends when its pipe closes, however the statements end.
  struct TCopierStop {
    int Fd;
    pid_t Pid;
    int Status = -1;
    int Wait() {
      if (Fd >= 0) {
        close(Fd);
        Fd = -1;
        EXPECT_EQ(waitpid(Pid, &Status, 0), Pid);
      }
      return Status;
    }
    ~TCopierStop() { Wait(); }
  } copying{stop[1], copier};
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Code(session.End("DELETE FROM P WHERE ID = " + std::to_string(4 + i % 2) + ";")),
              Refused())
        << "statement " << i;
    ASSERT_EQ(session.End("UPDATE P SET N = 'u' WHERE ID = 2;"), "@@ok 1") << "statement " << i;
  }
  EXPECT_EQ(copying.Wait(), 0);
  EXPECT_EQ(session.Finish(), 0);
}

// Restores in a row, each writing the backup's files of K under other names and renaming
// them into place, until K's file is back under the inode it had (a file system hands
// freed inodes out again), now with a foreign key. The next process reads it.
TEST_F(QvlSqlTableGraphTest, TablesRestoredTwiceAreReadAgain) {
  const std::string backup = Dir / "backup", db = Dir / "db";
  MakeTables(backup, true);
  MakeTables(db, false);
  KeepGraph(db);
  const uint64_t remembered = InodeOf(db + "/K.qvlt");
  for (int restore = 0; restore < 2 || (restore < 16 && InodeOf(db + "/K.qvlt") != remembered);
       ++restore)
    for (const auto& entry : fs::directory_iterator(backup)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("K", 0) != 0) continue;
      fs::copy_file(entry.path(), db + "/" + name + ".staged");
      fs::rename(db + "/" + name + ".staged", db + "/" + name);
    }
  EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 5;")), Refused());
}

// Every single-bit change of the parent's name in the kept graph is seen: the damaged graph
// is not used, the tables are read again, and a sound graph is kept in its place.
TEST_F(QvlSqlTableGraphTest, ADamagedKeptGraphIsNeverTrusted) {
  const std::string db = Dir / "db";
  MakeTables(db, true);
  KeepGraph(db);
  const std::string graphPath = db + "/qvltables.qvlg";
  const std::string sound = GraphText(db);
  // K's line names its parent last: "T<TAB>K.qvlt<TAB><identity><TAB>P".
  const size_t line = sound.find("T\tK.qvlt\t");
  ASSERT_NE(line, std::string::npos) << sound;
  const size_t parent = sound.find('\n', line) - 1;
  ASSERT_EQ(sound[parent], 'P') << sound;
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE(bit);
    std::string damaged = sound;
    damaged[parent] = char(damaged[parent] ^ (1 << bit));
    std::ofstream(graphPath, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 5;")), Refused());
    // Made anew: the damaged one is gone.
    EXPECT_NE(GraphText(db), damaged);
  }
}

} // namespace
