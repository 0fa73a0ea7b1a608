#include "AccessorTestSupport.h"

#include "ExecChild.h"
#include "QvlAccessorSet.h"
#include "QvlAliasRelation.h"
#include "QvlCatalog.h"
#include "QvlRelationList.h"
#include "QvlStack.h"
#include "QvlUnlockThread.h"
#include "TablesTestSupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST_F(CatalogTest, OpensTablesIntoSlotsWithDefaultAccessors) {
  MakeTable("orders");
  MakeTable("parts", 1);
  Catalog->Open();
  Catalog->Open(); // a second Open keeps the catalog as it is
  ASSERT_TRUE(Catalog->IsOpen());
  EXPECT_EQ(Open("orders"), 1);
  EXPECT_EQ(Open("PARTS"), 2);
  EXPECT_EQ(Catalog->GetRelationCount(), 2);
  EXPECT_EQ(Catalog->GetMaxRltnIdx(), 2);
  EXPECT_EQ(Catalog->GetFreeRltnIdx(), 3);
  EXPECT_EQ(RelationList().GetRelation(Catalog->CalcRltnHdl(2)), Catalog->GetRelation(2));
  // The default accessor stands on the first record.
  TQvlAccessor* a = Catalog->GetAccessor(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), "Session_Default");
  EXPECT_EQ(a->RecordNo(), 1);
  // The same name again: -35, the open relation untouched; TryOpenTable finds it.
  EXPECT_EQ(Open("orders.qvlt"), -35);
  EXPECT_EQ(Services->LastErrorCode(), 35);
  EXPECT_TRUE(Catalog->IsActiveRltnIdx(1));
  EXPECT_EQ(Catalog->TryOpenTable("Orders", "", 15, true, false), 1);
  EXPECT_EQ(Catalog->FindRltnIdx("nothere"), 0);
  EXPECT_EQ(Open("nothere"), -37);
  std::vector<std::string> names;
  Catalog->GetTableNames(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"orders", "parts"}));
  // Closing a relation frees its slot for the next one.
  EXPECT_EQ(Catalog->TryCloseRelation(1, false, true), 0);
  EXPECT_EQ(Catalog->GetAccessor(1), nullptr);
  EXPECT_FALSE(RelationList().IsValidRltnHdl(Catalog->CalcRltnHdl(1)));
  EXPECT_EQ(Open("orders"), 1);
  Catalog->Close();
  EXPECT_FALSE(Catalog->IsOpen());
  EXPECT_EQ(Catalog->GetRelation(1), nullptr);
}

TEST_F(CatalogTest, TableNamesStayInsideTheDatabaseDirectory) {
  MakeTable("orders");
  OS.SetBaseDirectory(Dir.Path()); // the session's directory database
  std::filesystem::create_directories(Path("sub"));
  ASSERT_EQ(std::filesystem::copy_file(Path("orders.qvlt"), Path("sub/inner.qvlt")), true);
  const std::string outside = Dir.Path() + "-outside.qvlt";
  std::filesystem::copy_file(Path("orders.qvlt"), outside);
  std::filesystem::create_symlink(outside, Path("link.qvlt"));
  Catalog->Open();
  for (const std::string& bad :
       std::vector<std::string>{"../orders", "sub/../../orders", "/etc/passwd", outside, "link"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Open(bad), -58);
    EXPECT_EQ(Services->LastErrorCode(), 58);
  }
  EXPECT_GT(Open("sub/inner"), 0);
  EXPECT_GT(Open(Path("orders")), 0); // an absolute name inside the directory
  Catalog->Close();
  std::filesystem::remove(outside);
}

TEST_F(CatalogTest, DatFileBeforeQvltAndPasswordRetries) {
  MakeTable("both", 1, 5);
  MakeTable("both", 2, 6);
  {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName("secret.qvlt");
    t->SetLevel(6);
    t->SetEncryptionMethod(temBlowfish);
    t->SetKey("right key");
    for (const TColumnSpec& c : OrderColumns(6, false))
      ASSERT_EQ(t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    ASSERT_EQ(t->NewFile(nullptr), 0);
    ASSERT_EQ(t->Close(), 0);
  }
  Catalog->Open();
  const TQvlRltnIdx both = Open("both");
  ASSERT_GT(both, 0);
  EXPECT_EQ(Catalog->GetRelation(both)->Level(), 5);
  // A wrong key asks the callback until it gives none.
  int asked = 0;
  Services->PasswordCallback = [&](const std::string& table, std::string& password) {
    EXPECT_EQ(table, "secret");
    password = ++asked < 3 ? "still wrong" : "right key";
    return asked <= 3;
  };
  EXPECT_GT(Catalog->TryOpenTable("secret", "wrong", 15, true, false), 0);
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(Catalog->TryCloseRelation(Catalog->FindRltnIdx("secret"), false, true), 0);
  Services->PasswordCallback = [&](const std::string&, std::string&) { return false; };
  EXPECT_EQ(Catalog->TryOpenTable("secret", "wrong", 15, true, false), -38);
  Catalog->Close();
}

// Fills slots 2..254 with virtual relations over table 1; each kept in use by an outside
// accessor unless free.
class CatalogSlots : public CatalogTest {
protected:
  void Fill(int freeOnes) {
    MakeTable("base");
    MakeTable("extra");
    Catalog->Open();
    ASSERT_EQ(Open("base"), 1);
    for (int i = 2; i <= QvlMaxRltnIdx; ++i) {
      const std::string name = (i == 2 ? "sys_keep" : "v") + std::to_string(i);
      ASSERT_EQ(Catalog->OpenVirtualRelation(name, 1), i) << Services->LastErrorMsg();
      if (i > QvlMaxRltnIdx - freeOnes) continue;
      Users.push_back(std::make_unique<TQvlAccessor>(Catalog->GetRelation(TQvlRltnIdx(i)), "user"));
    }
  }
  void TearDown() override {
    Users.clear();
    CatalogTest::TearDown();
  }
  std::vector<std::unique_ptr<TQvlAccessor>> Users;
};

TEST_F(CatalogSlots, AFullCatalogRefusesAnotherTable) {
  Fill(0);
  EXPECT_EQ(Catalog->GetFreeRltnIdx(), 0);
  EXPECT_EQ(Open("extra"), -94);
  EXPECT_EQ(Services->LastErrorMsg(), "Cannot open more than 255 tables per session");
  EXPECT_EQ(Catalog->OpenVirtualRelation("one more", 1), -94);
  // The base table is in use (virtual relations stand on it).
  EXPECT_EQ(Catalog->CheckNotInUse(1), -175);
  EXPECT_EQ(Catalog->TryCloseRelation(1, false, true), -175);
  EXPECT_EQ(Services->LastErrorCode(), 175);
}

TEST_F(CatalogSlots, UnusedRelationsAreClosedToMakeRoom) {
  Fill(2); // slots 253 and 254 hold virtual relations nothing uses
  EXPECT_EQ(Open("extra"), 253);
  EXPECT_EQ(Catalog->GetRelation(254), nullptr); // both closed, the lowest slot taken
  EXPECT_NE(Catalog->GetRelation(2), nullptr);   // "sys_" names and used ones stay
  Users.pop_back();                              // slot 252 no longer used
  Catalog->CloseUnneededTables(false, false);
  EXPECT_EQ(Catalog->GetRelation(252), nullptr);
  EXPECT_NE(Catalog->GetRelation(1), nullptr);
  // AddRelation puts a relation of the caller's into the first free slot, with an accessor.
  auto alias =
      std::make_unique<TQvlVirtualRelation>(Services.get(), "added", Catalog->GetRelation(1));
  ASSERT_EQ(alias->Open(false), 0);
  const TQvlRltnIdx added = Catalog->AddRelation(std::move(alias));
  EXPECT_EQ(added, 252);
  EXPECT_NE(Catalog->GetAccessor(added), nullptr);
}

TEST_F(CatalogTest, CloseWritesPendingChangesAndOutlivesAccessorsInUse) {
  MakeTable("orders", 2);
  Catalog->Open();
  ASSERT_EQ(Open("orders"), 1);
  TQvlAccessor* a = Catalog->GetAccessor(1);
  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->SetAsStringA(2, "new", false), 0);
  ASSERT_EQ(a->Post(), 0);
  auto* table = static_cast<TQvlBaseTable*>(Catalog->GetRelation(1));
  EXPECT_EQ(table->UnlockAction(), tltWrite); // the deferred unlock waits
  // An accessor outside the catalog keeps the relation in use while the catalog closes.
  auto user = std::make_unique<TQvlAccessor>(table, "cursor");
  ASSERT_EQ(user->First(), 0);
  Catalog->Close();
  EXPECT_FALSE(table->GetActive());
  EXPECT_EQ(user->First(), -19); // a closed relation has no records
  user.reset();
  // The appended record reached the files.
  Catalog->Open();
  ASSERT_EQ(Open("orders"), 1);
  EXPECT_EQ(Catalog->GetRelation(1)->RecordCount(), 3);
  Catalog->Close();
}

TEST_F(CatalogTest, ClosingATemporaryTableDeletesItsFiles) {
  MakeTable("scratch");
  Catalog->Open();
  ASSERT_EQ(Open("scratch"), 1);
  Catalog->GetRelation(1)->Temporary = true;
  EXPECT_EQ(Catalog->TryCloseRelation(1, false, true), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("scratch.qvlt")));
  EXPECT_EQ(Catalog->GetRelation(1), nullptr);
  Catalog->Close();
}

TEST_F(CatalogTest, TwoCatalogsOfTwoSessionsShareTheTableFiles) {
  MakeTable("orders", 2);
  TQvlServices second(2);
  second.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  second.StationId = 8;
  testexpr::RegisterFactories(second);
  TQvlCatalog other(&second);
  other.StartUnlockThread = false;
  Catalog->Open();
  other.Open();
  ASSERT_EQ(Open("orders"), 1);
  ASSERT_EQ(other.OpenTable("orders", "", 15, true, false, false), 1);
  EXPECT_NE(Catalog->CalcRltnHdl(1), other.CalcRltnHdl(1));
  EXPECT_EQ(RelationList().GetRelation(other.CalcRltnHdl(1)), other.GetRelation(1));
  EXPECT_EQ(other.GetAccessor(1)->RecordCount(), 2);
  other.Close();
  EXPECT_EQ(Catalog->GetAccessor(1)->RecordCount(), 2);
  Catalog->Close();
}

// ---- the unlock thread ------------------------------------------------------------------------

// A table whose deferred unlock raises from a given tick on, as one whose lock file went
// away would.
class TBrokenLockTable : public TQvlBaseTable {
public:
  using TQvlBaseTable::TQvlBaseTable;
  static inline bool Broken = false;
  static inline uint32_t BrokenFrom = 0;

  void CheckUnlock(uint32_t ticks) override {
    if (Broken && uint32_t(ticks - BrokenFrom) < 0x80000000u) throw EQvlEngine(115, {"lock file"});
    TQvlBaseTable::CheckUnlock(ticks);
  }
};

TEST_F(CatalogTest, SweepsReleaseDueTablesAndGoOnPastFailures) {
  MakeTable("broken", 1);
  MakeTable("orders", 1);
  Catalog->Open();
  ASSERT_NE(Catalog->UnlockThread(), nullptr);
  // Slot 1: a table whose unlock raises; slot 2: a sound one.
  auto broken = std::make_unique<TBrokenLockTable>(Services.get());
  broken->SetFileName("broken.qvlt");
  broken->SetRights(15);
  TQvlBaseTable* brokenTable = broken.get();
  Catalog->InsertRelation(1, std::move(broken));
  ASSERT_EQ(brokenTable->Open(false), 0) << Services->LastErrorMsg();
  TBrokenLockTable::Broken = true;
  TBrokenLockTable::BrokenFrom = Clock + 10;
  ASSERT_EQ(Open("orders"), 2);
  auto* orders = static_cast<TQvlBaseTable*>(Catalog->GetRelation(2));
  for (TQvlRltnIdx i : {1, 2}) {
    TQvlAccessor a(Catalog->GetRelation(i), "w");
    ASSERT_EQ(a.Append(), 0);
    ASSERT_EQ(a.SetAsStringA(2, "w", false), 0);
    ASSERT_EQ(a.Post(), 0) << Services->LastErrorMsg();
  }
  EXPECT_EQ(orders->UnlockAction(), tltWrite);
  // Not yet due 9 ms after the last lock ended.
  EXPECT_EQ(Catalog->UnlockThread()->Sweep(Clock + 9), 0);
  EXPECT_EQ(orders->UnlockAction(), tltWrite);
  // Due at 10 ms: the sound table is released although the table before it raises.
  EXPECT_EQ(Catalog->UnlockThread()->Sweep(Clock + 10), 1);
  EXPECT_EQ(orders->UnlockAction(), tltNone);
  EXPECT_EQ(Catalog->UnlockThread()->Sweep(Clock + 20), 1); // the failed one is retried
  TBrokenLockTable::Broken = false;
  Catalog->Close();
}

TEST_F(CatalogTest, TheUnlockThreadStopsBeforeRelationsClose) {
  MakeTable("orders", 1);
  Catalog->StartUnlockThread = true;
  Catalog->Open();
  ASSERT_EQ(Open("orders"), 1);
  TQvlAccessor* a = Catalog->GetAccessor(1);
  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->SetAsStringA(2, "w", false), 0);
  ASSERT_EQ(a->Post(), 0);
  TQvlUnlockThread* thread = Catalog->UnlockThread();
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->Terminated());
  Catalog->Close(); // joins the thread, then closes the table (writing its pages)
  EXPECT_EQ(Catalog->UnlockThread(), nullptr);
  Catalog->Open();
  ASSERT_EQ(Open("orders"), 1);
  EXPECT_EQ(Catalog->GetRelation(1)->RecordCount(), 2);
  Catalog->Close();
}

// A writer process appends and keeps its table open; another process sees the records
// only once the writer's unlock sweep has released the table (writing its pages).
TEST_F(CatalogTest, AnotherProcessSeesWritesOnceTheUnlockThreadReleasedTheTable) {
  // The other processes: a writer ("w DIR") and readers ("r DIR", the count as exit code).
  if (const auto parent = TExecChild::Side()) {
    const std::string dir = parent->Text.substr(2);
    if (parent->Text[0] == 'r') {
      TQvlServices services(3);
      services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
      services.StationId = 9;
      TQvlCatalog reader(&services);
      reader.StartUnlockThread = false;
      reader.Open();
      const TQvlRltnIdx r = reader.OpenTable("orders", "", 0, false, false, false);
      std::_Exit(r > 0 ? int(reader.GetRelation(r)->RecordCount()) : 100);
    }
    // The writer ends without closing anything: only the sweep wrote.
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    Catalog->Open();
    int code = Open("orders") == 1 ? 0 : 10;
    TQvlAccessor* a = Catalog->GetAccessor(1);
    for (int i = 0; i < 3 && code == 0; ++i) {
      if (a->Append() != 0 || a->SetAsStringA(2, "w" + std::to_string(i), false) != 0 ||
          a->Post() != 0)
        code = 11;
    }
    parent->Send(code == 0 ? 'w' : 'x');
    if (parent->Receive() == 'g') Catalog->UnlockSweep(Clock + 5); // not due yet
    parent->Send('s');
    if (parent->Receive() == 'g') Catalog->UnlockSweep(Clock + 10);
    parent->Send('r');
    parent->Receive();
    std::_Exit(code);
  }
  MakeTable("orders", 1);
  TExecChild writer("w " + Dir.Path());
  auto countInAnotherProcess = [&] { return TExecChild("r " + Dir.Path()).Wait(); };
  ASSERT_EQ(writer.Receive(), 'w');
  EXPECT_EQ(countInAnotherProcess(), 1);
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 's');
  EXPECT_EQ(countInAnotherProcess(), 1);
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'r');
  EXPECT_EQ(countInAnotherProcess(), 4);
  writer.Send('e');
  EXPECT_EQ(writer.Wait(), 0);
}

// ---- the control file ---------------------------------------------------------------------------

TEST(ControlFile, LiesInTheResolvedDirectoryNamedAfterIt) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string folder = std::filesystem::current_path().filename().string();
  EXPECT_EQ(ControlFilePath(""), cwd + "/" + folder + ".qvld");
  EXPECT_EQ(ControlFilePath("/data/firm/"), "/data/firm/firm.qvld");
  EXPECT_EQ(ControlFilePath("/data/firm"), "/data/firm/firm.qvld");
  EXPECT_EQ(ControlFilePath("rel"), cwd + "/rel/rel.qvld");
}

TEST_F(CatalogTest, ControlFileIsWrittenWholeOrNotAtAll) {
  const std::string path = Path("db.qvld");
  const std::string text = QvlControlFileText;
  auto content = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(EnsureControlFile(OS, path));
  EXPECT_EQ(content(), text);
  const auto written = std::filesystem::last_write_time(path);
  ASSERT_TRUE(EnsureControlFile(OS, path)); // a sound file is left alone
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  // A file cut short (or any other bytes) is replaced.
  for (const std::string& bad : {text.substr(0, 10), text + "x", std::string()}) {
    std::ofstream(path, std::ios::binary) << bad;
    ASSERT_TRUE(EnsureControlFile(OS, path));
    EXPECT_EQ(content(), text);
  }
  // Failing writes: false, and the file is absent or whole.
  for (int64_t failAt = 0; failAt < 3; ++failAt) { // create, write, rename
    std::filesystem::remove(path);
    TFaultFileSystem fs(OS);
    fs.FailFrom(failAt);
    EXPECT_FALSE(EnsureControlFile(fs, path)) << failAt;
    EXPECT_TRUE(!std::filesystem::exists(path) || content() == text) << failAt;
  }
  // Killed at every change: the file is absent or whole, and the next open mends it.
  KillAtSpreadChanges(
      OS, Path("progress"), {path}, 8, 5,
      [&](ThvFileSystem& fs, const TKillLog*) { return EnsureControlFile(fs, path) ? 0 : 1; },
      [&](int64_t) {
        EXPECT_TRUE(!std::filesystem::exists(path) || content() == text);
        ASSERT_TRUE(EnsureControlFile(OS, path));
        EXPECT_EQ(content(), text);
      });
}

} // namespace
