// Flushes are all or nothing: a writer killed at any changing call (torn writes included)
// or a file system that starts failing part-way leaves files that reopen, pass their
// checks and hold exactly the last completed flush or the one that was under way.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlCommon.h"
#include "TestDir.h"
#include "TreeWorkload.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string TreeName = "tree.ind";

std::string Describe(const std::set<uint32_t>& keys) {
  return std::to_string(keys.size()) + " keys";
}

// Which completed round a reopened tree holds: r when it equals state r and r is allowed,
// -1 otherwise (with the reason in why).
int32_t MatchState(TWorkloadTree& tree, const std::vector<std::set<uint32_t>>& states,
                   int32_t lowest, int32_t highest, std::string& why) {
  int32_t count = 0, wrong = 0;
  if (!tree.Tree().Check(count, wrong) || wrong != 0) {
    why = "Check fails: " + std::to_string(wrong) + " out of order";
    return -1;
  }
  bool inOrder = false;
  std::set<uint32_t> keys = tree.Keys(inOrder);
  if (!inOrder) {
    why = "the walk is out of order or damaged";
    return -1;
  }
  if (int32_t(keys.size()) != count) {
    why = "Check counts " + std::to_string(count) + ", the walk " + Describe(keys);
    return -1;
  }
  for (int32_t r = std::max(lowest, 0); r <= highest && r < int32_t(states.size()); ++r)
    if (keys == states[size_t(r)]) return r;
  why = "the content (" + Describe(keys) + ") is neither state " + std::to_string(lowest) +
        " nor " + std::to_string(highest);
  return -1;
}

// Runs the workload's rounds on an open tree; after each completed flush calls done(r).
template <class F> void RunRounds(const TTreeWorkload& w, TWorkloadTree& tree, F done) {
  std::mt19937 rng(w.Seed);
  std::set<uint32_t> model;
  for (int32_t r = 1; r <= w.Rounds; ++r) {
    tree.Apply(w.NextRound(rng, model));
    tree.Tree().Flush();
    done(r);
  }
}

// The tree kind, and the cache size in KB: the large cache holds the whole tree, the
// small one (one tile) makes every round a change larger than the cache, whose modified
// tiles are written early to the journal.
class StorageCrashTest : public ::testing::TestWithParam<std::tuple<TTreeKind, int32_t>> {
protected:
  TTreeKind Kind() const { return std::get<0>(GetParam()); }
  int32_t CacheKB() const { return std::get<1>(GetParam()); }
  TTreeWorkload Workload() const {
    TTreeWorkload w{Kind()};
    w.Seed = 11 + uint32_t(Kind());
    if (CacheKB() < 64) {
      // A tree of about ten tiles: every round changes more than the cache holds.
      w.Rounds = 8;
      w.OpsPerRound = 800;
      w.KeyRange = 20000;
    }
    return w;
  }
};

// ---- failing writes ------------------------------------------------------------------

// The number of changing calls the whole workload makes on fs (after creating the tree);
// a small cache must have written tiles early.
int64_t CountChanges(const TTreeWorkload& w, int32_t cacheKB, ThvFileSystem& inner) {
  TQvlPageManager pm;
  pm.RegisterClient(1, cacheKB);
  TFaultFileSystem fs(inner);
  TWorkloadTree tree(w, pm, fs, TreeName, true);
  const int64_t start = fs.Changes();
  RunRounds(w, tree, [](int32_t) {});
  EXPECT_EQ(pm.SpilledTileCount() > 0, cacheKB < 64);
  return fs.Changes() - start;
}

TEST_P(StorageCrashTest, FailingWritesLeaveAFlushedStateAndTheNextFlushCompletesIt) {
  const TTreeWorkload w = Workload();
  const auto states = w.States();
  TMemoryFileSystem scratch;
  const int64_t total = CountChanges(w, CacheKB(), scratch);
  ASSERT_GT(total, 50);
  const int32_t points = LongTestsWanted() ? 120 : 16;
  for (int32_t i = 0; i < points; ++i) {
    const int64_t n = 1 + total * i / points + (i * 7) % 5;
    for (bool healThenFlush : {true, false}) {
      SCOPED_TRACE("fail from change " + std::to_string(n) + (healThenFlush ? ", heal" : ", drop"));
      TMemoryFileSystem mem;
      int32_t completed = 0;
      {
        TQvlPageManager pm;
        pm.RegisterClient(1, CacheKB());
        TFaultFileSystem fs(mem);
        TWorkloadTree tree(w, pm, fs, TreeName, true);
        fs.FailFrom(fs.Changes() + n);
        bool failed = false;
        try {
          RunRounds(w, tree, [&](int32_t r) { completed = r; });
        } catch (const EQvlPageManager&) {
          failed = true;
        } catch (const EQvlEngine&) {
          failed = true;
        }
        ASSERT_TRUE(failed || completed == w.Rounds);
        if (failed && healThenFlush) {
          // The changes stayed in the cache: the next flush writes them all.
          fs.Heal();
          tree.Tree().Flush();
          ++completed;
          bool inOrder;
          EXPECT_EQ(tree.Keys(inOrder), states[size_t(completed)]);
        }
        // Otherwise the process ends with the file system still failing: its last close
        // cannot write, and what was not flushed is lost.
      }
      TQvlPageManager pm;
      pm.RegisterClient(1, CacheKB());
      TMemoryFileSystem healthy(mem.Store());
      TWorkloadTree reopened(w, pm, healthy, TreeName, false);
      std::string why;
      const int32_t lowest = completed, highest = healThenFlush ? completed : completed + 1;
      EXPECT_GE(MatchState(reopened, states, lowest, highest, why), 0) << why;
      EXPECT_FALSE(healthy.FileExists(TreeName + "-journal"));
    }
  }
}

// ---- killed writers ------------------------------------------------------------------

TEST_P(StorageCrashTest, KilledWritersLeaveTheLastOrTheNextFlush) {
  const TTreeWorkload w = Workload();
  const auto states = w.States();
  TTestDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ThvOSFileSystem os(dir.Path());
  // The count of changing calls, measured on real files.
  const int64_t total = CountChanges(w, CacheKB(), os);
  const int32_t kills = LongTestsWanted() ? 240 : 12;
  TKillLog log(dir / "progress");
  std::mt19937 rng(uint32_t(Kind()) + 5);
  int32_t replayed = 0;
  for (int32_t i = 0; i < kills; ++i) {
    const int64_t n =
        total * i / kills + int64_t(rng() % uint32_t(std::max<int64_t>(1, total / kills)));
    // Every other kill tears the write it interrupts: a prefix of it reaches the file.
    const int32_t torn = i % 2 ? int32_t(1 + rng() % 12000) : 0;
    SCOPED_TRACE("kill at change " + std::to_string(n) + " of " + std::to_string(total) +
                 ", torn " + std::to_string(torn));
    std::filesystem::remove(dir / TreeName);
    std::filesystem::remove(dir / (TreeName + "-journal"));
    {
      TQvlPageManager pm;
      pm.RegisterClient(1, CacheKB());
      TWorkloadTree empty(w, pm, os, TreeName, true);
    }
    log.Reset();
    log.Mark(0);
    const TKillOutcome outcome = RunUntilKilled([&] {
      TQvlPageManager pm;
      pm.RegisterClient(1, CacheKB());
      TFaultFileSystem fs(os);
      TWorkloadTree tree(w, pm, fs, TreeName, false);
      fs.KillAt(fs.Changes() + n, torn);
      RunRounds(w, tree, [&](int32_t r) { log.Mark(r); });
      return 0;
    });
    ASSERT_TRUE(outcome.Killed || outcome.ExitCode == 0) << "exit code " << outcome.ExitCode;
    const int32_t last = int32_t(log.Last());
    const bool journalLeft = std::filesystem::exists(dir / (TreeName + "-journal"));
    TQvlPageManager pm;
    pm.RegisterClient(1, CacheKB());
    int32_t at = -1;
    std::string why;
    try {
      TWorkloadTree reopened(w, pm, os, TreeName, false); // exclusive: recovers
      at = MatchState(reopened, states, last, last + 1, why);
    } catch (const std::exception& e) {
      why = std::string("reopening failed: ") + e.what();
    }
    ASSERT_GE(at, 0) << why;
    replayed += journalLeft && at == last + 1;
    EXPECT_FALSE(std::filesystem::exists(dir / (TreeName + "-journal")));
  }
  if (LongTestsWanted()) {
    EXPECT_GT(replayed, 0); // some kills fell between the commit and the journal's removal
    // Kills from outside at random moments, as a user's kill would come.
    for (int32_t i = 0; i < 40; ++i) {
      std::filesystem::remove(dir / TreeName);
      {
        TQvlPageManager pm;
        pm.RegisterClient(1, CacheKB());
        TWorkloadTree empty(w, pm, os, TreeName, true);
      }
      log.Reset();
      log.Mark(0);
      KillAfter(
          [&] {
            TQvlPageManager pm;
            pm.RegisterClient(1, CacheKB());
            TWorkloadTree tree(w, pm, os, TreeName, false);
            RunRounds(w, tree, [&](int32_t r) { log.Mark(r); });
            return 0;
          },
          std::chrono::microseconds(200 + rng() % 20000));
      // A kill while the mark itself is written leaves none: any round may then be there.
      const int32_t mark = int32_t(log.Last());
      const int32_t lowest = mark < 0 ? 0 : mark, highest = mark < 0 ? w.Rounds : mark + 1;
      TQvlPageManager pm;
      pm.RegisterClient(1, CacheKB());
      TWorkloadTree reopened(w, pm, os, TreeName, false);
      std::string why;
      ASSERT_GE(MatchState(reopened, states, lowest, highest, why), 0) << why;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, StorageCrashTest,
                         ::testing::Combine(::testing::Values(TTreeKind::BTree6, TTreeKind::BTree3,
                                                              TTreeKind::BPlus),
                                            ::testing::Values(40960, 8)),
                         [](const auto& info) {
                           return std::string(TreeKindName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) < 64 ? "SmallCache" : "");
                         });

} // namespace
