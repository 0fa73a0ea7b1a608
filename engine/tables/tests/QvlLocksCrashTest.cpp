// The lock file survives a session killed at any change and writes that fail: the next
// login finds a consistent file (or repairs it), takes over what the dead session held,
// and the last logout removes both files.
#include "LockFileTestSupport.h"

#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlCommon.h"

#include <filesystem>
#include <functional>

namespace {

// Every kind of change of the lock file and the move log, each step on its own so that a
// failing one does not keep the later ones from running.
void Workload(ThvFileSystem& fs, const std::string& base) {
  TQvlLockFile lock(fs);
  lock.SetSessionId(7);
  lock.SetSessionName("Worker");
  lock.SetLockingTimeout(0);
  const std::vector<std::function<void()>> steps = {
      [&] { lock.LogIn(base, 6, false); },
      [&] { lock.LockTable(tltNone, tltRead, false); },
      [&] { lock.UnlockTable(lock.TableLock(), tltNone); },
      [&] { lock.LockTable(tltNone, tltUpgrade, false); },
      [&] { lock.LockTable(lock.TableLock(), tltWrite, false); },
      [&] { lock.WriteIndexCount(3); },
      [&] { lock.AddRecordMove(10, 3); },
      [&] { lock.LockRecord(3); },
      [&] { lock.SwitchRecordLock(3, 2); },
      [&] { lock.UnlockRecord(2); },
      [&] { lock.UnlockTable(lock.TableLock(), tltNone); },
      [&] {
        if (lock.LockExclusive()) lock.UnlockExclusive();
      },
      [&] { lock.LogOut(); },
      [&] { lock.LogIn(base, 6, false); },
      [&] { lock.LockTable(tltNone, tltWrite, false); },
      [&] { lock.LogOut(); },
  };
  for (const auto& step : steps) {
    try {
      step();
    } catch (const EQvlEngine&) {
    }
  }
}

class LockFileCrashTest : public OsTestDir {
protected:
  std::string Base() const { return Path("Tab"); }
  TRawLockFile Raw() const { return TRawLockFile::Read(Path("tab.qvll")); }
  bool NoFilesLeft() const { return std::filesystem::is_empty(Dir); }

  // A session that outlives the worker takes over whatever the worker left: the write
  // lock (a refusal ends in a validation that clears the dead), exclusivity, which
  // validates and so leaves the file consistent with one session, and the records.
  void TakeOver(TQvlLockFile& survivor) {
    ASSERT_TRUE(survivor.LockTable(tltNone, tltWrite, false));
    ASSERT_TRUE(survivor.LockExclusive());
    const TRawLockFile raw = Raw();
    raw.ExpectConsistent();
    EXPECT_EQ(raw.SessionCount, 1);
    survivor.UnlockExclusive();
    EXPECT_TRUE(survivor.LockRecord(3));
    EXPECT_TRUE(survivor.LockRecord(2));
    survivor.UnlockRecord(2);
    survivor.UnlockTable(tltWrite, tltNone);
  }

  std::unique_ptr<TQvlLockFile> Survivor() {
    auto lock = std::make_unique<TQvlLockFile>(FS);
    lock->SetSessionId(1);
    lock->SetLockingTimeout(0);
    lock->LogIn(Base(), 6, false);
    return lock;
  }

  // The worker's changes, alone or beside a survivor (which keeps the files alive).
  int64_t CountChanges(bool withSurvivor) {
    std::unique_ptr<TQvlLockFile> survivor = withSurvivor ? Survivor() : nullptr;
    TFaultFileSystem counting(FS);
    Workload(counting, Base());
    survivor.reset();
    EXPECT_TRUE(NoFilesLeft());
    return counting.Changes();
  }

  ThvOSFileSystem FS;
};

// The change numbers to try: all of them in a long run, else a spread that reaches the
// start, the end and steps in between.
std::vector<int64_t> Points(int64_t changes) {
  std::vector<int64_t> points;
  const int64_t step = LongTestsWanted() ? 1 : std::max<int64_t>(1, changes / 12);
  for (int64_t n = 0; n < changes; n += step)
    points.push_back(n);
  points.push_back(changes - 1);
  return points;
}

TEST_F(LockFileCrashTest, AWorkerKilledAtAnyChangeLeavesAFileTheOthersRepair) {
  for (const bool withSurvivor : {true, false}) {
    const int64_t changes = CountChanges(withSurvivor);
    ASSERT_GT(changes, 20);
    for (const int64_t n : Points(changes)) {
      SCOPED_TRACE(testing::Message()
                   << "kill at change " << n << (withSurvivor ? " (shared)" : ""));
      std::unique_ptr<TQvlLockFile> survivor = withSurvivor ? Survivor() : nullptr;
      const TKillOutcome outcome = RunUntilKilled([&] {
        TFaultFileSystem faulty(FS);
        faulty.KillAt(n);
        Workload(faulty, Base());
        return 0;
      });
      ASSERT_TRUE(outcome.Killed) << "the worker ended by itself: " << outcome.ExitCode;
      if (!survivor) survivor = Survivor();
      TakeOver(*survivor);
      survivor->LogOut();
      EXPECT_TRUE(NoFilesLeft());
    }
  }
}

TEST_F(LockFileCrashTest, FailingWritesGiveErrorsAndLeaveAFileTheOthersRepair) {
  for (const bool withSurvivor : {true, false}) {
    const int64_t changes = CountChanges(withSurvivor);
    for (const int64_t n : Points(changes)) {
      SCOPED_TRACE(testing::Message()
                   << "fail from change " << n << (withSurvivor ? " (shared)" : ""));
      std::unique_ptr<TQvlLockFile> survivor = withSurvivor ? Survivor() : nullptr;
      TFaultFileSystem faulty(FS);
      faulty.FailFrom(n);
      Workload(faulty, Base());
      EXPECT_GT(faulty.Failures(), 0);
      if (!survivor) survivor = Survivor();
      TakeOver(*survivor);
      survivor->LogOut();
      EXPECT_TRUE(NoFilesLeft());
    }
  }
}

// A session whose writes failed for a while carries on once they succeed again: its next
// operation rewrites its slot and recounts the header. Meanwhile nobody is granted a lock
// that conflicts with what it holds. tail picks the failing write: the first of the
// operation's two, the second, or none.
TEST_F(LockFileCrashTest, ASessionRepairsWhatItsFailedWritesLeft) {
  auto other = Survivor();
  TFaultFileSystem faulty(FS);
  TQvlLockFile lock(faulty);
  lock.SetSessionId(7);
  lock.LogIn(Base(), 6, false);
  ASSERT_TRUE(lock.LockTable(tltNone, tltUpgrade, true));
  auto failingAt = [&](int64_t tail, const std::function<void()>& operation) {
    faulty.FailFrom(faulty.Changes() + tail);
    const int code = EngineErrorOf(operation);
    EXPECT_TRUE(code == 0 || code == 3) << code;
    faulty.Heal();
  };
  for (int64_t tail = 0; tail < 3; ++tail) {
    SCOPED_TRACE(tail);
    // A grant writes the header first: a failure leaves it claiming more than the slots.
    failingAt(tail, [&] { lock.LockTable(tltUpgrade, tltWrite, true); });
    EXPECT_EQ(lock.TableLock(), tail == 2 ? tltWrite : tltUpgrade);
    EXPECT_FALSE(other->LockTable(tltNone, tltUpgrade, true));
    lock.CheckUpdate();
    Raw().ExpectConsistent();
    if (lock.TableLock() == tltWrite) lock.UnlockTable(tltWrite, tltUpgrade);

    // A release writes the slot first: once it is written the release is done.
    failingAt(tail, [&] { lock.UnlockTable(tltUpgrade, tltNone); });
    EXPECT_EQ(lock.TableLock(), tail == 0 ? tltUpgrade : tltNone);
    const bool otherGot = other->LockTable(tltNone, tltUpgrade, true);
    EXPECT_EQ(otherGot, tail == 2) << "a header still claiming the lock refuses until recounted";
    if (otherGot) other->UnlockTable(tltUpgrade, tltNone);
    lock.CheckUpdate();
    Raw().ExpectConsistent();
    if (lock.TableLock() == tltNone) {
      ASSERT_TRUE(lock.LockTable(tltNone, tltUpgrade, true));
    }
  }
  lock.LogOut();
  other->LogOut();
  EXPECT_TRUE(NoFilesLeft());
}

} // namespace
