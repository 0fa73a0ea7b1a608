#include "BaseTableTestSupport.h"

#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "OsTime.h"
#include "QvlBPlusDataFile.h"
#include "QvlHeapDataFile.h"
#include "hvCrypt.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

std::vector<uint8_t> Record(TQvlRelation& t, const std::string& name, int32_t n) {
  std::vector<uint8_t> rec(size_t(t.RecordSize()));
  t.InitRecord(rec.data(), true);
  SetOrder(t, rec.data(), name, "c", n);
  return rec;
}

// The findings of a check: "object: message" per row of the report table.
std::vector<std::string> Findings(TQvlRelation& report) {
  std::vector<std::string> rows;
  std::vector<uint8_t> rec(size_t(report.RecordSize()));
  for (int32_t r = report.GetFirstRecordNo(); r >= 1; r = report.GetNextRecordNo(r)) {
    report.ReadRecord(r, rec.data());
    rows.push_back(FieldText(report, rec.data(), 3) + ": " + FieldText(report, rec.data(), 5));
  }
  return rows;
}

TEST_F(BaseTableTest, OpenFailuresLeaveTheTableClosed) {
  OpenTable("missing", 6, 15, -37);
  EXPECT_EQ(Services->LastErrorCode(), 37);
  {
    auto t = Create("secret", 6, OrderColumns(6), {}, {});
    ASSERT_EQ(t->Close(), 0);
  }
  // A shared open needs the session's station id.
  Services->StationId = 0;
  OpenTable("secret", 6, 15, -107);
  Services->StationId = 7;
  // Without the memo file the table opens only when forced.
  std::filesystem::rename(Path("secret.qvlm"), Path("secret.moved"));
  auto t = OpenTable("secret", 6, 15, -31);
  EXPECT_FALSE(t->Active());
  t = std::make_unique<TQvlBaseTable>(Services.get());
  t->SetFileName("secret.qvlt");
  t->SetRights(15);
  EXPECT_EQ(t->Open(true), 0);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->MemoFile(), nullptr);
}

// The definition block carries a check text, so a wrong key is refused even before the
// first record is read.
TEST_F(BaseTableTest, WrongKeyIsRefused) {
  auto make = [&](const std::string& title, bool withRecord) {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName(title + ".qvlt");
    t->SetLevel(6);
    t->SetEncryptionMethod(temBlowfish);
    t->SetKey("right key");
    testexpr::Relation() = t.get();
    for (const TColumnSpec& c : OrderColumns(6, false))
      ASSERT_EQ(t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    ASSERT_EQ(t->NewFile(nullptr), 0);
    ASSERT_EQ(t->Setup(false), 0);
    if (withRecord) {
      ASSERT_EQ(t->AppendRecord(Record(*t, "a", 1).data(), {}), 1);
    }
    ASSERT_EQ(t->Close(), 0);
  };
  make("empty", false);
  make("full", true);
  for (const std::string title : {"empty", "full"}) {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName(title + ".qvlt");
    t->SetRights(15);
    t->SetKey("wrong key");
    EXPECT_EQ(t->Open(false), -38) << title;
    EXPECT_EQ(Services->LastErrorMsg(), "The supplied user credentials are invalid");
    t->SetKey("right key");
    EXPECT_EQ(t->Open(false), 0) << title;
  }
}

TEST_F(BaseTableTest, BPlusTreeDataFileForRecordIdTables) {
  std::vector<TColumnSpec> columns = OrderColumns(6, false);
  columns[0].Name = "_XXX";
  columns[0].Specification = "_XXX";
  auto t = Create("tree", 6, columns);
  EXPECT_NE(dynamic_cast<TQvlBPlusDataFile*>(t->DataFile()), nullptr);
  EXPECT_FALSE(t->CanRealDelete());
  for (int i = 1; i <= 5; ++i)
    ASSERT_EQ(t->AppendRecord(Record(*t, "n" + std::to_string(i), i).data(), {}), i);
  // One id, one record.
  auto twin = Record(*t, "twin", 9);
  t->SetRecordId(twin.data(), 3);
  EXPECT_EQ(t->AppendRecord(twin.data(), {}), -30);
  // Deleted in place: nothing moves.
  TRecordingListener listener;
  t->AddAccessor(&listener);
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->ReadRecord(2, rec.data()), 0);
  ASSERT_EQ(t->DeleteRecord(rec.data(), 2), 0);
  EXPECT_EQ(listener.Events, std::vector<std::string>{"deleted 2 moved 0"});
  EXPECT_EQ(t->GetFirstRecordNo(), 1);
  EXPECT_EQ(t->GetNextRecordNo(1), 3);
  // The record id is the record's number: a replace cannot change it.
  ASSERT_EQ(t->ReadRecord(4, rec.data()), 0);
  auto orig = rec;
  t->SetRecordId(rec.data(), 40);
  EXPECT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, 4), -157);
  t->RemoveAccessor(&listener);
  for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
    ExpectIndexMatchesRecords(*t, i);
  ASSERT_EQ(t->Close(), 0);
  // A first column of another name, or records too large for the tree, make a heap.
  columns[0].Name = "ID";
  EXPECT_NE(dynamic_cast<TQvlHeapDataFile*>(Create("heap", 6, columns)->DataFile()), nullptr);
  t = OpenTable("tree", 6);
  EXPECT_NE(dynamic_cast<TQvlBPlusDataFile*>(t->DataFile()), nullptr);
  EXPECT_EQ(t->RecordCount(), 4);
}

// A batch read hands out the records a walk record by record reads, in its order, for
// every kind of data file: a heap file (records that straddle pages included), an
// enciphered one (deciphered record by record), an old level and a tree with a gap.
TEST_F(BaseTableTest, BatchReadsGiveTheRecordsOfTheWalk) {
  struct TCase {
    const char* Title;
    int16_t Level;
    bool Tree;
    bool Enciphered;
  };
  for (const TCase& c : {TCase{"heap", 6, false, false}, TCase{"cipher", 6, false, true},
                         TCase{"old", 4, false, false}, TCase{"tree", 6, true, false}}) {
    SCOPED_TRACE(c.Title);
    std::vector<TColumnSpec> columns = OrderColumns(c.Level, false);
    if (c.Tree) columns[0].Name = columns[0].Specification = "_XXX";
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName(DataName(c.Title, c.Level));
    t->SetLevel(c.Level);
    if (c.Enciphered) {
      t->SetEncryptionMethod(temBlowfish);
      t->SetKey("key");
    }
    testexpr::Relation() = t.get();
    for (const TColumnSpec& col : columns)
      ASSERT_EQ(
          t->AddColumn(col.Name, col.Type, col.Size, col.Options, col.Specification, col.Formula),
          0);
    ASSERT_EQ(t->NewFile(nullptr), 0) << Services->LastErrorMsg();
    ASSERT_EQ(t->Setup(false), 0);
    // Enough records for several pages whatever the record size.
    const int32_t records = 4096 / t->RecordSize() * 3 + 5;
    for (int32_t i = 1; i <= records; ++i)
      ASSERT_GT(t->AppendRecord(Record(*t, "n" + std::to_string(i), i).data(), {}), 0);
    if (c.Tree) {
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      ASSERT_EQ(t->ReadRecord(4, rec.data()), 0);
      ASSERT_EQ(t->DeleteRecord(rec.data(), 4), 0);
    }
    std::vector<int32_t> walkNos;
    std::vector<uint8_t> walk;
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (int32_t r = t->GetFirstRecordNo(); r >= 1; r = t->GetNextRecordNo(r)) {
      ASSERT_EQ(t->ReadRecord(r, rec.data()), 0);
      walkNos.push_back(r);
      walk.insert(walk.end(), rec.begin(), rec.end());
    }
    ASSERT_GT(walkNos.size(), 100u);
    for (int32_t batch : {1, 7, 64}) {
      std::vector<uint8_t> buffer(rec.size() * static_cast<size_t>(batch)), read;
      std::vector<int32_t> nos(static_cast<size_t>(batch)), readNos;
      int32_t n = 0;
      for (int32_t after = 0; (n = t->ReadNextRecords(after, batch, buffer.data(), nos.data())) > 0;
           after = nos[size_t(n - 1)]) {
        readNos.insert(readNos.end(), nos.begin(), nos.begin() + n);
        read.insert(read.end(), buffer.begin(), buffer.begin() + int64_t(n) * t->RecordSize());
      }
      EXPECT_EQ(n, 0) << batch;
      EXPECT_EQ(readNos, walkNos) << batch;
      EXPECT_TRUE(read == walk) << batch;
    }
    std::vector<uint8_t> five(rec.size() * 5);
    std::vector<int32_t> fiveNos(5);
    EXPECT_EQ(t->ReadNextRecords(walkNos.back(), 5, five.data(), fiveNos.data()), 0);
    EXPECT_EQ(t->ReadNextRecords(0, 0, five.data(), fiveNos.data()), 0);
    ASSERT_EQ(t->Close(), 0);
    EXPECT_EQ(t->ReadNextRecords(0, 5, five.data(), fiveNos.data()), -19);
  }
}

TEST_F(BaseTableTest, TableNamesStayInsideTheDatabaseDirectory) {
  TTestDir outside;
  std::filesystem::create_directory_symlink(outside.Path(), Path("link"));
  TTestDir elsewhere; // a link right in the directory may not lead out of it either
  std::ofstream(elsewhere / "target.qvlt") << "precious";
  std::filesystem::create_symlink(elsewhere / "target.qvlt", Path("out.qvlt"));
  for (const std::string& name :
       std::vector<std::string>{"../escape.qvlt", "sub/../../escape.qvlt", outside / "abs.qvlt",
                                "link/inside.qvlt", "out.qvlt", Path("out.qvlt")}) {
    SCOPED_TRACE(name);
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName(name);
    t->SetLevel(6);
    t->AddColumn("N", qctLongInt, 0, 0, "", "");
    EXPECT_EQ(t->NewFile(nullptr), -58);
    EXPECT_EQ(Services->LastErrorCode(), 58);
    t->SetRights(15);
    EXPECT_EQ(t->Open(false), -58);
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
  EXPECT_EQ(std::filesystem::file_size(elsewhere / "target.qvlt"), 8u);
  // A full name inside the directory is fine.
  auto t = std::make_unique<TQvlBaseTable>(Services.get());
  t->SetFileName(Path("inside.qvlt"));
  t->SetLevel(6);
  t->AddColumn("N", qctLongInt, 0, 0, "", "");
  EXPECT_EQ(t->NewFile(nullptr), 0) << Services->LastErrorMsg();
  // A damaged index-name list naming a path is never attached.
  t->DataFile()->IndexNames() = {"../../outside", "fine"};
  ASSERT_EQ(t->DataFile()->WriteIndexNames(), 0);
  ASSERT_EQ(t->Close(), 0);
  t = OpenTable("inside", 6);
  EXPECT_EQ(t->GetIndexNo("../../outside"), -36);
  EXPECT_GE(t->GetIndexNo("fine"), 0);
  // A new name keeps only its title: the table stays in its directory.
  ASSERT_EQ(t->Rename("../moved"), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("moved.qvlt")));
}

TEST_F(BaseTableTest, CheckReportsWhatIsWrong) {
  auto t = Create("orders", 6, OrderColumns(6));
  ASSERT_GE(t->CreateIndex("byname", "NAME", false, 0, nullptr), 0);
  for (int i = 1; i <= 6; ++i)
    ASSERT_GT(t->AppendRecord(Record(*t, "n" + std::to_string(i), i).data(),
                              {{7, "memo " + std::to_string(i), u""}}),
              0);
  auto report = Create("report", 6, ReportColumns());
  testexpr::Relation() = t.get();
  ASSERT_EQ(t->Check(report.get(), nullptr), 0);
  EXPECT_TRUE(Findings(*report).empty());
  // An index that lacks one record's key.
  const TQvlIndexNo byname = TQvlIndexNo(t->GetIndexNo("byname"));
  auto key = std::make_unique<TQvlLongIndexInfo>();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->ReadRecord(4, rec.data()), 0);
  const int32_t size = t->CalcIndexInfo(rec.data(), t->GetIndexFile(byname)->IndexDef(), 4, *key);
  ASSERT_GT(size, 0);
  ASSERT_EQ(t->GetIndexFile(byname)->Loesche_Index(reinterpret_cast<uint8_t*>(key.get())), 0);
  // A record whose memo names a block beyond the file, written past the table.
  ASSERT_EQ(t->ReadRecord(2, rec.data()), 0);
  t->SetBlockIdx(rec.data(), 7, 999);
  ASSERT_EQ(t->DataFile()->WriteRecord(2, rec.data()), 0);
  ASSERT_EQ(t->Check(report.get(), nullptr), 0);
  EXPECT_EQ(Findings(*report),
            (std::vector<std::string>{"Memo: Record 2, field NOTE - Points to non-existing block.",
                                      "Memo: Unused block not in freelist",
                                      "byname: Index has wrong number of items",
                                      "byname: Index does not include all table records"}));
  // A progress function that answers 1 after the memo ends the check with a note.
  ASSERT_EQ(report->ClearDat(), 4);
  ASSERT_EQ(t->Check(report.get(), [](int32_t done, int32_t) { return done == 1 ? 1 : 0; }), 0);
  const auto rows = Findings(*report);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "Memo: user terminated table analysis");
  // A report table that refuses a row (here its unique index on the table's name refuses
  // the second finding): the check fails instead of reading as complete.
  auto strict = Create("strict", 6, ReportColumns());
  ASSERT_GE(strict->CreateIndex("bytable", "#1", true, 0, nullptr), 0) << Services->LastErrorMsg();
  EXPECT_LT(t->Check(strict.get(), nullptr), 0);
  EXPECT_EQ(Findings(*strict).size(), 1u);
}

// An index file damaged on disk: a key whose record number was changed (the key then
// names a record that holds another value, a deleted row of a B+tree table, or a number
// beyond the highest given) and a file cut inside its root page. The check reports each as
// a corrupt index, on a heap table and on a B+tree table whose deleted row keeps its number.
TEST_F(BaseTableTest, CheckReportsADamagedIndexFile) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "B+tree table" : "heap table");
    const std::string title = tree ? "tree" : "orders";
    {
      std::vector<TColumnSpec> columns = OrderColumns(6, false);
      if (tree) columns[0].Name = columns[0].Specification = "_XXX";
      auto t = Create(title, 6, columns);
      ASSERT_GE(t->CreateIndex("byn", "N", false, 0, nullptr), 0) << Services->LastErrorMsg();
      for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(t->AppendRecord(Record(*t, "n" + std::to_string(i), i).data(), {}), i);
      // The tree's fourth row goes and its number stays taken; the heap's last row goes.
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      const int32_t gone = tree ? 4 : 7;
      ASSERT_EQ(t->ReadRecord(gone, rec.data()), 0);
      ASSERT_EQ(t->DeleteRecord(rec.data(), gone), 0);
      ASSERT_EQ(t->Close(), 0);
    }
    const std::string index = Path(title + "!byn.qvli");
    std::string bytes;
    {
      std::ifstream in(index, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A classic B-tree file: its tree header after the 6-byte tag and level holds the page
    // size (4 bytes) and the item size (2 bytes after the key size); page 1, the root, holds
    // a child number (4 bytes) and a count (2 bytes), then items of a child number (4 bytes)
    // and a key that starts with its record number.
    ASSERT_GE(bytes.size(), 16u);
    const int32_t pageSize = LoadLE<int32_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 6);
    const int32_t itemSize = LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 12);
    ASSERT_EQ(int64_t(bytes.size()), 2 * int64_t(pageSize));
    const size_t third = size_t(pageSize + 6 + 2 * itemSize + 4);
    ASSERT_EQ(LoadLE<int32_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + third), 3);
    auto checked = [&] {
      auto t = OpenTable(title, 6);
      auto report = Create("report", 6, ReportColumns());
      testexpr::Relation() = t.get();
      EXPECT_EQ(t->Check(report.get(), nullptr), 0);
      const auto findings = Findings(*report);
      report->Close();
      report.reset();
      std::filesystem::remove(Path("report.qvlt"));
      t->Close();
      return findings;
    };
    ASSERT_TRUE(checked().empty());
    const std::vector<std::string> corrupt = {"byn: Index ist corrupt"};
    // The third key (record 3) made to name another record.
    std::vector<int32_t> others = {2, 8};
    if (tree) others.push_back(4);
    for (const int32_t other : others) {
      SCOPED_TRACE("record " + std::to_string(other));
      std::string changed = bytes;
      StoreLE<int32_t>(reinterpret_cast<uint8_t*>(changed.data()) + third, other);
      std::ofstream(index, std::ios::binary | std::ios::trunc) << changed;
      EXPECT_EQ(checked(), corrupt);
    }
    std::ofstream(index, std::ios::binary | std::ios::trunc)
        << bytes.substr(0, size_t(pageSize + 100));
    EXPECT_EQ(checked(), corrupt);
  }
}

TEST_F(BaseTableTest, AddColumnRules) {
  struct Case {
    int16_t Level;
    TColumnSpec Column;
    int16_t Error; // 0: accepted
  };
  const Case cases[] = {
      {3, {"Long", qctString, 256, 0, "", ""}, 117},
      {4, {"Long", qctString, 256, 0, "", ""}, 0},
      {6, {"Huge", qctString, 32765, 0, "", ""}, 117},
      {6, {"Zero", qctString, 0, 0, "", ""}, 143},
      {5, {"Colour", qctEnum, 0, 0, "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", ""}, 117},
      {6, {"Colour", qctEnum, 0, 0, "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", ""}, 0},
      {6, {"ID", qctRecordId, 1, qcoNullable, "", ""}, 117},
      {6, {"ID", qctRecordId, 0, 0, "", ""}, 117},
      {5, {"S", qctString, 10, 0, "German", ""}, 117},
      {6, {"S", qctString, 10, 0, "NoSuchCollation", ""}, 138},
      {3, {"9lives", qctLongInt, 0, 0, "", ""}, 173},
      {6, {"", qctLongInt, 0, 0, "", ""}, 173},
      {2, {"L", qctLongInt, 0, 0, "", ""}, 117},
      {6, {"Link", qctLink, 0, 0, "", ""}, 65},
      {6, {"M", qctMemo, 0, 0, "", "'x'"}, 117},
      {3, {"D", qctLongInt, 0, 0, "", "5"}, 117},
      {3, {"T", qctTime, 3, 0, "", ""}, 117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column.Name + " at level " + std::to_string(c.Level));
    TQvlBaseTable t(Services.get());
    t.SetLevel(c.Level);
    Services->ClearLastError();
    const int16_t r = t.AddColumn(c.Column.Name, c.Column.Type, c.Column.Size, c.Column.Options,
                                  c.Column.Specification, c.Column.Formula);
    EXPECT_EQ(r, c.Error ? -9999 : 0);
    EXPECT_EQ(Services->LastErrorCode(), c.Error) << Services->LastErrorMsg();
  }
  TQvlBaseTable t(Services.get());
  ASSERT_EQ(t.AddColumn("Name", qctString, 10, 0, "", ""), 0);
  EXPECT_EQ(t.AddColumn("NAME", qctLongInt, 0, 0, "", ""), -9999);
  EXPECT_EQ(Services->LastErrorCode(), 71);
  ASSERT_EQ(t.AddColumn("Big", qctString, 32000, 0, "", ""), 0);
  EXPECT_EQ(t.AddColumn("More", qctString, 800, 0, "", ""), -9999);
  EXPECT_EQ(Services->LastErrorCode(), 59);
  TQvlBaseTable wide(Services.get());
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(wide.AddColumn("c" + std::to_string(i), qctByte, 0, 0, "", ""), 0);
  EXPECT_EQ(wide.AddColumn("one more", qctByte, 0, 0, "", ""), -9999);
  EXPECT_EQ(Services->LastErrorCode(), 59);
  wide.SetCollationName("Quorvel");
  EXPECT_EQ(wide.GetCollationName(), "Quorvel");
}

// ---- locks ----------------------------------------------------------------------------------

class Locks : public BaseTableTest {
protected:
  void SetUp() override {
    BaseTableTest::SetUp();
    auto fs = std::make_unique<TFaultFileSystem>(Inner);
    Faults = fs.get();
    Services->SetDataFileSystem(std::move(fs));
    Inner.SetBaseDirectory(Dir.Path());
    Create("orders", 6, OrderColumns(6))->Close();
    T = OpenTable("orders", 6);
    T->TickCount = [this] { return Now; };
  }
  bool OnDisk(int32_t records) {
    // The record count in the heap header at byte 7, as the file holds it.
    std::ifstream f(Path("orders.qvlt"), std::ios::binary);
    char b[11] = {};
    f.read(b, 11);
    return LoadLE<int32_t>(reinterpret_cast<uint8_t*>(b) + 7) == records;
  }

  ThvOSFileSystem Inner;
  TFaultFileSystem* Faults = nullptr;
  std::unique_ptr<TQvlBaseTable> T;
  uint32_t Now = 1000;
};

TEST_F(Locks, WritesReachTheFilesTenMillisecondsAfterTheLastLock) {
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  Now += 2;
  ASSERT_EQ(T->AppendRecord(Record(*T, "b", 2).data(), {}), 2);
  EXPECT_EQ(T->UnlockAction(), tltWrite);
  EXPECT_TRUE(OnDisk(0));
  T->CheckUnlock(Now + 9);
  EXPECT_EQ(T->UnlockAction(), tltWrite);
  EXPECT_TRUE(OnDisk(0));
  T->CheckUnlock(Now + 10);
  EXPECT_EQ(T->UnlockAction(), tltNone);
  EXPECT_TRUE(OnDisk(2));
  EXPECT_FALSE(std::filesystem::exists(Path("orders.qvlt-flush")));
  // A wrapped tick count counts as due.
  ASSERT_EQ(T->AppendRecord(Record(*T, "c", 3).data(), {}), 3);
  Now = 0xFFFFFFF0u;
  T->EndRead(); // nothing counted: only the time
  T->CheckUnlock(5);
  EXPECT_EQ(T->UnlockAction(), tltNone);
}

// The unlock thread gives a write lock up only between the session's operations: its
// flush would move the index paths and block buffers a read in progress is using. The
// read's end lets it through.
TEST_F(Locks, TheDeferredUnlockWaitsForAReadInProgress) {
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  ASSERT_EQ(T->BeginRead(true), 0);
  T->CheckUnlock(Now + 10);
  EXPECT_EQ(T->UnlockAction(), tltWrite);
  EXPECT_TRUE(OnDisk(0));
  T->EndRead();
  T->CheckUnlock(Now + 10);
  EXPECT_EQ(T->UnlockAction(), tltNone);
  EXPECT_TRUE(OnDisk(1));
}

// The same with a real second thread that runs the deferred unlock without pause, as a
// loaded machine lets the unlock thread in at any moment: a read that walks an index the
// writes before it grew sees every key, round after round.
TEST_F(BaseTableTest, IndexWalksUnderAReadLockSeeEveryKeyWhileTheUnlockThreadRuns) {
  auto t = Create("orders", 6, OrderColumns(6, false));
  ASSERT_GE(t->CreateIndex("byname", "NAME", true, 0, nullptr), 0);
  const TQvlIndexNo byname = TQvlIndexNo(t->GetIndexNo("byname"));
  std::atomic<bool> stop{false};
  std::thread unlocker([&] {
    while (!stop.load()) {
      t->CheckUnlock(OsTickCount() + 1000000);
      std::this_thread::yield();
    }
  });
  const int rounds = LongTestsWanted() ? 400 : 60;
  auto key = std::make_unique<TQvlLongIndexInfo>();
  int32_t total = 0, wrongWalks = 0;
  for (int round = 0; round < rounds && wrongWalks == 0; ++round) {
    // Enough keys to add index pages in every round: each flush then changes the page
    // count of the index file.
    for (int i = 0; i < 150; ++i, ++total) {
      char name[16];
      std::snprintf(name, sizeof name, "k%07d", (total * 7919) % 1000003);
      ASSERT_GT(t->AppendRecord(Record(*t, name, total).data(), {}), 0) << Services->LastErrorMsg();
    }
    ASSERT_EQ(t->BeginRead(true), 0);
    int32_t seen = 0;
    for (int16_t r = t->FindFirstIndexInfo(byname, *key); r == 0;
         r = t->FindNextIndexInfo(byname, *key))
      ++seen;
    t->EndRead();
    if (seen != total) ++wrongWalks;
    EXPECT_EQ(seen, total) << "round " << round;
  }
  stop = true;
  unlocker.join();
  t->CheckUnlock(OsTickCount() + 1000000);
  EXPECT_EQ(t->UnlockAction(), tltNone);
  ASSERT_EQ(t->Close(), 0);
}

TEST_F(Locks, AReaderCannotBecomeAWriter) {
  ASSERT_EQ(T->BeginRead(true), 0);
  EXPECT_EQ(T->BeginWrite(true), -104);
  EXPECT_EQ(T->BeginUpgrade(true), -104);
  EXPECT_EQ(Services->LastErrorCode(), 104);
  T->EndRead();
  ASSERT_EQ(T->BeginUpgrade(true), 0);
  ASSERT_EQ(T->BeginWrite(true), 0);
  EXPECT_EQ(T->CountWriteLocks(), 1);
  T->EndWrite();
  T->EndUpgrade();
  EXPECT_EQ(T->CountWriteLocks(), 0);
  // The exclusive lock stops the deferred unlock until it ends (with a flush).
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  ASSERT_EQ(T->BeginExclusive(), 0);
  EXPECT_FALSE(T->UnlockActive());
  EXPECT_TRUE(OnDisk(1));
  T->EndExclusive();
  EXPECT_TRUE(T->UnlockActive());
}

TEST_F(Locks, AFailedFlushIsReportedByTheNextWrite) {
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  Faults->FailFrom(Faults->Changes());
  T->CheckUnlock(Now + 10);
  EXPECT_EQ(T->UnlockAction(), tltWrite); // kept: the pages are not written
  Faults->Heal();
  EXPECT_EQ(T->BeginWrite(true), -3);
  EXPECT_EQ(Services->LastErrorCode(), 3);
  EXPECT_EQ(T->AppendRecord(Record(*T, "b", 2).data(), {}), 2) << Services->LastErrorMsg();
  T->CheckUnlock(Now + 10);
  EXPECT_EQ(T->UnlockAction(), tltNone);
  EXPECT_TRUE(OnDisk(2));
  ASSERT_EQ(T->Close(), 0);
  auto again = OpenTable("orders", 6);
  EXPECT_EQ(again->RecordCount(), 2);
  auto report = Create("report", 6, ReportColumns());
  EXPECT_EQ(again->Check(report.get(), nullptr), 0);
  EXPECT_TRUE(Findings(*report).empty());
}

// While the disk stays full no later write is answered ok: each first write retries the
// flush and is refused with 3. The record answered before stays in memory and is written
// once the disk heals, with the next one.
TEST_F(Locks, WhileTheFlushFailsEveryWriteIsRefusedAndNothingAnsweredIsLost) {
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  Faults->FailFrom(Faults->Changes());
  T->CheckUnlock(Now + 10);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(T->AppendRecord(Record(*T, "b", 2).data(), {}), -3);
    EXPECT_EQ(Services->LastErrorCode(), 3);
    T->CheckUnlock(Now + 10); // the unlock thread's retry fails as well
    EXPECT_EQ(T->UnlockAction(), tltWrite);
  }
  Faults->Heal();
  EXPECT_EQ(T->AppendRecord(Record(*T, "b", 2).data(), {}), 2) << Services->LastErrorMsg();
  T->CheckUnlock(Now + 10);
  EXPECT_TRUE(OnDisk(2));
  ASSERT_EQ(T->Close(), 0);
  EXPECT_EQ(OpenTable("orders", 6)->RecordCount(), 2);
}

// A close that cannot write the changes drops them and says so, naming the table.
TEST_F(Locks, ACloseThatCannotWriteSaysTheChangesWereLost) {
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  Faults->FailFrom(Faults->Changes());
  EXPECT_EQ(T->Close(), -3);
  EXPECT_EQ(Services->LastErrorCode(), 3);
  const std::string message = Services->LastErrorMsg();
  EXPECT_EQ(message.rfind("Error while writing to file \"", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with("\": the changes to table \"orders\" were lost")) << message;
  Faults->Heal();
  EXPECT_EQ(OpenTable("orders", 6)->RecordCount(), 0);
}

// A flush cut short at any of its writes (the flush mark, a journal, an index or the data
// file) leaves nothing behind that fails the next one: once the disk heals, the deferred
// unlock writes every file and the close answers 0.
TEST_F(Locks, AFlushCutShortAnywhereWritesWholeOnceTheDiskHeals) {
  ASSERT_GE(T->CreateIndex("byname", "NAME", true, 0, nullptr), 0);
  ASSERT_EQ(T->AppendRecord(Record(*T, "a", 1).data(), {}), 1);
  const int64_t start = Faults->Changes();
  T->CheckUnlock(Now + 10);
  const int64_t writes = Faults->Changes() - start;
  ASSERT_GT(writes, 4);
  for (int32_t k = 0; k < writes; ++k) {
    SCOPED_TRACE("failing from write " + std::to_string(k));
    const int32_t n = k + 2;
    ASSERT_EQ(T->AppendRecord(Record(*T, "r" + std::to_string(n), n).data(), {}), n)
        << Services->LastErrorMsg();
    Faults->FailFrom(Faults->Changes() + k);
    T->CheckUnlock(Now + 10);
    Faults->Heal();
    T->CheckUnlock(Now + 10);
    EXPECT_EQ(T->UnlockAction(), tltNone) << Services->LastErrorMsg();
    EXPECT_TRUE(OnDisk(n));
  }
  ASSERT_EQ(T->Close(), 0) << Services->LastErrorMsg();
  auto again = OpenTable("orders", 6);
  EXPECT_EQ(again->RecordCount(), writes + 1);
  auto report = Create("report", 6, ReportColumns());
  EXPECT_EQ(again->Check(report.get(), nullptr), 0);
  EXPECT_TRUE(Findings(*report).empty());
}

} // namespace

namespace {

// A table of 37 orders with an index over N: the record count at byte 7 of the data file
// (a level-6 heap header) and the item count in the index file's first page.
class RecordCounts : public BaseTableTest {
protected:
  void MakeOrders() {
    auto t = Create("orders", 6, OrderColumns(6));
    ASSERT_GE(t->CreateIndex("byn", "N", false, 0, nullptr), 0) << Services->LastErrorMsg();
    for (int i = 1; i <= 37; ++i)
      ASSERT_EQ(t->AppendRecord(Record(*t, "n" + std::to_string(i), i).data(), {}), i);
    ASSERT_EQ(t->Close(), 0);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  static void Put32(std::string& bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
  }
  // Opens the orders; the error text of a refused open, else "".
  std::string OpenError() {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetFileName("orders.qvlt");
    t->SetRights(15);
    testexpr::Relation() = t.get();
    int16_t r = t->Open(false);
    if (r == 0) r = t->Setup(false);
    if (r == 0) {
      EXPECT_EQ(t->Close(), 0);
      return "";
    }
    const std::string error = IntText(-r) + " " + Services->LastErrorMsg();
    t->Close();
    return error;
  }
};

// A count raised within the file's last page would read records never written (zeros, or
// records deleted before); a count lowered would hide records the index still names. Both
// are the data file's: every index holds 37 keys. An index whose stored count is wrong
// while its keys agree with the records is the index's.
TEST_F(RecordCounts, ACountTheIndexesDoNotHoldNamesTheFileThatIsWrong) {
  MakeOrders();
  const std::string data = Read("orders.qvlt"), index = Read("orders!byn.qvli");
  ASSERT_EQ(LoadLE<int32_t>(reinterpret_cast<const uint8_t*>(data.data()) + 7), 37);
  // The index's item count: the one place in its first page holding 37.
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 <= 4096 && i + 4 <= index.size(); ++i)
    if (LoadLE<int32_t>(reinterpret_cast<const uint8_t*>(index.data()) + i) == 37) at.push_back(i);
  ASSERT_EQ(at.size(), 1u);
  ASSERT_EQ(OpenError(), "");
  const std::string header =
      "134 Table is of an unknown version (level > 6) or table file header is corrupt (table "
      "\"orders\", file \"orders.qvlt\")";
  for (const int32_t count : {39, 38, 36, 1, 0}) {
    SCOPED_TRACE(count);
    std::string damaged = data;
    Put32(damaged, 7, count);
    Write("orders.qvlt", damaged);
    EXPECT_EQ(OpenError(), header + ": it counts " + std::to_string(count) +
                               " records, its indexes hold 37 keys");
  }
  Write("orders.qvlt", data);
  for (const int32_t count : {38, 36, 0}) {
    SCOPED_TRACE(count);
    std::string damaged = index;
    Put32(damaged, at[0], count);
    Write("orders!byn.qvli", damaged);
    EXPECT_EQ(OpenError(), "95 Index \"byn\" is corrupt and must be deleted (table \"orders\", "
                           "file \"orders!byn.qvli\"): it holds 37 keys for 37 records");
  }
  Write("orders!byn.qvli", index);
  EXPECT_EQ(OpenError(), "");
}

// The check never refuses sound files: appends, replaces and deletes at random (records
// moved into the gaps, keys changed), the table closed and opened between rounds, by two
// table objects of one session in turn.
TEST_F(RecordCounts, SoundFilesAlwaysOpenAfterRandomChanges) {
  MakeOrders();
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    auto t = OpenTable("orders", 6);
    ASSERT_TRUE(t->Active());
    for (int change = 0; change < 20; ++change) {
      const int32_t count = t->RecordCount();
      const int what = int(random() % 3);
      if (what == 0 || count < 5) {
        ASSERT_GE(
            t->AppendRecord(
                Record(*t, "a" + std::to_string(random() % 1000), int32_t(random() % 500)).data(),
                {}),
            1)
            << Services->LastErrorMsg();
      } else {
        const int32_t recNo = int32_t(random() % uint32_t(count)) + 1;
        std::vector<uint8_t> orig(size_t(t->RecordSize()));
        ASSERT_EQ(t->ReadRecord(recNo, orig.data()), 0);
        if (what == 1) {
          ASSERT_EQ(t->DeleteRecord(orig.data(), recNo), 0) << Services->LastErrorMsg();
        } else {
          auto rec = orig;
          const AnsiString n = IntText(int32_t(random() % 500));
          ASSERT_EQ(t->SetAsStringA(rec.data(), 4, &n, false), 0);
          ASSERT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, recNo), 0)
              << Services->LastErrorMsg();
        }
      }
    }
    ASSERT_EQ(t->Close(), 0);
    ASSERT_EQ(OpenError(), "");
  }
}

} // namespace
