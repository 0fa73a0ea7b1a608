// A multi-row UPDATE and DELETE under failing writes and killed at any moment: afterwards
// the table opens, its index agrees with its records, and it holds the old rows, the new
// rows, or (after a failure the statement reported) exactly the prefix it reported.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "SqlTestSupport.h"

#include "QvlAccessor.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int FaultRowCount = 1200;

struct TWorkload {
  std::string Text;
  // The rows the table holds after the statement did `done` rows of its work.
  std::function<bool(int updated, int count, int done)> Fits;
  int All;
};

class WriteFaultTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::vector<TRow> rows;
    for (int i = 1; i <= FaultRowCount; ++i)
      rows.push_back({std::to_string(i), "name of row " + std::to_string(i), std::to_string(i)});
    MakeTable("P",
              {{"K", qctLongInt, 0, 0, "", ""},
               {"NAME", qctString, 40, qcoNullable, "", ""},
               {"N", qctLongInt, 0, 0, "", ""}},
              rows, {{"BYK", "{K}"}, {"BYN", "{N}"}});
    SavePristine();
  }
  void Restore() { RestorePristine(); }
  // Runs the statement over a failing file system: its result and the rows it changed.
  // Inside a transaction every change is logged as it is made, so a failing write stops
  // the statement at that record; the file system heals before the commit.
  std::pair<int32_t, int32_t> Run(const std::string& text, TFaultFileSystem* faulty,
                                  int64_t failFrom, bool transaction = false) {
    Catalog->Open();
    TQvlStatement s(Catalog.get());
    EXPECT_EQ(s.SetText(text), 0);
    EXPECT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    if (transaction) {
      EXPECT_EQ(Catalog->BeginTransaction(), 0) << Services->LastErrorMsg();
    }
    if (faulty && failFrom >= 0) faulty->FailFrom(faulty->Changes() + failFrom);
    const int32_t r = s.Execute();
    s.Unprepare();
    Committed = true;
    if (transaction) {
      faulty->Heal();
      // A log that could not be written is not committed: the transaction is undone.
      Committed = Catalog->EndTransaction(true) == 0;
    }
    // The deferred unlock writes the statement's changes.
    Catalog->UnlockSweep(1000000);
    return {r, s.RowsAffected()};
  }
  bool Committed = true;
  // Opens the table with a healthy file system and checks it: the index agrees with the
  // records; answers the rows whose N was raised and the record count.
  std::pair<int, int> Check() {
    Catalog->Open();
    const TQvlRltnIdx r = Catalog->TryOpenTable("P", "", 15, true, false);
    EXPECT_GT(r, 0) << Services->LastErrorMsg();
    if (r <= 0) return {-1, -1};
    TQvlRelation* table = Catalog->GetRelation(r);
    std::vector<std::pair<int64_t, int64_t>> byRecord, byIndex;
    auto read = [&](TQvlAccessor& a, std::vector<std::pair<int64_t, int64_t>>& out) {
      for (int16_t step = a.First(); step == 0; step = a.Next()) {
        int32_t k = 0, n = 0;
        EXPECT_TRUE(a.ReadInt32(1, k));
        EXPECT_TRUE(a.ReadInt32(3, n));
        out.emplace_back(k, n);
      }
    };
    TQvlAccessor records(table, "check");
    read(records, byRecord);
    for (const char* index : {"BYK", "BYN"}) {
      TQvlAccessor indexed(table, "check");
      indexed.SetAccess(TQvlSortNo(table->GetIndexNo(index)), false);
      byIndex.clear();
      read(indexed, byIndex);
      auto a = byRecord, b = byIndex;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << "index " << index;
    }
    int updated = 0;
    for (const auto& [k, n] : byRecord)
      if (n != k) ++updated;
    const int count = int(byRecord.size());
    Catalog->Close();
    return {updated, count};
  }
  static std::vector<TWorkload> Workloads() {
    return {
        {"UPDATE P SET N = N + 100000, NAME = 'changed' WHERE K > 200",
         [](int updated, int count, int done) { return count == FaultRowCount && updated == done; },
         FaultRowCount - 200},
        {"DELETE FROM P WHERE K > 300",
         [](int updated, int count, int done) {
           return updated == 0 && count == FaultRowCount - done;
         },
         FaultRowCount - 300},
    };
  }

  // For each workload: writes fail from change numbers spread over one run of the
  // statement, its commit and its flush; after healing, check judges the statement's result,
  // the rows it reported and the table as it opens.
  void FailAcrossTheRun(bool transaction,
                        const std::function<void(const TWorkload&, int32_t result, int32_t done,
                                                 int updated, int count)>& check) {
    for (const TWorkload& work : Workloads()) {
      SCOPED_TRACE(work.Text);
      Restore();
      ThvOSFileSystem inner(Dir.Path());
      auto owned = std::make_unique<TFaultFileSystem>(inner);
      TFaultFileSystem* faulty = owned.get();
      Services->SetDataFileSystem(std::move(owned));
      const int64_t start = faulty->Changes();
      ASSERT_EQ(Run(work.Text, faulty, -1, transaction).first, work.All);
      const int64_t total = faulty->Changes() - start;
      Catalog->Close();
      ASSERT_GT(total, 5);
      const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
      for (int64_t n = 0; n < total; n += stride) {
        SCOPED_TRACE("failing from change " + std::to_string(n));
        Restore();
        const auto [result, done] = Run(work.Text, faulty, n, transaction);
        faulty->Heal();
        Catalog->Close();
        const auto [updated, count] = Check();
        check(work, result, done, updated, count);
      }
      Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    }
  }

};

// Writes fail from a change number on: the statement succeeds or reports -60 with how far
// it got; after healing, the table holds the old state, or the new, or that prefix.
TEST_F(WriteFaultTest, FailingWritesLeaveAWholeStateOrTheReportedPrefix) {
  FailAcrossTheRun(
      false, [](const TWorkload& work, int32_t result, int32_t done, int updated, int count) {
        if (result >= 0) {
          EXPECT_EQ(result, work.All);
        } else {
          EXPECT_EQ(result, -60);
          EXPECT_LT(done, work.All);
        }
        const bool whole = work.Fits(updated, count, 0) || work.Fits(updated, count, work.All);
        EXPECT_TRUE(whole || (result < 0 && work.Fits(updated, count, done)))
            << "updated " << updated << " count " << count << " done " << done;
      });
}

// Inside a transaction a write that fails stops the statement at that record: it reports
// -60 and how many rows went before; exactly those are committed, or, when the log cannot
// be committed, none.
TEST_F(WriteFaultTest, InATransactionAFailingWriteStopsAtTheReportedPrefix) {
  int stopped = 0;
  FailAcrossTheRun(
      true, [&](const TWorkload& work, int32_t result, int32_t done, int updated, int count) {
        if (result < 0) ++stopped;
        EXPECT_TRUE(work.Fits(updated, count,
                              !Committed    ? 0
                              : result >= 0 ? work.All
                                            : done))
            << "result " << result << " committed " << Committed << " updated " << updated
            << " count " << count << " done " << done;
      });
  EXPECT_GT(stopped, 0);
}

// Killed at changes spread over the statement and its flush: the table holds the old rows
// or the new ones, never a mixture, and its indexes agree.
TEST_F(WriteFaultTest, AKillAtAnyMomentLeavesTheOldOrTheNewRows) {
  for (const TWorkload& work : Workloads()) {
    SCOPED_TRACE(work.Text);
    Restore();
    ThvOSFileSystem inner(Dir.Path());
    auto counting = std::make_unique<TFaultFileSystem>(inner);
    TFaultFileSystem* faulty = counting.get();
    Services->SetDataFileSystem(std::move(counting));
    const int64_t start = faulty->Changes();
    ASSERT_EQ(Run(work.Text, faulty, -1).first, work.All);
    Catalog->Close();
    const int64_t total = faulty->Changes() - start;
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    ASSERT_GT(total, 5);
    const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
    for (int64_t at = 1; at < total; at += stride) {
      SCOPED_TRACE("kill at change " + std::to_string(at));
      Restore();
      const TKillOutcome out = RunUntilKilled([&] {
        ThvOSFileSystem inner(Dir.Path());
        auto owned = std::make_unique<TFaultFileSystem>(inner);
        TFaultFileSystem* f = owned.get();
        Services->SetDataFileSystem(std::move(owned));
        Catalog->Open();
        TQvlStatement s(Catalog.get());
        if (s.SetText(work.Text) < 0 || s.Prepare() < 0) return 3;
        f->KillAt(f->Changes() + at);
        s.Execute();
        s.Unprepare();
        Catalog->UnlockSweep(1000000);
        Catalog->Close();
        return 0;
      });
      EXPECT_TRUE(out.Killed || out.ExitCode == 0) << out.ExitCode;
      const auto [updated, count] = Check();
      EXPECT_TRUE(work.Fits(updated, count, 0) || work.Fits(updated, count, work.All))
          << "updated " << updated << " count " << count;
    }
  }
}

} // namespace
