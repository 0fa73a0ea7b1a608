/*
 * Drives transactions, group locking, table checks and backups through a catalog that holds two
 * open tables, orders with 3 records and parts with 2. The fixture keeps their slot numbers, and
 * the tests pass these to the catalog, append through the default accessors and then judge the
 * outcome by record counts, lock counts and return codes. Negative codes mean refusal, so several
 * checks accept any value from 0 up. The backup tests build on the same fixture but read the
 * copies with a second catalog on its own services, so the copied files have to stand on their
 * own.
 */
#include "AccessorTestSupport.h"

#include "QvlCatalog.h"
#include "QvlColumnDefs.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A table whose write lock is refused, as one another session holds would be.
class TRefusingTable : public TQvlBaseTable {
public:
  using TQvlBaseTable::TQvlBaseTable;
  // Refuses before the base call, so this table takes no lock itself and a group call has just the
  // other members' locks to give back.
  int16_t BeginWrite(bool wait) override {
    if (Refuse) return -104;
    return TQvlBaseTable::BeginWrite(wait);
  }
  int16_t BeginRead(bool wait) override {
    if (Refuse) return -104;
    return TQvlBaseTable::BeginRead(wait);
  }
  // Starts false so that the table can be opened and set up normally; the test switches it on once
  // the catalog holds the table.
  bool Refuse = false;
};

class CatalogTransactionTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    MakeTable("orders", 3);
    MakeTable("parts", 2);
    Catalog->Open();
    Orders = Open("orders");
    Parts = Open("parts");
    ASSERT_GT(Orders, 0);
    ASSERT_GT(Parts, 0);
  }
  void TearDown() override {
    Catalog->Close();
    CatalogTest::TearDown();
  }
  // A failed ASSERT leaves this helper but not the calling test, which runs on and then usually
  // fails at its record counts too.
  void Append(TQvlRltnIdx r, int32_t n) {
    TQvlAccessor* a = Catalog->GetAccessor(r);
    ASSERT_EQ(a->Append(), 0);
    ASSERT_GE(a->SetAsStringA(2, OrderName(n), false), 0);
    ASSERT_GE(a->SetAsStringA(4, std::to_string(n), false), 0);
    ASSERT_EQ(a->Post(), 0) << Services->LastErrorMsg();
  }
  int32_t Count(TQvlRltnIdx r) { return Catalog->GetRelation(r)->GetRecordCount(); }
  // Copies zeros as they stand, so a group can have a gap: {Orders, 0, Parts} puts Parts at
  // Items[2]. The list must not be longer than Items.
  static TQvlRltnIdxVector Vector(std::initializer_list<TQvlRltnIdx> items) {
    TQvlRltnIdxVector v;
    int i = 0;
    for (TQvlRltnIdx item : items)
      v.Items[i++] = item;
    return v;
  }

  TQvlRltnIdx Orders = 0, Parts = 0;
};

TEST_F(CatalogTransactionTest, RollbackRestoresBothTablesAndCommitSurvivesReopen) {
  EXPECT_EQ(Catalog->EndTransaction(true), 0); // none running
  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  // The refused second begin leaves the first transaction running: the appends below still belong
  // to it and are rolled back, orders from 4 to 3 and parts from 4 to 2.
  EXPECT_EQ(Catalog->BeginTransaction(), -183);
  Append(Orders, 10);
  Append(Parts, 11);
  Append(Parts, 12);
  EXPECT_EQ(Count(Orders), 4);
  EXPECT_EQ(Count(Parts), 4);
  ASSERT_EQ(Catalog->EndTransaction(false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Services->IsolationLevel(), tilNone);
  EXPECT_EQ(Count(Orders), 3);
  EXPECT_EQ(Count(Parts), 2);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountWriteLocks(), 0);
  EXPECT_EQ(Catalog->GetRelation(Parts)->CountWriteLocks(), 0);

  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  Append(Orders, 20);
  Append(Parts, 21);
  ASSERT_EQ(Catalog->EndTransaction(true), 0) << Services->LastErrorMsg();
  Catalog->Close();
  Catalog->Open();
  // Slots are given out anew after a reopen, so the numbers are fetched again. Counts of 3 + 1 and
  // 2 + 1 also show that nothing of the rolled back appends reached the files.
  Orders = Open("orders");
  Parts = Open("parts");
  EXPECT_EQ(Count(Orders), 4);
  EXPECT_EQ(Count(Parts), 3);
}

TEST_F(CatalogTransactionTest, AnEndWithLocksStillHeldChangesNothing) {
  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  Append(Orders, 10);
  TQvlRelation* orders = Catalog->GetRelation(Orders);
  // This read lock is what makes the end fail with -170. The transaction stays open with its
  // record in place, and the same call succeeds once EndRead has given the lock back.
  ASSERT_GE(orders->WaitRead(), 0);
  EXPECT_EQ(Catalog->EndTransaction(false), -170);
  EXPECT_EQ(Services->IsolationLevel(), tilReadCommited);
  EXPECT_EQ(Count(Orders), 4);
  orders->EndRead();
  ASSERT_EQ(Catalog->EndTransaction(false), 0);
  EXPECT_EQ(Count(Orders), 3);
}

// Lock groups are all or none: a refused member gives back what the same call took.
TEST_F(CatalogTransactionTest, LockGroupsAreAllOrNone) {
  MakeTable("stock", 1);
  auto refusing = std::make_unique<TRefusingTable>(Services.get());
  // AddRelation takes over the ownership, so this plain pointer is kept to reach Refuse
  // afterwards; it is valid as long as the catalog holds the relation.
  TRefusingTable* stockTable = refusing.get();
  stockTable->SetFileName("stock.qvlt");
  stockTable->SetRights(15);
  ASSERT_EQ(stockTable->Open(false), 0) << Services->LastErrorMsg();
  ASSERT_EQ(stockTable->Setup(false), 0);
  const TQvlRltnIdx stock = Catalog->AddRelation(std::move(refusing));
  ASSERT_GT(stock, 0);
  stockTable->Refuse = true;
  EXPECT_LT(Catalog->AcquireWriteLocks(Vector({Orders, 0, Parts, stock})), 0);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountWriteLocks(), 0);
  EXPECT_EQ(Catalog->GetRelation(Parts)->CountWriteLocks(), 0);
  TQvlRltnIdxSet all{};
  for (TQvlRltnIdx r : {Orders, Parts, stock})
    IncludeRltnIdx(all, r);
  EXPECT_LT(Catalog->WaitWriteFiles(all), 0);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountWriteLocks(), 0);
  EXPECT_EQ(Catalog->GetRelation(Parts)->CountWriteLocks(), 0);
  EXPECT_LT(Catalog->AcquireReadLocks(Vector({Orders, Parts, stock})), 0);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountReadLocks(), 0);
  stockTable->Refuse = false;
  // Without a refusal the group is taken whole and given back whole.
  EXPECT_GE(Catalog->AcquireWriteLocks(Vector({Orders, 0, Parts})), 0);
  // Parts stands behind the 0 entry, so its count of 1 shows that a 0 is skipped and does not end
  // the list.
  EXPECT_EQ(Catalog->GetRelation(Parts)->CountWriteLocks(), 1);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountWriteLocks(), 1);
  EXPECT_EQ(Catalog->ReleaseWriteLocks(Vector({Orders, 0, Parts})), 0);
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountWriteLocks(), 0);
  EXPECT_EQ(Catalog->GetRelation(Parts)->CountWriteLocks(), 0);
  TQvlRltnIdxSet set{};
  IncludeRltnIdx(set, Orders);
  IncludeRltnIdx(set, stock);
  EXPECT_GE(Catalog->WaitReadFiles(set), 0);
  EXPECT_EQ(Catalog->GetRelation(stock)->CountReadLocks(), 1);
  EXPECT_EQ(Catalog->EndReadFiles(set), 0);
  EXPECT_EQ(Catalog->GetRelation(stock)->CountReadLocks(), 0);
}

TEST_F(CatalogTransactionTest, CheckWritesRowsForEveryOpenTableIntoOneResultTable) {
  Services->SetPrivateDir(Path("private") + "/");
  EXPECT_EQ(Catalog->CheckTable(200, nullptr), 0); // no such slot
  // Slot 0 asks for all open tables. The return value is the slot of the result table, so success
  // is positive here, not 0.
  const TQvlRltnIdx results = Catalog->CheckTable(0, nullptr);
  ASSERT_GT(results, 0) << Services->LastErrorMsg();
  TQvlRelation* report = Catalog->GetRelation(results);
  EXPECT_TRUE(report->IsSameTableName(report->StdName()));
  EXPECT_EQ(report->ColumnCount(), 5);
  EXPECT_EQ(report->GetFieldName(1), "TableName");
  EXPECT_EQ(Catalog->CompressDatabase(), 0);
}

TEST_F(CatalogTransactionTest, CheckReportsAnIndexThatLostItsKeys) {
  Services->SetPrivateDir(Path("private") + "/");
  auto* orders = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(Orders));
  ASSERT_GE(orders->CreateUserIndex("byname", "NAME", true, 1000, nullptr), 0);
  // The table must be closed before its index file is altered, so that the reopen below reads the
  // damaged bytes from disk.
  ASSERT_EQ(Catalog->TryCloseRelation(Orders, true, true), 0);
  {
    // The injected fault: the index file's pages after its header zeroed.
    std::fstream file(Path("orders!byname.qvli"), std::ios::in | std::ios::out | std::ios::binary);
    // The size is taken from the end position, then everything from byte 512 on is overwritten: a
    // file of 2048 bytes gets 1536 zeros and keeps its length. The stream closes with the block,
    // which flushes it before the table is opened again.
    file.seekp(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(file.tellp());
    ASSERT_GT(size, 1024);
    file.seekp(512);
    const std::string zeros(size_t(size - 512), '\0');
    file.write(zeros.data(), std::streamsize(zeros.size()));
  }
  Orders = Open("orders");
  ASSERT_GT(Orders, 0) << Services->LastErrorMsg();
  const TQvlRltnIdx results = Catalog->CheckTable(Orders, nullptr);
  ASSERT_GT(results, 0) << Services->LastErrorMsg();
  // Every column of every row reads back: the object type by its name.
  TQvlAccessor* a = Catalog->GetAccessor(results);
  std::vector<std::string> findings;
  for (int16_t s = a->First(); s == 0; s = a->Next()) {
    AnsiString table, type, object, severity, description;
    ASSERT_GE(a->GetAsString(1, table), 0) << Services->LastErrorMsg();
    ASSERT_GE(a->GetAsString(2, type), 0) << Services->LastErrorMsg();
    ASSERT_GE(a->GetAsString(3, object), 0) << Services->LastErrorMsg();
    ASSERT_GE(a->GetAsString(4, severity), 0) << Services->LastErrorMsg();
    ASSERT_GE(a->GetAsString(5, description), 0) << Services->LastErrorMsg();
    // Joining the five columns lets one search compare a whole row.
    findings.push_back(table + "|" + type + "|" + object + "|" + severity + "|" + description);
  }
  // Its first page still counts the keys its zeroed tree no longer holds: the file does
  // not open and is reported corrupt.
  EXPECT_NE(std::find(findings.begin(), findings.end(), "orders|Index|byname|2|Index ist corrupt"),
            findings.end())
      << ::testing::PrintToString(findings);
}

} // namespace

namespace {

class BackupTest : public CatalogTransactionTest {
protected:
  // N of every record of a table in another directory, read by a catalog of its own.
  std::vector<int32_t> NumbersIn(const std::string& directory, const std::string& table) {
    TQvlServices services(2);
    services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(directory));
    services.StationId = 8;
    testexpr::RegisterFactories(services);
    TQvlCatalog catalog(&services);
    catalog.StartUnlockThread = false;
    catalog.Open();
    std::vector<int32_t> seen;
    const TQvlRltnIdx r = catalog.OpenTable(table, "", 15, true, false, false);
    EXPECT_GT(r, 0) << services.LastErrorMsg();
    // A table that did not open gives an empty list instead of ending the test here, so the
    // catalog is still closed and the caller's comparison fails.
    if (r > 0)
      for (int16_t s = catalog.GetAccessor(r)->First(); s == 0; s = catalog.GetAccessor(r)->Next())
        seen.push_back(N(*catalog.GetAccessor(r)));
    catalog.Close();
    return seen;
  }
  std::vector<int32_t> NumbersHere(TQvlRltnIdx r) {
    std::vector<int32_t> seen;
    for (int16_t s = Catalog->GetAccessor(r)->First(); s == 0; s = Catalog->GetAccessor(r)->Next())
      seen.push_back(N(*Catalog->GetAccessor(r)));
    return seen;
  }
};

TEST_F(BackupTest, IntoAContainerAndBackGivesTheSameTables) {
  Append(Orders, 40);
  Services->SetPrivateDir(Path("private") + "/");
  // Never made into a file; it just supplies the column definitions for the temporary table.
  TQvlBaseTable layout(Services.get());
  layout.SetLevel(6);
  ASSERT_EQ(layout.AddColumn("X", qctLongInt, 0, 0, "", ""), 0);
  ASSERT_GT(Catalog->CreateAndOpenTempTable("scratch", layout.ColumnDefs()), 0);
  // Clock + 1000 is far past the 10 ms after which a deferred unlock falls due, so no real waiting
  // is needed.
  Catalog->UnlockSweep(Clock + 1000); // the deferred unlock writes the appended record
  const std::string container = Path("backup");
  ASSERT_NO_THROW(Catalog->BackupDatabase(dbtSingleFile, container));
  EXPECT_TRUE(fs::exists(container + ".qvld"));
  // An existing target is never written.
  EXPECT_THROW(
      {
        try {
          // The first call added ".qvld" to the name; this one passes it complete and must hit the
          // same file. Were the ending added twice, the target would be new and nothing would be
          // thrown.
          Catalog->BackupDatabase(dbtSingleFile, container + ".qvld");
        } catch (const EQvlEngine& e) {
          // The code is checked here and the exception thrown on, because EXPECT_THROW sees just
          // the type.
          EXPECT_EQ(e.Code(), 72);
          throw;
        }
      },
      EQvlEngine);
  const std::string restored = Path("restored");
  ASSERT_NO_THROW(RestoreContainer(container + ".qvld", restored));
  EXPECT_THROW(RestoreContainer(container + ".qvld", restored), EQvlEngine);
  EXPECT_EQ(NumbersIn(restored, "orders"), NumbersHere(Orders));
  EXPECT_EQ(NumbersIn(restored, "parts"), NumbersHere(Parts));
  // Temporary tables are not part of a backup.
  for (const auto& e : fs::directory_iterator(restored))
    EXPECT_EQ(e.path().filename().string().find("scratch"), std::string::npos);
}

TEST_F(BackupTest, IntoADirectoryRefusesAnExistingOneOrALink) {
  const std::string target = Path("copy");
  ASSERT_NO_THROW(Catalog->BackupDatabase(dbtDbDirectory, target));
  EXPECT_EQ(NumbersIn(target, "parts"), NumbersHere(Parts));
  EXPECT_THROW(Catalog->BackupDatabase(dbtDbDirectory, target), EQvlEngine);
  // The link points to nothing, so a test for existence that follows links would take the name as
  // free. The backup must refuse it and must not create the directory behind it.
  fs::create_symlink(Path("elsewhere"), Path("link"));
  EXPECT_THROW(Catalog->BackupDatabase(dbtDbDirectory, Path("link")), EQvlEngine);
  EXPECT_FALSE(fs::exists(Path("elsewhere")));
  // The locks of the backup are given back.
  EXPECT_EQ(Catalog->GetRelation(Orders)->CountReadLocks(), 0);
}

} // namespace
