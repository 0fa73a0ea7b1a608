// The foreign-key graph that sessions keep of a directory's tables, met by other processes
// and by hands: a delete of a parent row whose child rows a rule protects is refused (180)
// whatever happened to the tables' files since a session last read them. Every session here
// is a qvlsql process of its own; a long-running one is fed through a pipe while others act.
#include "../ToolDatabase.h"
#include "ExecChild.h"
#include "QvlSqlSession.h"
#include "QvlStatement.h"
#include "TestDir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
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

// A session of this process over a directory, opened as qvlsql opens one, for the cases
// that stop a session at a moment of a statement (TQvlCatalog::OnMoment) or set it up as
// qvlsql does not: setUp sees the catalog before the database opens. End answers as qvlsql
// does ("@@ok N", or "@@error CODE" without the message).
class TOwnSession {
public:
  explicit TOwnSession(const std::string& directory,
                       const std::function<void(TQvlCatalog&)>& setUp = {})
      : FDatabase(directory) {
    if (setUp) setUp(*FDatabase.Catalog);
    std::string error;
    EXPECT_TRUE(FDatabase.Open(error)) << error;
  }
  std::string End(const std::string& text) {
    TQvlServices& services = *FDatabase.Services;
    services.ClearLastError();
    TQvlStatement statement(FDatabase.Catalog);
    int32_t r = statement.SetText(text);
    if (r >= 0) r = statement.Prepare();
    if (r >= 0) r = statement.Execute();
    if (r >= 0) return "@@ok " + std::to_string(r);
    const int32_t code = services.LastErrorCode() > 0 ? services.LastErrorCode() : -r;
    return "@@error " + std::to_string(code) + " " + services.LastErrorMsg();
  }

private:
  TToolDatabase FDatabase;
};

// Waits until the file's change time lies far enough back to make an identity (the
// file system's granularity: 20 ms for stamps of nanoseconds, 2 s for whole milliseconds).
void WaitUntilSettled(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  const int64_t settled = changed + (changed % 1'000'000 != 0 ? 20'000'000 : 2'000'000'000);
  auto now = [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count());
  };
  const int64_t give_up = now() + 10'000'000'000;
  while (now() <= settled) {
    ASSERT_LT(now(), give_up) << path << " never settled";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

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

// A child table made while a parent's row is deleted: the creation completes (its plan
// removed) after the delete listed the tables and before it took the parent's write lock,
// and another process puts a row naming the parent row into the new table meanwhile. The
// delete finds the new table once it holds the lock and is refused; no child row is left
// without its parent.
TEST_F(QvlSqlTableGraphTest, AChildMadeWhileItsParentRowIsDeletedKeepsTheRow) {
  if (const auto side = TExecChild::Side()) {
    // The creator: told when to begin; stops with its creation complete until told again.
    TOwnSession creator(side->Text, [&](TQvlCatalog& catalog) {
      catalog.OnMoment = [&](std::string_view moment) {
        if (moment != "plan removed") return;
        side->Send('s');
        side->Receive();
      };
    });
    if (side->Receive() != 'g') return;
    const std::string end =
        creator.End("CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT FKC FOREIGN "
                    "KEY (PID) REFERENCES P (ID));");
    side->Send(end == "@@ok 0" ? 'o' : 'e');
    return;
  }
  const std::string db = Dir / "db";
  MakeTables(db, false);
  TExecChild creator(db);
  ASSERT_TRUE(creator.Started());
  bool stopped = false;
  std::string inserted;
  TOwnSession deleter(db, [&](TQvlCatalog& catalog) {
    catalog.OnMoment = [&](std::string_view moment) {
      if (moment != "tables listed" || stopped) return;
      stopped = true;
      ASSERT_TRUE(creator.Send('g'));
      ASSERT_EQ(creator.Receive(), 's') << "the creator ended with " << creator.Wait();
      inserted = RunOne(db, "INSERT INTO C VALUES (1, 5);");
    };
  });
  const std::string deleted = deleter.End("DELETE FROM P WHERE ID = 5;");
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(creator.Send('g'));
  EXPECT_EQ(creator.Receive(), 'o');
  EXPECT_EQ(creator.Wait(), 0);
  EXPECT_EQ(inserted, "@@ok 1");
  EXPECT_EQ(Code(deleted), Refused()) << deleted;
  TQvlSqlSession check(db);
  EXPECT_EQ(check.Ask("SELECT PID FROM C;"), (std::vector<std::string>{"PID", "5", "@@ok 1"}));
  EXPECT_EQ(check.Ask("SELECT ID FROM P WHERE ID = 5;"),
            (std::vector<std::string>{"ID", "5", "@@ok 1"}));
}

// A session holds K open while K's files are copied over in place by a copy whose foreign
// key names P, and another process makes a table (the tables' counter moves). The graph the
// session then keeps beside the tables does not give the copy the open K's parents (none):
// a later process's delete of the parent row is refused.
TEST_F(QvlSqlTableGraphTest, AnOpenTableCopiedOverIsNotKeptAsItWasOpened) {
  const std::string with = Dir / "with", db = Dir / "db";
  MakeTables(with, true);
  MakeTables(db, false);
  KeepGraph(db);
  TQvlSqlSession session(db);
  ASSERT_EQ(session.Ask("SELECT COUNT(*) FROM K;"),
            (std::vector<std::string>{"COUNT(*)", "1", "@@ok 1"}));
  CopyTableInPlace(with, db);
  WaitUntilSettled(db + "/K.qvlt");
  ASSERT_EQ(RunOne(db, "CREATE TABLE Z (ID INTEGER);"), "@@ok 0");
  ASSERT_EQ(session.End("UPDATE P SET N = 'q' WHERE ID = 1;"), "@@ok 1");
  EXPECT_EQ(Code(RunOne(db, "DELETE FROM P WHERE ID = 5;")), Refused());
  EXPECT_EQ(session.Finish(), 0);
}

// Renames the files of table from to the names of table to (K.qvlt, K!PK.qvli ... to
// L.qvlt, L!PK.qvli ...).
void RenameTableFiles(const std::string& db, const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(db)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > from.size() && name.rfind(from, 0) == 0 &&
        (name[from.size()] == '.' || name[from.size()] == '!'))
      fs::rename(entry.path(), db + "/" + to + name.substr(from.size()));
  }
}

// A long session of a directory whose names the kernel does not tell (no watch left): a
// table removed and a child of P copied in under its name, or a child of P and another
// table swapped by renames, leave the directory's table names as they were. The session's
// delete of a parent row a child row names is refused.
TEST_F(QvlSqlTableGraphTest, WithoutAWatchTablesReplacedUnderTheirNamesAreSeen) {
  const std::string with = Dir / "with";
  MakeTables(with, true);
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped by renames" : "removed and copied in");
    const std::string db = Dir / (swapped ? "db2" : "db1");
    MakeTables(db, swapped);
    // L: K's shape without the foreign key, its row naming no parent.
    ASSERT_EQ(Run(db, {"CREATE TABLE L (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT PK "
                       "PRIMARY KEY (ID));",
                       "INSERT INTO L VALUES (1, 6);"}),
              (std::vector<std::string>{"@@ok 0", "@@ok 1"}));
    WaitUntilSettled(db);
    TOwnSession session(db, [](TQvlCatalog& catalog) { catalog.WatchDirectory = false; });
    ASSERT_EQ(session.End("UPDATE P SET N = 'q' WHERE ID = 1;"), "@@ok 1");
    if (swapped) {
      // L becomes the child whose row names parent 5, K a table without foreign keys.
      RenameTableFiles(db, "K", "T");
      RenameTableFiles(db, "L", "K");
      RenameTableFiles(db, "T", "L");
    } else {
      for (const auto& entry : fs::directory_iterator(db))
        if (entry.path().filename().string().rfind("K", 0) == 0) fs::remove(entry.path());
      for (const auto& entry : fs::directory_iterator(with)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("K", 0) == 0) fs::copy_file(entry.path(), db + "/" + name);
      }
    }
    EXPECT_EQ(Code(session.End("DELETE FROM P WHERE ID = 5;")), Refused());
  }
}

// On a network file system other machines' changes reach neither the tables' change
// counter nor this machine's kernel, and the file stamps come from the server's clock: a
// session there keeps no graph by them. K's files copied over in place while the session
// runs (as another machine would) are read at the session's next delete of a parent row.
TEST_F(QvlSqlTableGraphTest, OnANetworkFileSystemNoGraphIsKept) {
  const std::string with = Dir / "with", db = Dir / "db";
  MakeTables(with, true);
  MakeTables(db, false);
  fs::remove(db + "/qvltables.qvlc");
  fs::remove(db + "/qvltables.qvlg");
  TOwnSession session(db, [](TQvlCatalog& catalog) {
    catalog.NetworkDirectory = [](const std::string&) { return true; };
  });
  ASSERT_EQ(session.End("UPDATE P SET N = 'q' WHERE ID = 1;"), "@@ok 1");
  ASSERT_EQ(session.End("DELETE FROM P WHERE ID = 4;"), "@@ok 1");
  CopyTableInPlace(with, db);
  EXPECT_EQ(Code(session.End("DELETE FROM P WHERE ID = 5;")), Refused());
  EXPECT_FALSE(fs::exists(db + "/qvltables.qvlc"));
  EXPECT_FALSE(fs::exists(db + "/qvltables.qvlg"));
}

} // namespace
