// Creating, deleting and renaming tables killed at any change or under failing writes: the
// table is afterwards the old one or the new one, whole, and nothing half made stands in
// the way of the next creation of its name.
#include "AccessorTestSupport.h"

#include "CatalogKillSupport.h"
#include "ExecChild.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TablesCrashTest : public CatalogTest {
protected:
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  void Clear() {
    Catalog->Close();
    for (const std::string& f : Files())
      fs::remove_all(Path(f));
  }
  // orders (level 6) with n records and a unique NAME index "byname".
  void MakeIndexedOrders(int n) {
    MakeTable("orders", n);
    Catalog->Open();
    const TQvlRltnIdx r = Open("orders");
    ASSERT_GT(r, 0);
    auto* t = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(r));
    ASSERT_GE(t->CreateUserIndex("byname", "NAME", true, 1000, nullptr), 0)
        << Services->LastErrorMsg();
    Catalog->Close();
  }
  int16_t CreateOrders(const std::string& name) {
    TQvlBaseTable layout(Services.get());
    layout.SetLevel(6);
    for (const TColumnSpec& c : OrderColumns(6, false))
      EXPECT_EQ(layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    TQvlNamedDefs indexes;
    indexes.Add(new TQvlSortDef("byname", "NAME", true, false));
    return Catalog->CreateTable(name, "", temDefault, "", 6, 1000, layout.ColumnDefs(), nullptr,
                                nullptr, nullptr, &indexes, rfmNone, nullptr);
  }
  // The table of that name when it opens: its N in NAME order (through its unique index)
  // and no damage found; nullopt when it does not exist.
  std::optional<std::vector<int32_t>> Table(const std::string& name) {
    const TQvlRltnIdx r = Open(name);
    if (r == -37) return std::nullopt;
    EXPECT_GT(r, 0) << name << ": " << Services->LastErrorMsg();
    if (r <= 0) return std::vector<int32_t>{-1};
    TQvlRelation* table = Catalog->GetRelation(r);
    const TQvlIndexNo byname = table->GetIndexNo("byname");
    EXPECT_GE(byname, 0) << name;
    std::vector<int32_t> seen;
    if (byname >= 0) {
      TQvlAccessor* a = Catalog->GetAccessor(r);
      a->SetAccess(byname, false);
      for (int16_t s = a->First(); s == 0; s = a->Next())
        seen.push_back(N(*a));
    }
    EXPECT_EQ(int32_t(seen.size()), table->GetRecordCount()) << name;
    EXPECT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
    return seen;
  }
  // No file of the name is left (the data, memo, index files, a plan).
  void NothingOf(const std::string& name) {
    for (const std::string& f : Files())
      EXPECT_FALSE(f.rfind(name + ".", 0) == 0 || f.rfind(name + "!", 0) == 0) << f;
  }
  int64_t RunKilled(const std::function<int16_t()>& op, int64_t killAt) {
    return RunCatalogOpKilled(*Services, *Catalog, Dir.Path(), op, killAt);
  }
  // Every change number of the operation (spread unless the long runs are asked for).
  void ForEachKill(const std::function<void()>& prepare, const std::function<int16_t()>& op,
                   const std::function<void()>& check) {
    Clear();
    prepare();
    const int64_t total = RunKilled(op, 0);
    ASSERT_GT(total, 2);
    const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
    for (int64_t at = 1; at < total; at += stride) {
      SCOPED_TRACE("kill at change " + std::to_string(at));
      Clear();
      prepare();
      RunKilled(op, at);
      Catalog->Open();
      check();
      Catalog->Close();
    }
  }
  // The operation under writes failing from every change number (spread as above); check
  // gets the operation's result.
  void ForEachFailure(const std::function<void()>& prepare, const std::function<int16_t()>& op,
                      const std::function<void(int16_t)>& check) {
    ThvOSFileSystem inner(Dir.Path());
    auto owned = std::make_unique<TFaultFileSystem>(inner);
    TFaultFileSystem* faulty = owned.get();
    Clear();
    prepare();
    Services->SetDataFileSystem(std::move(owned));
    Catalog->Open();
    int64_t start = faulty->Changes();
    ASSERT_EQ(op(), 0) << Services->LastErrorMsg();
    const int64_t total = faulty->Changes() - start;
    const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
    for (int64_t n = 0; n < total; n += stride) {
      SCOPED_TRACE("failing from change " + std::to_string(n));
      Clear();
      prepare();
      Catalog->Open();
      start = faulty->Changes();
      faulty->FailFrom(start + n);
      const int16_t result = op();
      faulty->Heal();
      Catalog->Close();
      Catalog->Open();
      check(result);
      Catalog->Close();
    }
  }
  const std::vector<int32_t> Three{3, 2, 1}; // N in NAME order ("n099", "n098", "n097")
};

// The directory a holder process works in (see PlanHolder); unset in the test's own run.
constexpr const char* HolderDirVariable = "ORMIDAL_PLAN_HOLDER_DIR";

// A data file system that stops its process once a table change's plan is in place and the
// first file of the change has been written: it writes "held" to standard output and waits
// for its input to end (the test kills it meanwhile).
class TStoppingFileSystem : public TFaultFileSystem {
public:
  using TFaultFileSystem::TFaultFileSystem;
  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    const bool renamed = TFaultFileSystem::RenameFile(oldName, newName);
    if (renamed && oldName.size() > 10 && oldName.substr(oldName.size() - 10) == ".alter-new")
      FPlanned = true;
    return renamed;
  }
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    const int32_t written = TFaultFileSystem::FileWrite(handle, pos, data, count);
    if (FPlanned) {
      std::fflush(nullptr);
      [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, "held\n", 5);
      char c;
      while (read(STDIN_FILENO, &c, 1) > 0) {
      }
      _exit(3);
    }
    return written;
  }

private:
  bool FPlanned = false;
};

TEST_F(TablesCrashTest, AKilledCreationLeavesNoTableOrAWholeOne) {
  ForEachKill([] {}, [&] { return CreateOrders("orders"); },
              [&] {
                const auto table = Table("orders");
                if (table) {
                  EXPECT_TRUE(table->empty());
                } else {
                  NothingOf("orders");
                  EXPECT_EQ(CreateOrders("orders"), 0) << Services->LastErrorMsg();
                }
              });
}

TEST_F(TablesCrashTest, AKilledDeletionLeavesTheTableWholeOrNothingOfIt) {
  ForEachKill([&] { MakeIndexedOrders(3); },
              [&] { return Catalog->DeleteTable("orders", "", rfmAll, {}); },
              [&] {
                const auto table = Table("orders");
                if (table) {
                  EXPECT_EQ(*table, Three);
                } else {
                  NothingOf("orders");
                  EXPECT_EQ(CreateOrders("orders"), 0) << Services->LastErrorMsg();
                }
              });
}

TEST_F(TablesCrashTest, AKilledRenameLeavesOneWholeTableUnderEitherName) {
  ForEachKill([&] { MakeIndexedOrders(3); },
              [&] { return Catalog->RenameTable("orders", "sales", ""); },
              [&] {
                // Opening the old name finishes a rename a kill cut short.
                const auto orders = Table("orders");
                const auto sales = Table("sales");
                EXPECT_NE(orders.has_value(), sales.has_value());
                EXPECT_EQ(orders.value_or(sales.value_or(std::vector<int32_t>{})), Three);
                NothingOf(orders ? "sales" : "orders");
              });
}

TEST_F(TablesCrashTest, FailingWritesLeaveEachOperationWholeOrUndone) {
  // A failed creation leaves nothing; a successful one a sound table.
  ForEachFailure([] {}, [&] { return CreateOrders("orders"); },
                 [&](int16_t result) {
                   const auto table = Table("orders");
                   EXPECT_EQ(table.has_value(), result == 0);
                   if (!table) NothingOf("orders");
                 });
  ForEachFailure([&] { MakeIndexedOrders(3); },
                 [&] { return Catalog->DeleteTable("orders", "", rfmAll, {}); },
                 [&](int16_t result) {
                   const auto table = Table("orders");
                   if (result == 0) {
                     EXPECT_FALSE(table.has_value());
                   }
                   if (table) {
                     EXPECT_EQ(*table, Three);
                   } else {
                     NothingOf("orders");
                   }
                 });
  ForEachFailure([&] { MakeIndexedOrders(3); },
                 [&] { return Catalog->RenameTable("orders", "sales", ""); },
                 [&](int16_t result) {
                   const auto orders = Table("orders");
                   const auto sales = Table("sales");
                   if (result == 0) {
                     EXPECT_TRUE(sales.has_value());
                   }
                   EXPECT_NE(orders.has_value(), sales.has_value());
                   EXPECT_EQ(orders.value_or(sales.value_or(std::vector<int32_t>{})), Three);
                 });
}

// Not a test of its own: the process that TablesCrashTest.APlanIsItsOwnersUntilTheOwnerIsKilled
// runs (this program again, by exec) to create a table in its directory and stop in the
// middle of it.
TEST_F(TablesCrashTest, PlanHolder) {
  const char* dir = std::getenv(HolderDirVariable);
  if (!dir) GTEST_SKIP() << "run as a process of APlanIsItsOwnersUntilTheOwnerIsKilled";
  Services->StationId = 8;
  ThvOSFileSystem inner(dir);
  Services->SetDataFileSystem(std::make_unique<TStoppingFileSystem>(inner));
  Catalog->Open();
  CreateOrders("orders");
  ADD_FAILURE() << "the creation did not stop";
}

// A creation in another process holds its plan while it makes the table: an open or a
// creation of the name here waits for it and is then refused as in use (103), leaving the
// files of the table in the making alone. Once that process is killed, its plan is nobody's:
// the next open carries it out (the half-made table goes) and the name can be made again.
TEST_F(TablesCrashTest, APlanIsItsOwnersUntilTheOwnerIsKilled) {
  int toHolder[2], fromHolder[2];
  ASSERT_EQ(pipe(toHolder), 0);
  ASSERT_EQ(pipe(fromHolder), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(toHolder[0], STDIN_FILENO);
    dup2(fromHolder[1], STDOUT_FILENO);
    for (int fd : {toHolder[0], toHolder[1], fromHolder[0], fromHolder[1]})
      close(fd);
    setenv(HolderDirVariable, Dir.Path().c_str(), 1);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=TablesCrashTest.PlanHolder",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toHolder[0]);
  close(fromHolder[1]);
  std::string output;
  while (output.find("held\n") == std::string::npos) {
    pollfd ready{fromHolder[0], POLLIN, 0};
    char buffer[4096];
    ssize_t n = 0;
    if (poll(&ready, 1, 60000) == 1) n = read(fromHolder[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, size_t(n));
  }
  ASSERT_NE(output.find("held\n"), std::string::npos) << output;
  const std::vector<std::string> making = Files();
  EXPECT_NE(std::find(making.begin(), making.end(), "orders.alter"), making.end());
  EXPECT_NE(std::find(making.begin(), making.end(), "orders.qvlt"), making.end());

  Catalog->Open();
  EXPECT_EQ(Open("orders"), -103);
  EXPECT_EQ(Services->LastErrorMsg(),
            "Table \"orders\" is still in use by this or another application");
  EXPECT_EQ(CreateOrders("orders"), -103);
  EXPECT_EQ(Files(), making);

  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  close(toHolder[1]);
  close(fromHolder[0]);
  EXPECT_EQ(Open("orders"), -37);
  NothingOf("orders");
  EXPECT_EQ(CreateOrders("orders"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Table("orders"), std::vector<int32_t>{});
}

// A plan left by a killed owner is carried out by one finder at a time: while a process
// that found it holds its lock and is about to carry it out, an open of the table here waits
// for it and is then refused as in use (103), never carrying the plan out a second time.
TEST_F(TablesCrashTest, APlanFoundByTwoIsCarriedOutByOne) {
  if (const auto side = TExecChild::Side()) {
    Services->StationId = 9;
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(side->Text));
    Catalog->OnMoment = [&](std::string_view moment) {
      if (moment != "plan taken") return;
      side->Send('t');
      side->Receive();
    };
    Catalog->Open();
    side->Send(Open("orders") > 0 ? 'o' : 'e');
    return;
  }
  MakeIndexedOrders(3);
  // A plan nobody holds (its owner was killed), with nothing left to do but its removal.
  std::ofstream(Path("orders.alter"), std::ios::binary) << "QVLALTER\nEND\n";
  TExecChild finder(Dir.Path());
  ASSERT_TRUE(finder.Started());
  ASSERT_EQ(finder.Receive(), 't') << "the finder ended with " << finder.Wait();
  Services->LockingTimeout = 200;
  Catalog->Open();
  EXPECT_EQ(Open("orders"), -103);
  EXPECT_EQ(Services->LastErrorMsg(),
            "Table \"orders\" is still in use by this or another application");
  ASSERT_TRUE(finder.Send('g'));
  EXPECT_EQ(finder.Receive(), 'o');
  EXPECT_EQ(finder.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("orders.alter")));
  EXPECT_EQ(Table("orders"), Three);
}

} // namespace
