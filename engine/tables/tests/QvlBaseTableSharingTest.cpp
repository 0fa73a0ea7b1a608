// Base tables shared between sessions: the lock file the table logs into, transactions
// with their redo log (commit, rollback), and a writer killed inside a transaction whose
// table another process takes over.
#include "BaseTableTestSupport.h"

#include "ExecChild.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "LockFileTestSupport.h"
#include "OsTime.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace {

using TRow = TOrderRow;

// A session with its own services in a child process, answering commands over pipes:
//   open <rights>   close   append <name> <n>   appendmany <count>   idle   count
//   upgrade   write   endwrite   endupgrade   edit <n>   endedit <n>   delete <n>
//   index <name> <spec>   churn <rounds>   sweeper
// Answers are "ok <number>" or "err <code>". "sweeper" starts an unlock thread whose clock
// stands still: the deferred unlock never comes due, so the table's lock-file lock goes
// back only when another process asks for it.
// The process is this test program started afresh (StartTestProgram), which serves before
// any test runs (TablePeerEnvironment); only a test of what a fork copies keeps the child
// of a plain fork (forked).
class TTablePeer {
public:
  static constexpr const char* Variable = "ORMIDAL_TABLE_PEER";

  TTablePeer(const std::string& dir, uint32_t stationId, bool forked = false) {
    if (::pipe2(FCommands, O_CLOEXEC) != 0 || ::pipe2(FResults, O_CLOEXEC) != 0)
      ADD_FAILURE() << "pipe";
    if (forked) {
      std::fflush(nullptr);
      FPid = ::fork();
      if (FPid == 0) {
        ::close(FCommands[1]);
        ::close(FResults[0]);
        Serve(dir, stationId, FCommands[0], FResults[1]);
        ::_exit(0);
      }
    } else {
      FPid = StartTestProgram(Variable,
                              std::to_string(FCommands[0]) + " " + std::to_string(FResults[1]) +
                                  " " + std::to_string(stationId) + " " + dir,
                              {FCommands[0], FResults[1]});
    }
    ::close(FCommands[0]);
    ::close(FResults[1]);
    FReader = TLineReader(FResults[0]);
  }
  ~TTablePeer() {
    WriteLine(FCommands[1], "quit");
    ::waitpid(FPid, nullptr, 0);
    ::close(FCommands[1]);
    ::close(FResults[0]);
  }
  void Send(const std::string& command) { WriteLine(FCommands[1], command); }
  std::string Receive() {
    std::string line;
    return FReader.Next(line) ? line : "eof";
  }
  std::string Call(const std::string& command) {
    Send(command);
    return Receive();
  }

  // The peer's side: "<command fd> <result fd> <station> <directory>" from Variable.
  static void Serve(const std::string& value) {
    std::istringstream in(value);
    int commandFd = -1, resultFd = -1;
    uint32_t stationId = 0;
    in >> commandFd >> resultFd >> stationId;
    std::string dir;
    std::getline(in >> std::ws, dir);
    Serve(dir, stationId, commandFd, resultFd);
  }

private:
  static void Serve(const std::string& dir, uint32_t stationId, int commandFd, int resultFd) {
    ThvOSFileSystem os;
    TQvlServices services(1);
    services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    services.SetLockFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    services.SetOSFileSystem(&os);
    services.StationId = stationId;
    services.LockingTimeout = 10;
    testexpr::RegisterFactories(services);
    std::unique_ptr<TQvlBaseTable> t;
    TLineReader reader(commandFd);
    std::string line;
    std::atomic<bool> sweeping{false};
    std::thread sweeper;
    auto stopSweeper = [&] {
      sweeping = false;
      if (sweeper.joinable()) sweeper.join();
    };
    auto idle = [&] { t->CheckUnlock(OsTickCount() + 1000000); };
    // A lock refused within the time-out, answered directly or through a step that
    // recorded it.
    auto refused = [&](int32_t r) {
      return r == -104 || (r == -QvlSilentErrorCode && services.LastErrorCode() == 104);
    };
    auto append = [&](const std::string& name, int32_t n) -> int32_t {
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      for (;;) { // a refusal after the time-out is asked again, as the program does
        int32_t r = t->InitRecord(rec.data(), true);
        if (r == 0) {
          SetOrder(*t, rec.data(), name, "c", n);
          r = t->AppendRecord(rec.data(), {});
        }
        if (!refused(r)) return r;
      }
    };
    auto open = [&](uint16_t rights, const std::string& name) -> int16_t {
      t = std::make_unique<TQvlBaseTable>(&services);
      t->SetFileName(name);
      t->SetRights(rights);
      testexpr::Relation() = t.get();
      int16_t r = t->Open(false);
      if (r == 0) r = t->Setup(false);
      if (r == 0) idle();
      return r;
    };
    while (reader.Next(line) && line != "quit") {
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      int32_t r = 0;
      if (verb == "open") {
        int rights = 15;
        std::string name = "orders.qvlt", given;
        in >> rights;
        if (in >> given) name = given;
        r = open(uint16_t(rights), name);
      } else if (verb == "close") {
        stopSweeper();
        r = t->Close();
        t.reset();
      } else if (verb == "sweeper") {
        t->TickCount = [] { return 0u; };
        sweeping = true;
        sweeper = std::thread([&] {
          while (sweeping) {
            t->CheckUnlock(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
      } else if (verb == "append") {
        std::string name;
        int32_t n = 0;
        in >> name >> n;
        r = append(name, n);
      } else if (verb == "appendmany") {
        int32_t count = 0;
        in >> count;
        for (int32_t i = 0; i < count && r >= 0; ++i) {
          r = append("p" + std::to_string(stationId) + "_" + std::to_string(i), i);
          idle(); // the deferred unlock lets the other session in
        }
      } else if (verb == "churn") {
        int32_t rounds = 0;
        in >> rounds;
        for (int32_t i = 0; i < rounds && r >= 0; ++i) {
          r = open(15, "orders.qvlt");
          if (refused(r)) { // refused within the time-out: asked again
            t.reset();
            --i;
            r = 0;
            continue;
          }
          if (r >= 0) r = append("c" + std::to_string(stationId) + "_" + std::to_string(i), i);
          if (r >= 0) idle();
          if (r >= 0) r = t->Close();
          t.reset();
          if (r > 0) r = 0;
        }
      } else if (verb == "idle") {
        idle();
      } else if (verb == "count") {
        r = t->BeginRead(true);
        if (r == 0) r = t->GetRecordCount();
        t->EndRead();
      } else if (verb == "upgrade") {
        r = t->BeginUpgrade(true);
      } else if (verb == "write") {
        r = t->BeginWrite(true);
      } else if (verb == "endwrite") {
        t->EndWrite();
      } else if (verb == "endupgrade") {
        t->EndUpgrade();
      } else if (verb == "edit" || verb == "endedit" || verb == "delete") {
        int32_t n = 0;
        in >> n;
        if (verb == "edit") {
          r = t->CheckEdit(n, nullptr);
        } else if (verb == "endedit") {
          r = t->EndEdit(n);
        } else {
          std::vector<uint8_t> rec(size_t(t->RecordSize()));
          r = t->ReadRecord(n, rec.data());
          if (r == 0) r = t->DeleteRecord(rec.data(), n);
          idle();
        }
      } else if (verb == "index") {
        std::string name, spec;
        in >> name >> spec;
        r = t->CreateIndex(name, spec, false, 0, nullptr);
        idle();
      }
      if (r == -QvlSilentErrorCode) r = -services.LastErrorCode();
      WriteLine(resultFd, (r < 0 ? "err " + std::to_string(-r) : "ok " + std::to_string(r)));
    }
    stopSweeper();
    t.reset();
  }

  int FCommands[2] = {-1, -1};
  int FResults[2] = {-1, -1};
  pid_t FPid = -1;
  TLineReader FReader{-1};
};

// In a peer's process the test program serves its parent before any test runs, and ends.
::testing::Environment* const TablePeerEnvironment = ServeBeforeTests(
    TTablePeer::Variable, [](const std::string& value) { TTablePeer::Serve(value); });

class SharingTest : public BaseTableTest {
protected:
  void SetUp() override {
    BaseTableTest::SetUp();
    Services->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    Services->LockingTimeout = 10;
  }

  void Append(TQvlBaseTable& t, const std::string& name, int32_t n, const std::string& memo) {
    std::vector<uint8_t> rec(size_t(t.RecordSize()));
    ASSERT_EQ(t.InitRecord(rec.data(), true), 0);
    SetOrder(t, rec.data(), name, "c", n);
    ASSERT_GT(t.AppendRecord(rec.data(), {{7, memo, u""}}), 0) << Services->LastErrorMsg();
  }

  static std::vector<TRow> Rows(TQvlBaseTable& t, bool sorted = true) {
    std::vector<TRow> rows;
    std::vector<uint8_t> rec(size_t(t.RecordSize()));
    for (int32_t n = t.GetFirstRecordNo(); n >= 1; n = t.GetNextRecordNo(n)) {
      EXPECT_EQ(t.ReadRecord(n, rec.data()), 0);
      AnsiString memo;
      t.ReadMemoStringOf(rec.data(), 7, memo, -1, false);
      rows.push_back(
          {FieldText(t, rec.data(), 2), std::stoi(FieldText(t, rec.data(), 4)), AnsiToUtf8(memo)});
    }
    if (sorted) std::sort(rows.begin(), rows.end());
    return rows;
  }

  void ExpectChecksClean(TQvlBaseTable& t) {
    auto report = Create("report", 6, ReportColumns());
    testexpr::Relation() = &t;
    ASSERT_EQ(t.Check(report.get(), nullptr), 0);
    const std::vector<std::string> findings = CheckFindings(*report);
    EXPECT_TRUE(findings.empty()) << findings.front();
    for (TQvlIndexNo i = 0; i < t.IndexCount(); ++i)
      ExpectIndexMatchesRecords(t, i);
    report.reset();
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      if (e.path().filename().string().rfind("report", 0) == 0) std::filesystem::remove(e.path());
  }

  // The deferred unlock, as the unlock thread runs it once the table has been idle.
  static void Idle(TQvlBaseTable& t) { t.CheckUnlock(OsTickCount() + 1000000); }

  // The orders open in this session after a sixth record was appended: the write lock is
  // kept only for the deferred unlock, the record's pages not written yet.
  std::unique_ptr<TQvlBaseTable> OrdersWithADeferredWriteLock() {
    MakeOrders();
    auto t = OpenTable("orders", 6);
    Idle(*t);
    Append(*t, "sixth", 6, "m");
    return t;
  }

  // A second session of this process (station 9, the same 10 ms time-out).
  static std::unique_ptr<TQvlServices> SecondSession(const std::string& dir) {
    static const bool registered = [] {
      PageManager()->RegisterClient(2, 64 * 1024);
      return true;
    }();
    EXPECT_TRUE(registered);
    auto second = std::make_unique<TQvlServices>(2);
    second->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    second->SetLockFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    second->StationId = 9;
    second->LockingTimeout = 10;
    testexpr::RegisterFactories(*second);
    return second;
  }

  // "orders" opened shared in the given session.
  static std::unique_ptr<TQvlBaseTable> OpenIn(TQvlServices& session) {
    auto t = std::make_unique<TQvlBaseTable>(&session);
    t->SetFileName("orders.qvlt");
    t->SetRights(15);
    EXPECT_EQ(t->Open(false), 0);
    EXPECT_EQ(t->Setup(false), 0);
    Idle(*t);
    return t;
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  // The table "orders" with five records, closed.
  void MakeOrders() {
    auto t = Create("orders", 6, OrderColumns(6));
    ASSERT_GE(t->CreateIndex("byname", "NAME", true, 0, nullptr), 0);
    for (int i = 1; i <= 5; ++i)
      Append(*t, "r" + std::to_string(i), i, "memo " + std::to_string(i));
    ASSERT_EQ(t->Close(), 0);
  }
};

TEST_F(SharingTest, TheTableLogsIntoItsLockFileAndTheLastCloseRemovesIt) {
  MakeOrders();
  auto a = OpenTable("orders", 6);
  ASSERT_NE(a->LockFile(), nullptr);
  EXPECT_TRUE(Exists("orders.qvll"));
  EXPECT_EQ(a->NetUsers(), 1);
  Idle(*a);
  auto b = OpenTable("orders", 6);
  Idle(*b);
  EXPECT_EQ(b->NetUsers(), 2);
  // b posts; the deferred unlock writes and releases; a sees the record on its next lock.
  uint32_t clock = 1000;
  b->TickCount = [&] { return clock; };
  Append(*b, "new", 6, "m");
  EXPECT_EQ(b->UnlockAction(), tltWrite);
  b->CheckUnlock(clock + 9);
  EXPECT_EQ(b->UnlockAction(), tltWrite);
  b->CheckUnlock(clock + 10);
  EXPECT_EQ(b->UnlockAction(), tltNone);
  EXPECT_EQ(Rows(*a).size(), 6u);
  ASSERT_EQ(b->Close(), 0);
  ASSERT_EQ(a->Close(), 0);
  EXPECT_FALSE(Exists("orders.qvll"));
  EXPECT_FALSE(Exists("orders.qvlv"));
}

TEST_F(SharingTest, ReadThenWriteIsRefusedAtOnceAndAWriterExcludesAWriter) {
  MakeOrders();
  auto a = OpenTable("orders", 6);
  auto b = OpenTable("orders", 6);
  Idle(*a);
  Idle(*b);
  ASSERT_EQ(a->BeginRead(true), 0);
  EXPECT_EQ(a->BeginWrite(true), -104); // a reader cannot become a writer
  a->EndRead();
  Idle(*a);
  Idle(*b);
  ASSERT_EQ(a->BeginUpgrade(true), 0);
  ASSERT_EQ(a->BeginWrite(true), 0);
  EXPECT_EQ(b->BeginUpgrade(true), -104); // refused once the time-out has passed
  a->EndWrite();
  a->EndUpgrade();
  Idle(*a);
  EXPECT_EQ(b->BeginUpgrade(true), 0);
  b->EndUpgrade();
}

// Rolling back inserts, an update with a memo and a delete that moved the last record:
// every record comes back at its number with its values, and no redo file stays.
TEST_F(SharingTest, RollbackUndoesInsertsUpdatesAndDeletesInReverse) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  const std::vector<TRow> before = Rows(*t, false);
  Services->SetIsolationLevel(tilReadCommited);
  Append(*t, "r11", 11, "m11");
  Append(*t, "r12", 12, "m12");
  ASSERT_TRUE(Exists("orders.qvlr"));
  std::vector<uint8_t> rec(size_t(t->RecordSize())), orig(rec.size());
  ASSERT_EQ(t->ReadRecord(3, orig.data()), 0);
  rec = orig;
  SetOrder(*t, rec.data(), "changed", "x", 33);
  ASSERT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {{7, "new memo", u""}}, 3), 0);
  ASSERT_EQ(t->ReadRecord(5, rec.data()), 0);
  ASSERT_EQ(t->DeleteRecord(rec.data(), 5), 0);
  EXPECT_EQ(t->GetRecordCount(), 6);
  Services->SetIsolationLevel(tilNone);
  ASSERT_EQ(t->UndoModifications(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(*t, false), before);
  EXPECT_FALSE(Exists("orders.qvlr"));
  ExpectChecksClean(*t);
  ASSERT_EQ(t->Close(), 0);
  EXPECT_EQ(Rows(*OpenTable("orders", 6), false), before);
}

TEST_F(SharingTest, CommitWritesTheTableAndRemovesTheRedoLog) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Services->SetIsolationLevel(tilRepeatableRead);
  Append(*t, "r6", 6, "m6");
  // Nothing of the transaction reaches the files before the commit.
  EXPECT_EQ(t->Flush(0), 1);
  Services->SetIsolationLevel(tilNone);
  ASSERT_EQ(t->CommitModifications(), 0);
  EXPECT_FALSE(Exists("orders.qvlr"));
  t->EndWrite(); // the write lock the transaction kept
  Idle(*t);
  auto other = OpenTable("orders", 6);
  EXPECT_EQ(Rows(*other).size(), 6u);
}

// A log write that fails fails the change it logs: the commit refuses and the table keeps
// the records from before the transaction.
TEST_F(SharingTest, AFailedLogWriteFailsTheChangeAndTheCommit) {
  MakeOrders();
  ThvOSFileSystem inner(Dir.Path());
  auto faulty = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* fs = faulty.get();
  Services->SetDataFileSystem(std::move(faulty));
  auto t = OpenTable("orders", 6);
  const std::vector<TRow> before = Rows(*t);
  Services->SetIsolationLevel(tilReadCommited);
  Append(*t, "in", 6, "m");
  fs->FailFrom(fs->Changes()); // the next change of a file: the log entry of the next post
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
  SetOrder(*t, rec.data(), "lost", "c", 7);
  EXPECT_LT(t->AppendRecord(rec.data(), {}), 0);
  fs->Heal();
  Services->SetIsolationLevel(tilNone);
  EXPECT_EQ(t->CommitModifications(), -3);
  EXPECT_EQ(Rows(*t), before);
  EXPECT_FALSE(Exists("orders.qvlr"));
  ExpectChecksClean(*t);
  t.reset();
  Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
}

// The early release drawn 1 in 3000 times is for the table's other sessions: alone in the
// lock file, an End with the draw forced keeps the lock-file lock for the deferred unlock;
// with a second session logged in, it gives the lock back at once (writing the table first).
TEST_F(SharingTest, TheRandomEarlyReleaseGivesTheLockBackWhenAnotherSessionIsIn) {
  MakeOrders();
  auto a = OpenTable("orders", 6);
  Idle(*a);
  int draws = 0;
  a->Random = [&](int32_t range) {
    EXPECT_EQ(range, 3000);
    ++draws;
    return 0;
  };
  Append(*a, "alone", 6, "m");
  EXPECT_GT(draws, 0);
  EXPECT_EQ(a->UnlockAction(), tltWrite);
  Idle(*a);
  auto b = OpenTable("orders", 6);
  EXPECT_EQ(Rows(*b).size(), 6u);
  Idle(*b);
  Append(*a, "early", 6, "m");
  EXPECT_EQ(a->UnlockAction(), tltNone);
  EXPECT_EQ(Rows(*b).size(), 7u);
}

// Without a forced draw the Ends up to the next early release are counted down from one
// geometric draw: n Ends in a row stay with the chance (1 - 1/3000)^n, so a uniform draw
// maps to the n whose chance it falls under (the median draw 2,079, 1/e about 3,000).
TEST(EarlyReleaseCountdown, IsGeometricWithOneReleaseIn3000Ends) {
  const struct {
    uint64_t Draw;
    int32_t Ends;
  } cases[] = {
      {~uint64_t(0), 0},
      {uint64_t(1) << 63, 2079},
      {6786177901268885504u, 2999}, // 2^64 / e
      {18446744073709551u, 20719},  // 2^64 / 1000
      {18446744073u, 62159},        // 2^64 / 10^9
  };
  for (const auto& c : cases)
    EXPECT_NEAR(QvlEndsBeforeRelease(c.Draw), c.Ends, 1) << c.Draw;
  // Smaller draws never mean fewer Ends.
  int32_t last = 0;
  for (uint64_t draw = ~uint64_t(0); draw > 1u << 20; draw -= draw / 97 + 1) {
    const int32_t ends = QvlEndsBeforeRelease(draw);
    ASSERT_GE(ends, last) << draw;
    last = ends;
  }
}

// Two sessions of one process share a table as two processes do: a transaction's write
// lock keeps the other session's writer out until the commit, which it then sees.
TEST_F(SharingTest, TwoSessionsOfOneProcessShareATable) {
  MakeOrders();
  auto secondSession = SecondSession(Dir.Path());
  TQvlServices& second = *secondSession;
  second.SetOSFileSystem(&OS);
  auto a = OpenTable("orders", 6);
  Idle(*a);
  auto tableB = OpenIn(second);
  TQvlBaseTable& b = *tableB;
  EXPECT_EQ(b.NetUsers(), 2);
  Services->SetIsolationLevel(tilReadCommited);
  testexpr::Relation() = a.get();
  Append(*a, "in", 6, "m");
  Idle(*a); // the transaction keeps its write lock
  EXPECT_EQ(a->UnlockAction(), tltWrite);
  EXPECT_EQ(b.BeginUpgrade(true), -104);
  EXPECT_EQ(second.LastErrorCode(), 104);
  Services->SetIsolationLevel(tilNone);
  ASSERT_EQ(a->CommitModifications(), 0);
  a->EndWrite();
  Idle(*a);
  ASSERT_EQ(b.BeginUpgrade(true), 0);
  EXPECT_EQ(b.GetRecordCount(), 6);
  b.EndUpgrade();
  ASSERT_EQ(b.Close(), 0);
}

// Writes of the data files that stop at the gate once it is armed, until it is opened: a
// flush in progress for as long as the test wants.
class TGatedWrites : public TFaultFileSystem {
public:
  using TFaultFileSystem::TFaultFileSystem;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    if (Armed.load()) {
      Reached.store(true);
      while (!Opened.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return TFaultFileSystem::FileWrite(handle, pos, data, count);
  }
  std::atomic<bool> Armed{false}, Reached{false}, Opened{false};
};

// Two sessions of one process (the program's two database components): a lock-file lock
// one session keeps only for the deferred unlock is given back when the other asks for
// the table or an edit lock, and while that release is busy writing the table's pages the
// asking session waits it out, past its 10 ms time-out. A lock the session still uses,
// and another process's lock, are refused after the time-out as before.
TEST_F(SharingTest, TheOtherSessionOfTheProcessWaitsOutItsDeferredRelease) {
  MakeOrders();
  ThvOSFileSystem dataFiles(Dir.Path());
  auto gatedOwned = std::make_unique<TGatedWrites>(dataFiles);
  TGatedWrites& gated = *gatedOwned;
  Services->SetDataFileSystem(std::move(gatedOwned));
  auto secondSession = SecondSession(Dir.Path());
  secondSession->SetOSFileSystem(&OS);
  auto a = OpenTable("orders", 6);
  Idle(*a);
  auto b = OpenIn(*secondSession);

  // Given back for the asking: the table lock, then a record's edit lock.
  Append(*a, "deferred", 6, "m");
  ASSERT_EQ(a->UnlockAction(), tltWrite);
  ASSERT_EQ(b->BeginUpgrade(true), 0) << secondSession->LastErrorMsg();
  EXPECT_EQ(a->UnlockAction(), tltNone);
  EXPECT_EQ(b->GetRecordCount(), 6);
  b->EndUpgrade();
  Idle(*b);
  Append(*a, "edited", 7, "m");
  ASSERT_EQ(a->UnlockAction(), tltWrite);
  EXPECT_EQ(b->CheckEdit(3, nullptr), 0);
  b->EndEdit(3);
  EXPECT_EQ(a->UnlockAction(), tltNone);

  // The unlock thread's flush of a's pages is held at the gate; b's clock runs 1 ms per
  // try's pause, and the gate opens once b has waited 100 ms.
  Append(*a, "busy", 8, "m");
  gated.Armed = true;
  std::thread unlockThread([&] { Idle(*a); });
  while (!gated.Reached.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint32_t clock = 0;
  b->LockFile()->TickCount = [&] { return clock; };
  b->LockFile()->Sleep = [&](uint32_t) {
    ++clock;
    if (clock < 100) return;
    gated.Opened = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the flush finishing
  };
  EXPECT_EQ(b->BeginUpgrade(true), 0) << secondSession->LastErrorMsg();
  EXPECT_GE(clock, 100u);
  unlockThread.join();
  gated.Armed = false;
  EXPECT_EQ(b->GetRecordCount(), 8);
  b->EndUpgrade();
  Idle(*b);
  b->LockFile()->TickCount = nullptr;
  b->LockFile()->Sleep = nullptr;

  // A lock in use is refused after the time-out, to the table and to an edit.
  ASSERT_EQ(a->BeginUpgrade(true), 0);
  ASSERT_EQ(a->BeginWrite(true), 0);
  EXPECT_EQ(b->BeginRead(true), -104);
  EXPECT_EQ(b->CheckEdit(3, nullptr), -105);
  a->EndWrite();
  a->EndUpgrade();
  Idle(*a);

  // Another process's deferred write lock is no release of this process: a peer that never
  // gives it back (it has no unlock thread) refuses, after the wait for a stopped holder.
  {
    TTablePeer peer(Dir.Path(), 41);
    ASSERT_EQ(peer.Call("open 15"), "ok 0");
    ASSERT_EQ(peer.Call("append foreign 9").substr(0, 3), "ok ");
    EXPECT_EQ(b->BeginUpgrade(true), -104);
    EXPECT_EQ(b->CheckEdit(3, nullptr), -105);
    ASSERT_EQ(peer.Call("close"), "ok 0");
  }
  ASSERT_EQ(b->Close(), 0);
  a.reset();
  Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
}

// Another process keeps the table's lock-file lock only for the deferred unlock, which its
// unlock thread never runs here (its clock stands still): asked through the lock file, it
// gives the lock back at once, to a table lock and to an edit lock, so this session's 10 ms
// time-out never refuses it. A lock the peer still uses is answered "in use" and refused
// after the time-out, well before the wait for a stopped holder; a peer that neither
// answers nor gives back (stopped) refuses after that wait.
TEST_F(SharingTest, AnotherProcessGivesBackItsDeferredLockWhenAsked) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Idle(*t);
  TTablePeer peer(Dir.Path(), 41);
  ASSERT_EQ(peer.Call("open 15"), "ok 0");
  ASSERT_EQ(peer.Call("sweeper"), "ok 0");
  const auto elapsedMs = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
  };

  ASSERT_EQ(peer.Call("append deferred 6").substr(0, 3), "ok ");
  ASSERT_EQ(t->BeginUpgrade(true), 0) << Services->LastErrorMsg();
  EXPECT_EQ(t->GetRecordCount(), 6); // the peer wrote its pages before it let go
  t->EndUpgrade();
  Idle(*t);
  ASSERT_EQ(peer.Call("append edited 7").substr(0, 3), "ok ");
  EXPECT_EQ(t->CheckEdit(3, nullptr), 0) << Services->LastErrorMsg();
  t->EndEdit(3);
  ASSERT_EQ(peer.Call("append read 8").substr(0, 3), "ok ");
  ASSERT_EQ(t->BeginRead(true), 0) << Services->LastErrorMsg();
  EXPECT_EQ(t->GetRecordCount(), 8);
  t->EndRead();
  Idle(*t);

  // In use: refused after the time-out, the peer having answered.
  ASSERT_EQ(peer.Call("upgrade"), "ok 0");
  ASSERT_EQ(peer.Call("write"), "ok 0");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t->BeginUpgrade(true), -104);
  EXPECT_LT(elapsedMs(start), TQvlLockFile::StallWaitMs);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(t->CheckEdit(3, nullptr), -105);
  EXPECT_LT(elapsedMs(start), TQvlLockFile::StallWaitMs);
  ASSERT_EQ(peer.Call("endwrite"), "ok 0");
  ASSERT_EQ(peer.Call("endupgrade"), "ok 0");
  // Let go: asked again, given back.
  ASSERT_EQ(t->BeginUpgrade(true), 0) << Services->LastErrorMsg();
  t->EndUpgrade();
  Idle(*t);
  ASSERT_EQ(peer.Call("close"), "ok 0");

  // Stopped while it keeps the lock for the deferred unlock: the wait for a stopped holder.
  TTablePeer stopped(Dir.Path(), 42);
  ASSERT_EQ(stopped.Call("open 15"), "ok 0");
  ASSERT_EQ(stopped.Call("append stopped 9").substr(0, 3), "ok ");
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(t->BeginUpgrade(true), -104);
  // The engine counts the wait on its own millisecond clock, whose ticks need not fall
  // with this one's: a few milliseconds either way.
  EXPECT_GE(elapsedMs(start) + 10, TQvlLockFile::StallWaitMs);
  ASSERT_EQ(stopped.Call("close"), "ok 0");
  ASSERT_EQ(t->BeginUpgrade(true), 0);
  EXPECT_EQ(t->GetRecordCount(), 9);
  t->EndUpgrade();
  ASSERT_EQ(t->Close(), 0);
}

// A process forked while a session here keeps the table's write lock for the deferred
// unlock holds copies of that session's objects, which are no session of its own: its
// session is refused the table and a record as by any other process's lock, never given
// them by a "release" of the copy (which would write the parent's pages and empty the
// parent's slot while the parent goes on as their owner).
TEST_F(SharingTest, AForkedProcessDoesNotGiveBackItsParentsDeferredLock) {
  auto a = OrdersWithADeferredWriteLock();
  ASSERT_EQ(a->UnlockAction(), tltWrite);
  TTablePeer child(Dir.Path(), 42, /*forked=*/true);
  ASSERT_EQ(child.Call("open 15"), "err 104");
  EXPECT_EQ(a->UnlockAction(), tltWrite);
  Idle(*a);
  EXPECT_EQ(a->UnlockAction(), tltNone);
  ASSERT_EQ(child.Call("open 15"), "ok 0");
  EXPECT_EQ(child.Call("count"), "ok 6");
  ASSERT_EQ(child.Call("idle"), "ok 0");
  Append(*a, "after", 7, "m");
  EXPECT_EQ(child.Call("edit 3"), "err 105");
  EXPECT_EQ(child.Call("upgrade"), "err 104");
  EXPECT_EQ(a->UnlockAction(), tltWrite);
  Idle(*a);
  EXPECT_EQ(a->UnlockAction(), tltNone);
  EXPECT_EQ(child.Call("count"), "ok 7");
  EXPECT_EQ(child.Call("close"), "ok 0");
  TRawLockFile::Read(Path("orders.qvll")).ExpectConsistent();
  EXPECT_EQ(Rows(*a).size(), 7u);
  ExpectChecksClean(*a);
}

// Writes id as the session id of the table's slot in its lock file.
void PutSessionId(const std::string& lockFile, TQvlBaseTable& t, int64_t id) {
  const int64_t at = 30 + 56 * int64_t(t.LockFile()->SessionSlot());
  std::fstream f(lockFile, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(&id), sizeof id);
}

// A deferred release whose lock file raises (here the session's slot names another
// session) leaves the table's mutex: the unlock thread logs the error and sweeps again,
// and once the slot is right the release runs from another thread.
TEST_F(SharingTest, ADeferredReleaseThatRaisesLeavesTheTablesMutex) {
  auto a = OrdersWithADeferredWriteLock();
  ASSERT_EQ(a->UnlockAction(), tltWrite);
  PutSessionId(Path("orders.qvll"), *a, 99);
  EXPECT_EQ(EngineErrorOf([&] { Idle(*a); }), 109);
  PutSessionId(Path("orders.qvll"), *a, a->LockFile()->SessionId());
  std::thread([&] { Idle(*a); }).join();
  EXPECT_EQ(a->UnlockAction(), tltNone);
  TRawLockFile::Read(Path("orders.qvll")).ExpectConsistent();
  EXPECT_EQ(Rows(*a).size(), 6u);
}

// So does a lock that raises when it is taken, a read, a write or an exclusive lock alike:
// once the slot is right, another thread takes the same lock.
TEST_F(SharingTest, ALockThatRaisesLeavesTheTablesMutex) {
  auto a = OrdersWithADeferredWriteLock();
  Idle(*a);
  ASSERT_EQ(a->UnlockAction(), tltNone);
  const std::pair<const char*, std::function<int16_t()>> locks[] = {
      {"read", [&] { return a->BeginRead(true); }},
      {"write", [&] { return a->BeginWrite(true); }},
      {"exclusive", [&] { return a->BeginExclusive(); }}};
  const std::function<void()> ends[] = {[&] { a->EndRead(); }, [&] { a->EndWrite(); },
                                        [&] { a->EndExclusive(); }};
  for (size_t i = 0; i < std::size(locks); ++i) {
    SCOPED_TRACE(locks[i].first);
    PutSessionId(Path("orders.qvll"), *a, 99);
    EXPECT_EQ(EngineErrorOf([&] { locks[i].second(); }), 109);
    PutSessionId(Path("orders.qvll"), *a, a->LockFile()->SessionId());
    std::thread([&] {
      ASSERT_EQ(locks[i].second(), 0) << Services->LastErrorMsg();
      ends[i]();
      Idle(*a);
    }).join();
    EXPECT_EQ(a->UnlockAction(), tltNone);
  }
  TRawLockFile::Read(Path("orders.qvll")).ExpectConsistent();
  EXPECT_EQ(Rows(*a).size(), 6u);
}

// A table named in another letter case by another process is the same table: the same
// files, the same lock file, the same sessions.
TEST_F(SharingTest, AnotherProcessNamingTheTableInAnotherLetterCaseSharesIt) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Idle(*t);
  TTablePeer a(Dir.Path(), 33);
  ASSERT_EQ(a.Call("open 15 ORDERS.QVLT"), "ok 0");
  ASSERT_EQ(a.Call("append six 6"), "ok 6");
  ASSERT_EQ(a.Call("idle"), "ok 0");
  EXPECT_EQ(Rows(*t).size(), 6u);
  EXPECT_EQ(t->NetUsers(), 2); // as the lock file counted at this session's last lock
  ExpectChecksClean(*t);
  EXPECT_EQ(a.Call("close"), "ok 0");
}

// The redo log's bytes: header, an insert, an update with its memo value.
TEST_F(SharingTest, RedoLogBytes) {
  ThvOSFileSystem fs(Dir.Path());
  TQvlRedoLog log(fs, Path("T"), 6, false, 3, 2);
  ASSERT_EQ(log.NewFile(), 0);
  log.LogInsert(11);
  const uint8_t record[3] = {0xAA, 0xBB, 0xCC};
  log.LogUpdate(3, record, {{0, "", u""}, {2, "hi", u""}});
  log.Close();
  std::ifstream in(Path("t.qvlr"), std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const std::vector<uint8_t> expected = {
      0xB0, 0xC0, 0xD0, 0xE0, 0, 0,    0,    0,                // header
      0,    11,   0,    0,    0, 5,    0,    0,    0,          // insert 11
      1,    3,    0,    0,    0, 0xAA, 0xBB, 0xCC, 8, 0, 0, 0, // update 3
      3,    2,    0,    0,    0, 'h',  'i',  7,    0, 0, 0};   // memo of field 2
  EXPECT_EQ(bytes, expected);
  ASSERT_EQ(log.Open(), 0);
  ASSERT_TRUE(log.ReadPriorAction());
  EXPECT_EQ(log.LastActionKind(), takUpdate);
  EXPECT_EQ(log.LastActionRecordNo(), 3);
  ASSERT_EQ(log.LastActionBlobs().size(), 2u);
  EXPECT_EQ(log.LastActionBlobs()[1].AnsiData, "hi");
  ASSERT_TRUE(log.ReadPriorAction());
  EXPECT_EQ(log.LastActionKind(), takInsert);
  EXPECT_FALSE(log.ReadPriorAction());
  EXPECT_FALSE(log.Damaged());
  // A second session cannot open (or empty) the live log.
  TQvlRedoLog other(fs, Path("T"), 6, false, 3, 2);
  EXPECT_EQ(other.Open(), -2);
  EXPECT_EQ(other.NewFile(), -3);
  log.Erase();
  EXPECT_FALSE(Exists("t.qvlr"));
}

// A writer killed at spread moments inside a transaction (during its changes, its
// commit's flush, or after): the session that was logged in beside it takes the table
// over at its next lock, and the table checks clean and holds the committed records.
TEST_F(SharingTest, WriterKilledOrFailingInsideATransactionLeavesTheCommittedRecords) {
  MakeOrders();
  const std::vector<TRow> committed = [&] { return Rows(*OpenTable("orders", 6)); }();
  ThvOSFileSystem os(Dir.Path());
  // With heal, a step that fails heals the file system and ends there; the table's close
  // then rolls the transaction back.
  auto workload = [&](TFaultFileSystem* fs, const TKillLog* log, bool heal = false) {
    auto fail = [&](int code) {
      if (fs && heal) fs->Heal();
      return code;
    };
    TQvlServices services(1);
    services.SetDataFileSystem(
        fs ? std::unique_ptr<ThvFileSystem>(new TFaultFileSystem(static_cast<ThvFileSystem&>(*fs)))
           : std::unique_ptr<ThvFileSystem>(new ThvOSFileSystem(Dir.Path())));
    services.SetLockFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    services.SetOSFileSystem(&OS);
    services.StationId = 8;
    services.LockingTimeout = 10;
    testexpr::RegisterFactories(services);
    TQvlBaseTable t(&services);
    t.SetFileName("orders.qvlt");
    t.SetRights(15);
    testexpr::Relation() = &t;
    if (t.Open(false) < 0 || t.Setup(false) < 0) return fail(3);
    services.SetIsolationLevel(tilReadCommited);
    std::vector<uint8_t> rec(size_t(t.RecordSize())), orig(rec.size());
    for (int i = 0; i < 4; ++i) {
      t.InitRecord(rec.data(), true);
      SetOrder(t, rec.data(), "t" + std::to_string(i), "c", 100 + i);
      if (t.AppendRecord(rec.data(), {{7, std::string(600, char('a' + i)), u""}}) < 0)
        return fail(4);
    }
    if (t.ReadRecord(2, orig.data()) < 0) return fail(5);
    rec = orig;
    SetOrder(t, rec.data(), "upd", "c", 2);
    if (t.ReplaceRecord(rec.data(), orig.data(), {{7, "new memo", u""}}, 2) < 0) return fail(6);
    if (t.ReadRecord(1, rec.data()) < 0 || t.DeleteRecord(rec.data(), 1) < 0) return fail(7);
    if (log) log->Mark(1); // the commit begins
    services.SetIsolationLevel(tilNone);
    if (t.CommitModifications() < 0) return fail(8);
    if (log) log->Mark(2);
    t.EndWrite();
    return t.Close() < 0 ? fail(9) : 0;
  };
  // The changes of one whole run, and the records a commit leaves.
  std::vector<TRow> after;
  int64_t total = 0;
  {
    const std::string saved = Path("saved");
    std::filesystem::create_directory(saved);
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      if (e.is_regular_file())
        std::filesystem::copy(e.path(), saved + "/" + e.path().filename().string());
    ASSERT_EQ(InChildProcess([&] {
                TFaultFileSystem counter(os);
                const int r = workload(&counter, nullptr);
                TKillLog(Path("count")).Mark(counter.Changes());
                return r;
              }),
              0);
    total = TKillLog(Path("count")).Last();
    after = Rows(*OpenTable("orders", 6));
    ASSERT_NE(after, committed);
    for (const auto& e : std::filesystem::directory_iterator(saved))
      std::filesystem::copy(e.path(), Path(e.path().filename().string()),
                            std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(saved);
    std::filesystem::remove(Path("count"));
  }
  ASSERT_GT(total, 10);
  const std::string pristine = Path("pristine");
  std::filesystem::create_directory(pristine);
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    if (e.is_regular_file())
      std::filesystem::copy(e.path(), pristine + "/" + e.path().filename().string());
  const int64_t spread = LongTestsWanted() ? total : 12;
  const int64_t stride = std::max<int64_t>(1, total / spread);
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    for (const auto& e : std::filesystem::directory_iterator(pristine))
      std::filesystem::copy(e.path(), Path(e.path().filename().string()),
                            std::filesystem::copy_options::overwrite_existing);
    // B is logged in (and holds no lock) while A works and dies.
    auto b = OpenTable("orders", 6);
    Idle(*b);
    TKillLog log(Path("progress"));
    log.Reset();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem fs(os);
      fs.KillAt(at);
      return workload(&fs, &log);
    });
    ASSERT_TRUE(out.Killed) << out.ExitCode;
    const std::vector<TRow> found = Rows(*b);
    const int64_t done = log.Last();
    if (done < 1)
      EXPECT_EQ(found, committed);
    else if (done == 1)
      EXPECT_TRUE(found == committed || found == after);
    else
      EXPECT_EQ(found, after);
    EXPECT_FALSE(Exists("orders.qvlr"));
    EXPECT_FALSE(Exists("orders.qvlt-flush"));
    ExpectChecksClean(*b);
    ASSERT_EQ(b->Close(), 0);
    EXPECT_FALSE(Exists("orders.qvll"));
    if (HasFatalFailure()) return;
  }
  // Writes that fail from a spread change number on: the writer's change, commit or
  // rollback fails, it heals and closes; the table holds the records before or after.
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("failing from change " + std::to_string(at));
    for (const auto& e : std::filesystem::directory_iterator(pristine))
      std::filesystem::copy(e.path(), Path(e.path().filename().string()),
                            std::filesystem::copy_options::overwrite_existing);
    auto b = OpenTable("orders", 6);
    Idle(*b);
    const int code = InChildProcess([&] {
      TFaultFileSystem fs(os);
      fs.FailFrom(at);
      return workload(&fs, nullptr, true);
    });
    EXPECT_NE(code, 98);
    const std::vector<TRow> found = Rows(*b);
    if (code == 0)
      EXPECT_EQ(found, after);
    else
      EXPECT_TRUE(found == committed || found == after) << code;
    ExpectChecksClean(*b);
    ASSERT_EQ(b->Close(), 0);
    // A log whose creation failed half-way is removed by the next open.
    EXPECT_EQ(Rows(*OpenTable("orders", 6)), found);
    EXPECT_FALSE(Exists("orders.qvlr"));
    if (HasFatalFailure()) return;
  }
}

// Processes append in turn, each releasing through the deferred unlock after every post
// (two processes; the long run four, 10,000 posts each): no record id twice, every record
// there, the table checks clean.
TEST_F(SharingTest, ProcessesAppendingInTurnLoseNothing) {
  MakeOrders();
  const int32_t n = LongTestsWanted() ? 10000 : 300;
  const int32_t processes = LongTestsWanted() ? 4 : 2;
  {
    std::vector<std::unique_ptr<TTablePeer>> peers;
    for (int32_t i = 0; i < processes; ++i) {
      peers.push_back(std::make_unique<TTablePeer>(Dir.Path(), uint32_t(21 + i)));
      ASSERT_EQ(peers.back()->Call("open 15"), "ok 0");
    }
    for (auto& peer : peers)
      peer->Send("appendmany " + std::to_string(n));
    for (auto& peer : peers)
      EXPECT_EQ(peer->Receive().substr(0, 2), "ok");
    for (auto& peer : peers)
      EXPECT_EQ(peer->Call("close"), "ok 0");
  }
  auto t = OpenTable("orders", 6);
  EXPECT_EQ(t->GetRecordCount(), 5 + processes * n);
  std::set<std::string> ids;
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  for (int32_t r = 1; r <= t->GetRecordCount(); ++r) {
    ASSERT_EQ(t->ReadRecord(r, rec.data()), 0);
    ids.insert(FieldText(*t, rec.data(), 1));
  }
  EXPECT_EQ(ids.size(), size_t(5 + processes * n));
  ExpectChecksClean(*t);
}

// A post of another process is seen at the next lock; a heap delete there reaches this
// session's accessors through the move log; an index made there is attached here.
TEST_F(SharingTest, ChangesOfAnotherProcessReachThisSession) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Idle(*t);
  TRecordingListener listener;
  t->AddAccessor(&listener);
  TTablePeer a(Dir.Path(), 31);
  ASSERT_EQ(a.Call("open 15"), "ok 0");
  ASSERT_EQ(a.Call("append six 6"), "ok 6");
  ASSERT_EQ(a.Call("idle"), "ok 0");
  EXPECT_EQ(Rows(*t).size(), 6u);
  Idle(*t);
  listener.Events.clear();
  ASSERT_EQ(a.Call("delete 2"), "ok 0");
  EXPECT_EQ(t->CheckUpdate(), 1);
  EXPECT_NE(std::find(listener.Events.begin(), listener.Events.end(), "deleted 2 moved 6"),
            listener.Events.end());
  Idle(*t);
  const int16_t indexes = t->IndexCount();
  ASSERT_EQ(a.Call("index byn N").substr(0, 2), "ok");
  ASSERT_EQ(t->BeginRead(true), 0);
  t->EndRead();
  EXPECT_EQ(t->IndexCount(), indexes + 1);
  ExpectChecksClean(*t);
  t->RemoveAccessor(&listener);
  EXPECT_EQ(a.Call("close"), "ok 0");
}

// An index walk steps from the key it answered last while the file is unchanged; another
// process's inserts and delete between two steps are in the walk's next steps.
TEST_F(SharingTest, IndexStepsSeeAnotherProcessChangeBetweenSteps) {
  {
    auto t = Create("orders", 6, OrderColumns(6));
    ASSERT_GE(t->CreateIndex("byn", "N", false, 0, nullptr), 0);
    for (int i = 1; i <= 40; ++i)
      Append(*t, std::to_string(i), i * 10, "m");
    ASSERT_EQ(t->Close(), 0);
  }
  auto t = OpenTable("orders", 6);
  const TQvlIndexNo byn = TQvlIndexNo(t->GetIndexNo("byn"));
  auto key = std::make_unique<TQvlLongIndexInfo>();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  std::vector<int> walked;
  auto take = [&](int16_t r) {
    if (r != 0) return false;
    EXPECT_EQ(t->ReadRecord(key->DateiVerweis, rec.data()), 0);
    walked.push_back(std::stoi(FieldText(*t, rec.data(), 4)));
    return true;
  };
  ASSERT_TRUE(take(t->FindFirstIndexInfo(byn, *key)));
  while (walked.back() < 150)
    ASSERT_TRUE(take(t->FindNextIndexInfo(byn, *key)));
  Idle(*t);
  TTablePeer a(Dir.Path(), 61);
  ASSERT_EQ(a.Call("open 15"), "ok 0");
  ASSERT_EQ(a.Call("append x 155"), "ok 41");
  ASSERT_EQ(a.Call("append y 157"), "ok 42");
  ASSERT_EQ(a.Call("delete 17"), "ok 0"); // N 170; record 42 moves into its number
  ASSERT_EQ(a.Call("idle"), "ok 0");
  while (take(t->FindNextIndexInfo(byn, *key))) {
  }
  std::vector<int> expected;
  for (int n = 10; n <= 400; n += 10)
    if (n != 170) expected.push_back(n);
  expected.insert(expected.begin() + 15, {155, 157});
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(a.Call("close"), "ok 0");
}

// A batch of records is one state of the table: another process's append and delete,
// posted between two batches, are in the next batch; a writer keeps the batch out.
TEST_F(SharingTest, BatchReadsSeeAnotherProcessChangeAtTheNextBatch) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Idle(*t);
  const size_t size = size_t(t->RecordSize());
  std::vector<uint8_t> buffer(size * 10);
  std::vector<int32_t> nos(10);
  auto names = [&](int32_t n) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < n; ++i)
      result.push_back(FieldText(*t, buffer.data() + size * size_t(i), 2));
    return result;
  };
  ASSERT_EQ(t->ReadNextRecords(0, 2, buffer.data(), nos.data()), 2);
  EXPECT_EQ(names(2), (std::vector<std::string>{"r1", "r2"}));
  Idle(*t);
  TTablePeer a(Dir.Path(), 51);
  ASSERT_EQ(a.Call("open 15"), "ok 0");
  ASSERT_EQ(a.Call("append six 6"), "ok 6");
  ASSERT_EQ(a.Call("idle"), "ok 0");
  ASSERT_EQ(t->ReadNextRecords(2, 10, buffer.data(), nos.data()), 4);
  EXPECT_EQ(names(4), (std::vector<std::string>{"r3", "r4", "r5", "six"}));
  EXPECT_EQ(nos[3], 6);
  Idle(*t);
  // The last record moves into the deleted one's number.
  ASSERT_EQ(a.Call("delete 2"), "ok 0");
  ASSERT_EQ(t->ReadNextRecords(0, 10, buffer.data(), nos.data()), 5);
  EXPECT_EQ(names(5), (std::vector<std::string>{"r1", "six", "r3", "r4", "r5"}));
  Idle(*t);
  ASSERT_EQ(a.Call("upgrade"), "ok 0");
  ASSERT_EQ(a.Call("write"), "ok 0");
  EXPECT_EQ(t->ReadNextRecords(0, 10, buffer.data(), nos.data()), -104);
  ASSERT_EQ(a.Call("endwrite"), "ok 0");
  ASSERT_EQ(a.Call("endupgrade"), "ok 0");
  ASSERT_EQ(a.Call("idle"), "ok 0");
  EXPECT_EQ(t->ReadNextRecords(0, 10, buffer.data(), nos.data()), 5);
  EXPECT_EQ(a.Call("close"), "ok 0");
}

// Refusals between processes: a writer against a writer after the wait, an edit lock on
// the same record, an exclusive open while another session is logged in.
TEST_F(SharingTest, LocksOfAnotherProcessRefuse) {
  MakeOrders();
  auto t = OpenTable("orders", 6);
  Idle(*t);
  TTablePeer a(Dir.Path(), 41);
  ASSERT_EQ(a.Call("open 15"), "ok 0");
  ASSERT_EQ(a.Call("upgrade"), "ok 0");
  ASSERT_EQ(a.Call("write"), "ok 0");
  EXPECT_EQ(t->BeginUpgrade(true), -104);
  EXPECT_EQ(t->BeginRead(true), -104); // a writer keeps readers out
  ASSERT_EQ(a.Call("endwrite"), "ok 0");
  ASSERT_EQ(a.Call("endupgrade"), "ok 0");
  ASSERT_EQ(a.Call("idle"), "ok 0");
  ASSERT_EQ(t->BeginUpgrade(true), 0);
  t->EndUpgrade();
  Idle(*t);
  ASSERT_EQ(a.Call("edit 3"), "ok 0");
  EXPECT_EQ(t->CheckEdit(3, nullptr), -105);
  EXPECT_EQ(t->CheckEdit(4, nullptr), 0);
  t->EndEdit(4);
  ASSERT_EQ(a.Call("endedit 3"), "ok 0");
  EXPECT_EQ(t->CheckEdit(3, nullptr), 0);
  t->EndEdit(3);
  TTablePeer x(Dir.Path(), 42);
  EXPECT_NE(x.Call("open 271").substr(0, 2), "ok"); // exclusive
  EXPECT_EQ(a.Call("close"), "ok 0");
}

// Processes open, post and close the table over and over while others keep it open and
// post (one of each; the long run two of each, 10,000 rounds): nothing is lost, and the
// files go with the last close.
TEST_F(SharingTest, OpenCloseChurnBesideAWriterLosesNothing) {
  MakeOrders();
  const int32_t rounds = LongTestsWanted() ? 10000 : 40;
  const int32_t pairs = LongTestsWanted() ? 2 : 1;
  {
    std::vector<std::unique_ptr<TTablePeer>> churners, writers;
    for (int32_t i = 0; i < pairs; ++i) {
      churners.push_back(std::make_unique<TTablePeer>(Dir.Path(), uint32_t(51 + i)));
      writers.push_back(std::make_unique<TTablePeer>(Dir.Path(), uint32_t(61 + i)));
      ASSERT_EQ(writers.back()->Call("open 15"), "ok 0");
    }
    for (int32_t i = 0; i < pairs; ++i) {
      churners[size_t(i)]->Send("churn " + std::to_string(rounds));
      writers[size_t(i)]->Send("appendmany " + std::to_string(rounds));
    }
    for (int32_t i = 0; i < pairs; ++i) {
      EXPECT_EQ(churners[size_t(i)]->Receive(), "ok 0");
      EXPECT_EQ(writers[size_t(i)]->Receive().substr(0, 2), "ok");
      EXPECT_EQ(writers[size_t(i)]->Call("close"), "ok 0");
    }
  }
  EXPECT_FALSE(Exists("orders.qvll"));
  EXPECT_FALSE(Exists("orders.qvlv"));
  auto t = OpenTable("orders", 6);
  EXPECT_EQ(t->GetRecordCount(), 5 + 2 * pairs * rounds);
  ExpectChecksClean(*t);
}

} // namespace
