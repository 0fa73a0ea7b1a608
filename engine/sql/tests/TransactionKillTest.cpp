// Statements killed at any change of the files: inserts, updates and deletes in
// transactions (several over two tables), CREATE INDEX and DROP INDEX. Every reopen must
// show exactly the steps that had answered (and perhaps the one under way, whole), every
// index must equal its records, and the check finds nothing wrong.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "SqlTestSupport.h"

#include "QvlIndexFile.h"

#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;

// What a reopen shows: the rows of both tables and their user indexes.
struct TSnapshot {
  std::vector<std::string> Heads, Items, Indexes;
  bool operator==(const TSnapshot&) const = default;
};

std::string Describe(const TSnapshot& s) {
  return std::to_string(s.Heads.size()) + " heads, " + std::to_string(s.Items.size()) + " items, " +
         std::to_string(s.Indexes.size()) + " indexes";
}

// A full disk: writes fail, while deleting and cutting files still work.
class TWritesFail : public TFaultFileSystem {
public:
  using TFaultFileSystem::TFaultFileSystem;
  int32_t FileWrite(int32_t, int64_t, const void*, int32_t) override {
    SetLastError(DiskFull);
    return -1;
  }
};

class TransactionKillTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable("H",
              {{"K", qctLongInt, 0, 0, "", ""},
               {"N", qctString, 20, qcoNullable, "", ""},
               {"T", qctMemo, 0, qcoNullable, "", ""}},
              {}, {{"HK", "{K}"}});
    MakeTable("I", {{"HK", qctLongInt, 0, 0, "", ""}, {"Q", qctLongInt, 0, 0, "", ""}}, {},
              {{"IHK", "{HK}"}});
    SavePristine();
  }
  void Restore() { RestorePristine(); }

  static std::string Memo(int k) {
    std::string text = "note " + std::to_string(k);
    while (text.size() < 600)
      text += " " + std::to_string(int(text.size()) * k);
    return text;
  }

  // The workload's steps; each answers whether it succeeded.
  std::vector<std::function<bool()>> Steps() {
    auto txn = [this](std::vector<std::string> statements) {
      return [this, statements] {
        if (Catalog->BeginTransaction() != 0) return false;
        for (const std::string& s : statements) {
          const std::string r = Exec(s);
          if (r.rfind("fail", 0) == 0 || r.rfind("error", 0) == 0) {
            Catalog->EndTransaction(false);
            return false;
          }
        }
        Statements.clear();
        return Catalog->EndTransaction(true) == 0;
      };
    };
    auto plain = [this](std::string statement) {
      return [this, statement] {
        const bool ok = Exec(statement) == "0";
        Statements.clear();
        return ok;
      };
    };
    std::vector<std::function<bool()>> steps;
    std::vector<std::string> first;
    for (int k = 1; k <= 6; ++k)
      first.push_back("INSERT INTO H (K, N, T) VALUES (" + std::to_string(k) + ", 'head " +
                      std::to_string(k) + "', '" + Memo(k) + "')");
    steps.push_back(txn(first));
    steps.push_back(
        txn({"INSERT INTO H (K, N, T) VALUES (7, 'invoice 7', '" + Memo(7) + "')",
             "INSERT INTO I (HK, Q) VALUES (7, 1)", "INSERT INTO I (HK, Q) VALUES (7, 2)",
             "INSERT INTO I (HK, Q) VALUES (7, 3)"}));
    steps.push_back(plain("CREATE INDEX HN ON H (N)"));
    steps.push_back(txn({"UPDATE H SET N = 'changed', T = '" + Memo(30) + "' WHERE K <= 3"}));
    steps.push_back(
        txn({"DELETE FROM I WHERE Q = 2", "UPDATE H SET T = '" + Memo(66) + "' WHERE K = 6"}));
    steps.push_back(plain("DROP INDEX H.HN"));
    steps.push_back(txn({"INSERT INTO I (HK, Q) VALUES (2, 5)",
                         "INSERT INTO I (HK, Q) VALUES (2, 6)", "DELETE FROM H WHERE K = 1"}));
    steps.push_back(plain("CREATE INDEX IQ ON I (Q)"));
    steps.push_back(txn({"UPDATE I SET Q = Q + 10", "UPDATE H SET N = 'last' WHERE K = 7"}));
    steps.push_back(plain("DROP INDEX I.IQ"));
    steps.push_back(txn({"DELETE FROM I WHERE HK = 7", "DELETE FROM H WHERE K = 7"}));
    return steps;
  }

  // Runs the steps, marking each one done.
  bool RunSteps(const TKillLog* log) {
    const auto steps = Steps();
    for (size_t i = 0; i < steps.size(); ++i) {
      if (!steps[i]()) return false;
      if (log) log->Mark(int64_t(i) + 1);
    }
    return Catalog->Close() == 0;
  }

  // Reopens both tables with a healthy file system, checks them and reads them.
  TSnapshot Reopen() {
    TSnapshot out;
    for (const char* title : {"H", "I"}) {
      SCOPED_TRACE(title);
      auto t = OpenTable(title, 6);
      if (!t->GetActive()) return out;
      auto report = Create("report", 6, ReportColumns());
      EXPECT_EQ(t->Check(report.get(), nullptr), 0);
      std::vector<uint8_t> rec(size_t(report->RecordSize()));
      for (int32_t n = report->GetFirstRecordNo(); n >= 1; n = report->GetNextRecordNo(n)) {
        report->ReadRecord(n, rec.data());
        const std::string message = FieldText(*report, rec.data(), 5);
        // A kill between a dropped index's header write and its file's removal leaves the
        // unlisted file, which the check names and a new index of the name replaces.
        if (message == "Index file is not listed in the table header") {
          ++Leftovers;
          continue;
        }
        ADD_FAILURE() << FieldText(*report, rec.data(), 3) << ": " << message;
      }
      report->Close();
      report.reset();
      fs::remove(Path("report.qvlt"));
      for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i) {
        ExpectIndexMatchesRecords(*t, i);
        TQvlIndexFile* file = t->GetIndexFile(i);
        if (file && file->Kind() == tikUser) out.Indexes.push_back(file->Name());
      }
      std::vector<uint8_t> row(size_t(t->RecordSize()));
      auto& rows = std::string(title) == "H" ? out.Heads : out.Items;
      for (int32_t n = t->GetFirstRecordNo(); n >= 1; n = t->GetNextRecordNo(n)) {
        EXPECT_EQ(t->ReadRecord(n, row.data()), 0);
        std::string line = Line(*t, row.data());
        if (std::string(title) == "H") {
          AnsiString memo;
          EXPECT_EQ(t->ReadMemoStringOf(row.data(), 3, memo, -1, false), 0);
          line += "|" + std::to_string(AnsiToUtf8(memo).size());
        }
        rows.push_back(line);
      }
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(t->Close(), 0);
    }
    std::sort(out.Indexes.begin(), out.Indexes.end());
    return out;
  }

  int Leftovers = 0;
};

// A transaction that wrote an invoice head and its items, killed at every change of its
// commit: the reopened tables hold both or neither.
TEST_F(TransactionKillTest, ATwoTableCommitKilledAnywhereIsAllOrNothing) {
  ThvOSFileSystem inner(Dir.Path());
  // The commit's changes, once and in full.
  auto commit = [&](TFaultFileSystem* faulty, int64_t killAt) {
    Query("SELECT K FROM H WHERE K = 0");
    Query("SELECT HK FROM I WHERE HK = 0");
    if (Catalog->BeginTransaction() != 0) return int64_t(-1);
    Exec("INSERT INTO H (K, N, T) VALUES (7, 'invoice 7', '" + Memo(7) + "')");
    for (int q = 1; q <= 3; ++q)
      Exec("INSERT INTO I (HK, Q) VALUES (7, " + std::to_string(q) + ")");
    const int64_t start = faulty->Changes();
    if (killAt >= 0) faulty->KillAt(start + killAt);
    if (Catalog->EndTransaction(true) != 0) return int64_t(-1);
    return faulty->Changes() - start;
  };
  Restore();
  auto owned = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* faulty = owned.get();
  Services->SetDataFileSystem(std::move(owned));
  const int64_t total = commit(faulty, -1);
  ASSERT_GT(total, 4);
  ASSERT_EQ(Catalog->Close(), 0);
  Statements.clear();
  Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
  int both = 0, neither = 0;
  for (int64_t at = 0; at < total; ++at) {
    SCOPED_TRACE("kill at change " + std::to_string(at) + " of the commit");
    Restore();
    const TKillOutcome out = RunUntilKilled([&] {
      auto f = std::make_unique<TFaultFileSystem>(inner);
      TFaultFileSystem* raw = f.get();
      Services->SetDataFileSystem(std::move(f));
      commit(raw, at);
      return 0;
    });
    EXPECT_TRUE(out.Killed);
    // Opened first on a full disk: a decided part that cannot be completed yet keeps the
    // table closed and is not discarded (the reopen below finds the whole transaction).
    bool pending = false;
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      pending = pending || e.path().extension() == ".qvlx";
    if (pending) {
      Services->SetDataFileSystem(std::make_unique<TWritesFail>(inner));
      // What the open and close answer on the full disk does not matter here.
      for (const char* title : {"H", "I"}) {
        TQvlBaseTable t(Services.get());
        t.SetFileName(DataName(title, 6));
        t.SetRights(15);
        if (t.Open(false) == 0) t.Setup(false);
        t.Close();
      }
      Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    }
    const TSnapshot found = Reopen();
    if (found.Heads.size() == 1 && found.Items.size() == 3)
      ++both;
    else if (found.Heads.empty() && found.Items.empty())
      ++neither;
    else
      ADD_FAILURE() << "half a transaction: " << Describe(found);
  }
  EXPECT_GT(both, 0);
  EXPECT_GT(neither, 0);
}

// Killed at change numbers spread over the whole workload: 300 kills with
// ORMIDAL_LONG_TESTS=1, about 40 otherwise.
TEST_F(TransactionKillTest, EveryReopenShowsExactlyTheAnsweredSteps) {
  // The states after each step, from a run that is not killed.
  std::vector<TSnapshot> states{Reopen()};
  const size_t stepCount = Steps().size();
  ThvOSFileSystem inner(Dir.Path());
  int64_t total = 0;
  {
    Restore();
    const auto steps = Steps();
    for (size_t i = 0; i < steps.size(); ++i) {
      auto owned = std::make_unique<TFaultFileSystem>(inner);
      TFaultFileSystem* faulty = owned.get();
      Services->SetDataFileSystem(std::move(owned));
      ASSERT_TRUE(steps[i]()) << "step " << i + 1 << ": " << Services->LastErrorMsg();
      ASSERT_EQ(Catalog->Close(), 0);
      total += faulty->Changes();
      Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
      states.push_back(Reopen());
    }
  }
  ASSERT_EQ(states.size(), stepCount + 1);
  ASSERT_GT(total, 50);
  const int kills = LongTestsWanted() ? 300 : 40;
  TKillLog log(Path("../" + fs::path(Dir.Path()).filename().string() + ".killlog"));
  int killed = 0, partial = 0;
  for (int n = 0; n < kills; ++n) {
    const int64_t at = 1 + (total - 1) * n / kills;
    SCOPED_TRACE("kill at change " + std::to_string(at));
    Restore();
    log.Reset();
    const TKillOutcome out = RunUntilKilled([&] {
      auto owned = std::make_unique<TFaultFileSystem>(inner);
      owned->KillAt(at);
      Services->SetDataFileSystem(std::move(owned));
      return RunSteps(&log) ? 0 : 1;
    });
    killed += out.Killed ? 1 : 0;
    EXPECT_TRUE(out.Killed || out.ExitCode == 0) << out.ExitCode;
    const int64_t done = std::max<int64_t>(log.Last(), 0);
    const TSnapshot found = Reopen();
    const bool answered = found == states[size_t(done)];
    const bool underWay = size_t(done) < stepCount && found == states[size_t(done) + 1];
    partial += underWay ? 1 : 0;
    EXPECT_TRUE(answered || underWay) << done << " steps answered; found " << Describe(found)
                                      << ", expected " << Describe(states[size_t(done)]);
  }
  log.Reset();
  std::cout << "[ kills   ] " << kills << " kills over " << total << " changes: " << killed
            << " killed, " << partial << " with the step under way whole, " << Leftovers
            << " unlisted index files reported\n";
}

} // namespace
