// Statements over a full disk and killed part-way: memo values are never lost while a
// statement or the close reports success, a failed commit leaves the process seeing what
// the files hold, and index creation and removal leave a usable table whenever they stop.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "SqlTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

std::string MemoText(int k) {
  std::string text = "memo of row " + std::to_string(k) + ":";
  while (text.size() < 1500)
    text += " " + std::to_string(k * 7919 + int(text.size()));
  return text;
}

class StorageFaultTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable("M", {{"K", qctLongInt, 0, 0, "", ""}, {"T", qctMemo, 0, qcoNullable, "", ""}}, {},
              {{"BYK", "{K}"}});
    SavePristine();
  }
  void Restore() { RestorePristine(); }
  // Swaps in a data file system that fails or kills at chosen changes.
  TFaultFileSystem* UseFaultyFileSystem() {
    auto owned = std::make_unique<TFaultFileSystem>(Inner);
    TFaultFileSystem* faulty = owned.get();
    Services->SetDataFileSystem(std::move(owned));
    return faulty;
  }
  void UseHealthyFileSystem() {
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  }

  // Rows (K, memo text) of table M as the files hold them, with the check's error findings
  // and leftover warnings; every index must equal the records.
  struct TOpened {
    std::map<int, std::string> Rows;
    std::vector<std::string> Errors;
    std::vector<std::string> Warnings;
  };
  TOpened OpenAndCheck() {
    TOpened out;
    auto t = OpenTable("M", 6);
    if (!t->GetActive()) return out;
    auto report = Create("report", 6, ReportColumns());
    EXPECT_EQ(t->Check(report.get(), nullptr), 0);
    std::vector<uint8_t> rec(size_t(report->RecordSize()));
    for (int32_t n = report->GetFirstRecordNo(); n >= 1; n = report->GetNextRecordNo(n)) {
      report->ReadRecord(n, rec.data());
      const std::string finding =
          FieldText(*report, rec.data(), 3) + ": " + FieldText(*report, rec.data(), 5);
      (FieldText(*report, rec.data(), 4) == "2" ? out.Errors : out.Warnings).push_back(finding);
    }
    for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
      ExpectIndexMatchesRecords(*t, i);
    std::vector<uint8_t> row(size_t(t->RecordSize()));
    for (int32_t n = t->GetFirstRecordNo(); n >= 1; n = t->GetNextRecordNo(n)) {
      EXPECT_EQ(t->ReadRecord(n, row.data()), 0);
      AnsiString memo;
      EXPECT_EQ(t->ReadMemoStringOf(row.data(), 2, memo, -1, false), 0) << Services->LastErrorMsg();
      out.Rows[std::stoi(FieldText(*t, row.data(), 1))] = AnsiToUtf8(memo);
    }
    EXPECT_EQ(t->Close(), 0);
    report->Close();
    report.reset();
    fs::remove(Path("report.qvlt"));
    return out;
  }

  // Inserts rows 1..count with memo texts, the deferred unlock writing every tenth row;
  // answers the rows that were answered ok.
  std::set<int> InsertRows(int count) {
    std::set<int> ok;
    for (int k = 1; k <= count; ++k) {
      if (Exec("INSERT INTO M (K, T) VALUES (" + std::to_string(k) + ", '" + MemoText(k) + "')") ==
          "1")
        ok.insert(k);
      if (k % 10 == 0) Catalog->UnlockSweep(1000000);
      Statements.clear();
    }
    return ok;
  }

  ThvOSFileSystem Inner{Dir.Path()};
};

// The disk fills at changes spread over 120 memo inserts and the close. Whatever was
// reported, the reopened table never names a memo block that was not written: every row
// holds its own text and the check finds nothing wrong. A close that answered 0 after
// statements that all answered ok kept every row.
TEST_F(StorageFaultTest, AFullDiskNeverLeavesRowsNamingUnwrittenMemoBlocks) {
  constexpr int Count = 120;
  TFaultFileSystem* faulty = UseFaultyFileSystem();
  OpenCatalog();
  const int64_t start = faulty->Changes();
  ASSERT_EQ(InsertRows(Count).size(), size_t(Count));
  ASSERT_EQ(Catalog->Close(), 0);
  const int64_t total = faulty->Changes() - start;
  ASSERT_GT(total, 20);
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 25);
  int reportedAtClose = 0;
  for (int64_t n = 0; n < total; n += stride) {
    SCOPED_TRACE("disk full from change " + std::to_string(n));
    Restore();
    faulty = UseFaultyFileSystem();
    OpenCatalog();
    faulty->FailFrom(faulty->Changes() + n);
    const std::set<int> ok = InsertRows(Count);
    const int16_t closed = Catalog->Close();
    if (closed < 0) {
      ++reportedAtClose;
      EXPECT_EQ(Services->LastErrorCode(), 3) << Services->LastErrorMsg();
    }
    UseHealthyFileSystem();
    const TOpened found = OpenAndCheck();
    EXPECT_TRUE(found.Errors.empty()) << found.Errors.front();
    for (const auto& [k, text] : found.Rows)
      EXPECT_EQ(text, MemoText(k)) << "row " << k;
    if (closed == 0 && ok.size() == size_t(Count)) {
      EXPECT_EQ(found.Rows.size(), size_t(Count));
    }
  }
  EXPECT_GT(reportedAtClose, 0);
}

// A commit that meets a full disk fails with the write error and leaves the transaction's
// rows neither in the files nor in what the process reads.
TEST_F(StorageFaultTest, ACommitOnAFullDiskLeavesTheProcessSeeingTheFiles) {
  ASSERT_EQ(InsertRows(5).size(), 5u);
  ASSERT_EQ(Catalog->Close(), 0);
  TFaultFileSystem* faulty = UseFaultyFileSystem();
  OpenCatalog();
  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  for (int k = 6; k <= 40; ++k)
    ASSERT_EQ(
        Exec("INSERT INTO M (K, T) VALUES (" + std::to_string(k) + ", '" + MemoText(k) + "')"),
        "1");
  faulty->FailFrom(faulty->Changes() + 3);
  EXPECT_LT(Catalog->EndTransaction(true), 0);
  EXPECT_EQ(Services->LastErrorCode(), 3) << Services->LastErrorMsg();
  faulty->Heal();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM M"), std::vector<std::string>{"5"});
  EXPECT_EQ(Query("SELECT K FROM M WHERE K > 5"), std::vector<std::string>{});
  EXPECT_EQ(Catalog->Close(), 0) << Services->LastErrorMsg();
  UseHealthyFileSystem();
  const TOpened found = OpenAndCheck();
  EXPECT_TRUE(found.Errors.empty()) << found.Errors.front();
  EXPECT_EQ(found.Rows.size(), 5u);
}

// Killed at any change of a DROP INDEX, the table stays writable: the index is listed and
// whole, or gone; a file it leaves unlisted is reported and replaced by a new index.
TEST_F(StorageFaultTest, AKillDuringDropIndexLeavesAWritableTable) {
  ASSERT_EQ(InsertRows(30).size(), 30u);
  ASSERT_EQ(Exec("CREATE INDEX BYT ON M (K DESC)"), "0");
  ASSERT_EQ(Catalog->Close(), 0);
  SavePristine();
  TFaultFileSystem* faulty = UseFaultyFileSystem();
  OpenCatalog();
  int64_t start = faulty->Changes();
  ASSERT_EQ(Exec("DROP INDEX M.BYT"), "0");
  const int64_t total = faulty->Changes() - start;
  ASSERT_EQ(Catalog->Close(), 0);
  ASSERT_GT(total, 0);
  for (int64_t at = 0; at <= total; ++at) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    Restore();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem* f = UseFaultyFileSystem();
      OpenCatalog();
      Query("SELECT K FROM M WHERE K = 1"); // the table is open before the count starts
      f->KillAt(f->Changes() + at);
      Exec("DROP INDEX M.BYT");
      Catalog->Close();
      return 0;
    });
    EXPECT_TRUE(out.Killed || out.ExitCode == 0);
    UseHealthyFileSystem();
    EXPECT_EQ(Exec("INSERT INTO M (K, T) VALUES (100, 'x')"), "1");
    EXPECT_EQ(Exec("DELETE FROM M WHERE K = 100"), "1");
    const std::string dropped = Exec("DROP INDEX M.BYT");
    EXPECT_TRUE(dropped == "0" || dropped == "fail 36") << dropped;
    EXPECT_EQ(Exec("CREATE INDEX BYT ON M (K DESC)"), "0");
    ASSERT_EQ(Catalog->Close(), 0);
    const TOpened found = OpenAndCheck();
    EXPECT_TRUE(found.Errors.empty()) << found.Errors.front();
    EXPECT_TRUE(found.Warnings.empty()) << found.Warnings.front();
    EXPECT_EQ(found.Rows.size(), 30u);
  }
}

// Killed at any change of a CREATE INDEX, or right after it answered, the name is never
// blocked: the index is listed, or it can be made again.
TEST_F(StorageFaultTest, AKillDuringCreateIndexNeverBlocksTheName) {
  ASSERT_EQ(InsertRows(30).size(), 30u);
  ASSERT_EQ(Catalog->Close(), 0);
  SavePristine();
  TFaultFileSystem* faulty = UseFaultyFileSystem();
  OpenCatalog();
  Query("SELECT K FROM M WHERE K = 1");
  int64_t start = faulty->Changes();
  ASSERT_EQ(Exec("CREATE INDEX BYT ON M (K DESC)"), "0");
  const int64_t total = faulty->Changes() - start;
  ASSERT_EQ(Catalog->Close(), 0);
  ASSERT_GT(total, 0);
  // at == total + 1: killed right after the statement answered.
  for (int64_t at = 0; at <= total + 1; ++at) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    Restore();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem* f = UseFaultyFileSystem();
      OpenCatalog();
      Query("SELECT K FROM M WHERE K = 1");
      const int64_t from = f->Changes();
      if (at <= total) f->KillAt(from + at);
      Exec("CREATE INDEX BYT ON M (K DESC)");
      ::kill(::getpid(), SIGKILL);
      return 0;
    });
    EXPECT_TRUE(out.Killed);
    UseHealthyFileSystem();
    const std::string created = Exec("CREATE INDEX BYT ON M (K DESC)");
    EXPECT_TRUE(created == "0" || created == "fail 23") << created;
    if (at > total) {
      EXPECT_EQ(created, "fail 23");
    }
    EXPECT_EQ(Exec("DROP INDEX M.BYT"), "0");
    EXPECT_EQ(Exec("INSERT INTO M (K, T) VALUES (100, 'x')"), "1");
    ASSERT_EQ(Catalog->Close(), 0);
    const TOpened found = OpenAndCheck();
    EXPECT_TRUE(found.Errors.empty()) << found.Errors.front();
    EXPECT_EQ(found.Rows.size(), 31u);
  }
}

// An index file beside the table that its header does not list is replaced when the index
// is made while the table is open, and removed by the next open of a writer.
TEST_F(StorageFaultTest, AnUnlistedIndexFileIsReplacedOrRemoved) {
  auto plant = [&] {
    std::ofstream stray(Path("M!STRAY.qvli"), std::ios::binary);
    stray << std::string(9000, 'x');
  };
  ASSERT_EQ(InsertRows(3).size(), 3u);
  plant(); // the table is open
  EXPECT_EQ(Exec("CREATE INDEX STRAY ON M (K)"), "0");
  EXPECT_EQ(Query("SELECT K FROM M WHERE K >= 2 ORDER BY K"), (std::vector<std::string>{"2", "3"}));
  ASSERT_EQ(Exec("DROP INDEX M.STRAY"), "0");
  ASSERT_EQ(Catalog->Close(), 0);
  plant();
  TOpened found = OpenAndCheck();
  EXPECT_TRUE(found.Warnings.empty()) << found.Warnings.front();
  EXPECT_TRUE(found.Errors.empty()) << found.Errors.front();
  EXPECT_FALSE(fs::exists(Path("M!STRAY.qvli")));
  // Names stay plain: nothing outside the directory is touched.
  EXPECT_NE(Exec("CREATE INDEX [../M!STRAY] ON M (K)"), "0");
}

} // namespace
