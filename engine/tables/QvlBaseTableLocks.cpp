// The base table's locks: counters of this table object under its locking mutex, the
// level held in the lock file (FUnlockAction, which may be higher than the counters need:
// the deferred part), the deferred unlock, record edit locks and the refresh after
// another session's change. Lock order: the table's mutex, then the lock file's header
// lock, then (briefly) the page manager's lock.
#include "QvlBaseTable.h"

#include "OsRandom.h"
#include "OsTime.h"
#include "QvlBlobFile.h"
#include "QvlCommon.h"
#include "QvlDataFile.h"
#include "QvlIndexFile.h"
#include "QvlQuietErrors.h"
#include "QvlServices.h"

#include <array>
#include <chrono>
#include <thread>

namespace {
constexpr uint32_t UnlockDelayMs = 10;
constexpr int32_t EarlyReleaseRange = 3000;

// (1 - 1/EarlyReleaseRange) to the powers 1, 2, 4, ... 2^21, as fractions of 2^64: the
// chance that 2^i Ends in a row do not release.
constexpr int StayPowers = 22;
constexpr std::array<uint64_t, StayPowers> StayChances = [] {
  using U128 = unsigned __int128;
  std::array<uint64_t, StayPowers> chances{};
  U128 chance = (U128(1) << 64) - (U128(1) << 64) / EarlyReleaseRange;
  for (uint64_t& c : chances) {
    c = uint64_t(chance);
    chance = (chance * chance) >> 64;
  }
  return chances;
}();

// A uniform 64-bit draw (splitmix64: eight bytes of state per thread, seeded by the kernel).
uint64_t Draw64() {
  static thread_local uint64_t state = uint64_t(OsRandomSeed()) << 32 | OsRandomSeed();
  uint64_t z = state += 0x9E3779B97F4A7C15u;
  z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9u;
  z = (z ^ z >> 27) * 0x94D049BB133111EBu;
  return z ^ z >> 31;
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

// The number of Ends that do not release before one that does, each releasing with the
// chance 1/EarlyReleaseRange (geometric), from a uniform draw of 64 bits: the largest n
// whose chance of n Ends in a row staying exceeds the draw. Found bit by bit from the
// table above rather than by a logarithm, whose first call in a process costs more than
// all the Ends it counts.
int32_t QvlEndsBeforeRelease(uint64_t draw) {
  using U128 = unsigned __int128;
  U128 stay = U128(1) << 64; // the chance of the n Ends found so far: all of them stay
  int32_t ends = 0;
  for (int i = StayPowers - 1; i >= 0; --i) {
    const U128 longer = (stay * StayChances[size_t(i)]) >> 64;
    if (longer > draw) {
      stay = longer;
      ends += int32_t(1) << i;
    }
  }
  return ends;
}

void TQvlBaseTable::EnterMutex() {
  FLockingMutex.Enter();
  ++FLockingMutexCounter;
}

void TQvlBaseTable::LeaveMutex() {
  if (FLockingMutexCounter > 0) --FLockingMutexCounter;
  FLockingMutex.Leave();
}

// Taken at the end of every lock, that is on every record read: the coarse clock, whose
// few milliseconds of resolution the 10 ms unlock delay tolerates.
uint32_t TQvlBaseTable::Ticks() const {
  return TickCount ? TickCount() : OsCoarseTickCount();
}

// The random early release lets other processes in while this one keeps working; without
// a lock file nobody can be waiting for the lock, so it is not drawn.
bool TQvlBaseTable::RandomEarlyRelease() const {
  if (!FLockFile) return false;
  if (Random) return Random(EarlyReleaseRange) == 0;
  // One End in EarlyReleaseRange releases, at random. Rather than a draw at every End (one
  // per record read), the number of Ends up to the next release is drawn once, from the
  // same distribution (geometric), and counted down under the table's mutex.
  if (FEndsToRelease <= 0) {
    FEndsToRelease = std::min(QvlEndsBeforeRelease(Draw64()), 1000 * EarlyReleaseRange) + 1;
  }
  return --FEndsToRelease == 0;
}

// Now and then an End gives the lock-file lock back (or, while locks of its level remain,
// writes the table's pages) without waiting for the deferred unlock. The release and its
// pause are for the other sessions of the table: a session alone in the lock file (it is
// read at the draw, so one that logged in meanwhile counts) goes on without them.
void TQvlBaseTable::EarlyRelease(bool locksRemain) {
  if (!RandomEarlyRelease()) return;
  if (FLockFile->ReadSessionCount() <= 1) return;
  if (locksRemain) {
    FlushFiles();
  } else {
    AdjustFileLock();
    SleepMs(5);
  }
}

TQvlTableLockType TQvlBaseTable::NeededLock() const {
  // A transaction keeps the write lock until it ends: its pages are written at the commit.
  if (FWriteLocks > 0 || FRedoLog) return tltWrite;
  if (FUpgradeLocks > 0) return tltUpgrade;
  if (FReadLocks > 0) return tltRead;
  return tltNone;
}

void TQvlBaseTable::AdjustFileLock() {
  const TQvlTableLockType needed = NeededLock();
  if (FUnlockAction == tltWrite && needed < tltWrite) {
    // A write lock is given up only with the table's pages written: a failed flush keeps
    // it (and reports the failure to the next BeginWrite).
    if (FlushFiles() < 0) return;
  }
  if (needed < FUnlockAction && FLockFile) FLockFile->UnlockTable(FUnlockAction, needed);
  FUnlockAction = needed;
}

bool TQvlBaseTable::TableChanged() {
  if (!FLockFile) return false;
  if (FLockFile->SessionChangeCount() < FLockFile->TableChangeCount()) return true;
  return GetLastIndexNo() - GetFirstIndexNo() + 1 < FLockFile->TableIndexCount();
}

void TQvlBaseTable::RefreshIfChanged(bool changed) {
  if (changed && FLockFile)
    UpdateTable(FLockFile->TableChangeCount(), 0, FLockFile->TableIndexCount());
}

int16_t TQvlBaseTable::BeginRead(bool wait) {
  const TMutexHold hold(*this);
  bool changed = false;
  bool takenOver = false;
  if (FReadLocks == 0 && FUpgradeLocks == 0 && FWriteLocks == 0 && FUnlockAction == tltNone) {
    if (FLockFile) {
      if (!FLockFile->LockTable(tltNone, tltRead, !wait))
        return FServices->SetLastError(104, TQvlArgs{FStdName});
      FUnlockAction = tltRead;
      changed = TableChanged();
      const int16_t r = TakeOverIfLeftovers(wait, changed, takenOver);
      if (r < 0) return r;
    }
    if (FUnlockAction == tltNone) FUnlockAction = tltRead;
  }
  ++FReadLocks;
  if (takenOver) AdjustFileLock(); // down to the read lock, the recovery written
  RecoverAfterHijack();
  RefreshIfChanged(changed);
  return 0;
}

// Right after a lock-file lock was taken anew (mutex held, the Begin's lock not counted
// yet): when another session changed the table since this one last looked (a dead
// session cleared counts as a change), or at open, what a dead writer left is recovered
// under the write lock before anything is read. 0, or -104 (recorded) when the write lock
// could not be had; takenOver tells that the write lock is held now.
int16_t TQvlBaseTable::TakeOverIfLeftovers(bool wait, bool& changed, bool& takenOver) {
  takenOver = false;
  if (FRecovering || !(changed || FHijacked || !FSetUp)) return 0;
  if (!LeftoversExist()) {
    FHijacked = false;
    if (FSetUp) FFlushInterrupted = false; // its mark repaired by another session
    return 0;
  }
  const bool counted = FReadLocks > 0 || FUpgradeLocks > 0 || FWriteLocks > 0;
  if (!TakeOver(wait)) {
    if (counted) return 0; // tried again at the next lock
    if (FUnlockAction != tltNone) AdjustFileLock();
    return FServices->SetLastError(104, TQvlArgs{FStdName});
  }
  takenOver = true;
  changed = true;
  return 0;
}

// Takes the lock-file lock of level target when the table holds a lower one (mutex
// held): a held read lock is converted at once when that can be had, else given back
// first. 0, or -104 (recorded) when refused.
int16_t TQvlBaseTable::RaiseFileLock(TQvlTableLockType target, bool wait, bool& changed) {
  if (FLockFile) {
    bool granted = false;
    if (FUnlockAction == tltRead) {
      granted = FLockFile->LockTable(tltRead, target, true);
      if (!granted) AdjustFileLock();
    }
    if (!granted) {
      if (!FLockFile->LockTable(FUnlockAction, target, !wait))
        return FServices->SetLastError(104, TQvlArgs{FStdName});
      FUnlockAction = target;
      changed = TableChanged();
      bool takenOver = false;
      const int16_t r = TakeOverIfLeftovers(wait, changed, takenOver);
      if (r < 0) return r;
      // Held at the write lock until the Begin's lock is counted (then brought down).
      if (takenOver) return 1;
    }
  }
  FUnlockAction = target;
  return 0;
}

int16_t TQvlBaseTable::BeginUpgrade(bool wait) {
  if (FWriteLocks == 0 && FUpgradeLocks == 0 && FReadLocks > 0)
    return FServices->SetLastError(104, TQvlArgs{FStdName}); // a reader cannot become a writer
  const TMutexHold hold(*this);
  bool changed = false;
  bool takenOver = false;
  if (FWriteLocks == 0 && FUpgradeLocks == 0 && FUnlockAction < tltUpgrade) {
    const int16_t r = RaiseFileLock(tltUpgrade, wait, changed);
    if (r < 0) return r;
    takenOver = r > 0;
  }
  ++FUpgradeLocks;
  if (takenOver) AdjustFileLock(); // down to the upgrade lock, the recovery written
  RecoverAfterHijack();
  RefreshIfChanged(changed);
  return 0;
}

int16_t TQvlBaseTable::BeginWrite(bool wait) {
  // Under the mutex from the start: the unlock thread's flush records its failure
  // (FWriteError, FWriteErrorFile) under it.
  const TMutexHold hold(*this);
  if (FWriteError > 0) {
    const int16_t code = FWriteError;
    FWriteError = 0;
    return FServices->SetLastError(
        code, TQvlArgs{FWriteErrorFile.empty() ? GetFullName() : FWriteErrorFile});
  }
  if (FWriteLocks == 0 && FUpgradeLocks == 0 && FReadLocks > 0)
    return FServices->SetLastError(104, TQvlArgs{FStdName});
  if (FFlushFailed && FWriteLocks == 0) {
    // Changes answered before are still unwritten: nothing more is accepted until they
    // are, so no later write is answered while the earlier ones cannot be stored.
    const int16_t r = FlushFiles();
    if (r < 0) {
      FWriteError = 0; // reported here
      return r;
    }
  }
  bool changed = false;
  const bool firstWrite = FWriteLocks == 0;
  if (FWriteLocks == 0 && FUnlockAction < tltWrite) {
    const int16_t r = RaiseFileLock(tltWrite, wait, changed);
    if (r < 0) return r;
  }
  if (firstWrite && TransactionIsolation() != tilNone && !Temporary && !FRedoLog &&
      !FRollingBack) {
    // The pages changed before the transaction are written first: from here on the files
    // change only at the commit.
    int16_t r = FlushFiles();
    std::unique_ptr<TQvlRedoLog> log;
    if (r >= 0) {
      log = CreateRedoLog();
      if (log && log->NewFile() < 0)
        r = FServices->SetLastError(3, TQvlArgs{ExtractFileName(log->FileName())});
    }
    if (r < 0) {
      FWriteError = 0; // reported here
      return r;
    }
    FRedoLog = std::move(log);
    FLogFailed = false;
  }
  ++FWriteLocks;
  RecoverAfterHijack();
  RefreshIfChanged(changed);
  return 0;
}

int16_t TQvlBaseTable::BeginExclusive() {
  const TMutexHold hold(*this);
  bool changed = false;
  if (FExclusiveLocks == 0) {
    if (FLockFile) {
      if (!FLockFile->LockExclusive()) return FServices->SetLastError(103, TQvlArgs{FStdName});
      changed = TableChanged();
    }
    FUnlockActive = false;
    AdjustFileLock();
  }
  ++FExclusiveLocks;
  RecoverAfterHijack();
  RefreshIfChanged(changed);
  return 0;
}

TQvlIsolationLevel TQvlBaseTable::TransactionIsolation() const {
  return OutsideTransactions ? tilNone : FServices->IsolationLevel();
}

void TQvlBaseTable::EndRead() {
  const TMutexHold hold(*this);
  if (FReadLocks > 0) {
    if (FReadLocks == 1 && FWriteLocks == 0 && FLockFile &&
        TransactionIsolation() == tilRepeatableRead)
      ++FReadLocks; // kept until the transaction ends
    --FReadLocks;
    // The End of a read inside another lock of this table, with no more held in the lock
    // file than the counters still need, would give nothing back (the release would only
    // pause): the draw and the end's time are for the End that leaves a lock to release.
    const TQvlTableLockType needed = NeededLock();
    if (needed != tltNone && FUnlockAction <= needed) return;
    EarlyRelease(false);
  }
  FUnlockTime = Ticks();
}

void TQvlBaseTable::EndUpgrade() {
  const TMutexHold hold(*this);
  if (FUpgradeLocks > 0) {
    if (FUpgradeLocks == 1 && FWriteLocks == 0 && FLockFile &&
        TransactionIsolation() == tilRepeatableRead)
      ++FReadLocks;
    --FUpgradeLocks;
    EarlyRelease(FUpgradeLocks > 0);
  }
  FUnlockTime = Ticks();
}

void TQvlBaseTable::EndWrite() {
  const TMutexHold hold(*this);
  if (FWriteLocks > 0) {
    if (FWriteLocks == 1 && FLockFile) {
      const TQvlIsolationLevel isolation = TransactionIsolation();
      if (isolation == tilDirtyRead)
        ++FReadLocks;
      else if (isolation == tilReadCommited || isolation == tilRepeatableRead)
        ++FWriteLocks; // the write lock stays until the transaction ends
    }
    --FWriteLocks;
    EarlyRelease(FWriteLocks > 0);
  }
  FUnlockTime = Ticks();
}

void TQvlBaseTable::EndExclusive() {
  const TMutexHold hold(*this);
  if (FExclusiveLocks == 1) {
    if (FlushFiles() < 0) FWriteError = 3;
    if (FLockFile) FLockFile->UnlockExclusive();
    FUnlockTime = Ticks();
    FUnlockActive = true;
  }
  if (FExclusiveLocks > 0) --FExclusiveLocks;
}

void TQvlBaseTable::CheckUnlock(uint32_t ticks) {
  // Read without the mutex: a table with nothing due is passed over without taking it.
  // AdjustFileLock decides under the mutex from the counters, whatever changed since.
  if (!FUnlockActive.load(std::memory_order_relaxed) ||
      FUnlockAction.load(std::memory_order_relaxed) == tltNone) {
    if (FInUseSignHeld.load(std::memory_order_relaxed)) ServeRequestsOnce();
    return;
  }
  // Due 10 ms after the last lock ended; a tick count that wrapped counts as due. Before
  // that, another process's request is answered (the mutex tried once).
  if (uint32_t(ticks - FUnlockTime.load(std::memory_order_relaxed)) < UnlockDelayMs) {
    ServeRequestsOnce();
    return;
  }
  bool entered = false;
  for (int tries = 0; tries < 3 && !entered; ++tries) {
    entered = FLockingMutex.TryEnter();
    if (!entered && tries < 2) SleepMs(5);
  }
  if (!entered) return;
  ++FLockingMutexCounter;
  // A release that raises (the lock file cannot be written, or its slot is no longer this
  // session's) leaves the mutex all the same: the unlock thread logs the error and goes
  // on, and a mutex it kept would stop this table's every later operation and release.
  try {
    const TOtherThreadFlush other(*this);
    const TQvlQuietErrors quiet;
    if (FUnlockActive && !ReaderInTheWay()) AdjustFileLock();
    ServeRequests();
  } catch (...) {
    LeaveMutex();
    throw;
  }
  LeaveMutex();
}

void TQvlBaseTable::ServeRequestsOnce() {
  // The lock file is looked at under the mutex only (ServeRequests): an open or a close
  // of this table sets it under the mutex, while the sweep already sees the table.
  if (!FLockingMutex.TryEnter()) return;
  ++FLockingMutexCounter;
  try {
    const TOtherThreadFlush other(*this);
    const TQvlQuietErrors quiet;
    ServeRequests();
  } catch (...) {
    LeaveMutex();
    throw;
  }
  LeaveMutex();
}

// Sessions of other processes that wait for this table's lock-file lock (mutex held): a
// lock kept only for the deferred unlock goes back at once (its pages written first), one
// in use is answered with the in-use sign, so that they wait their time-out and no
// longer. The sign goes once nobody asks or nothing is held.
void TQvlBaseTable::ServeRequests() {
  if (!FLockFile) return;
  const bool requested = FUnlockAction != tltNone && FLockFile->RequestPending();
  if (requested && FUnlockActive && NeededLock() < FUnlockAction && !ReaderInTheWay())
    AdjustFileLock(); // a failed flush keeps the write lock: in use, as far as they know
  FLockFile->SetInUseSign(requested && FUnlockAction != tltNone);
  FInUseSignHeld = FLockFile->InUseSign();
}

// Asked by another thread (the unlock thread, a waiting session of this process) with the
// mutex held: whether the table's own session is between a Begin and its End while giving
// up the write lock would write the table's pages. That flush moves what a reader of the
// same table object walks on: the index trees' paths and kept places, the memo and blob
// files' block buffer (their deferred frees are written then), the data file's page
// count. The read's End sets the unlock time anew; the release follows after it. (The
// early release of an End runs on the session's own thread and may flush.)
bool TQvlBaseTable::ReaderInTheWay() const {
  const TQvlTableLockType needed = NeededLock();
  return FUnlockAction == tltWrite && needed != tltNone && needed < tltWrite;
}

// Called from the waiting session's thread: the mutex is only tried, so two tables of
// one process never wait on each other; a busy mutex (the unlock thread's flush, an
// operation of this table) is asked again by the waiter.
TQvlDeferredRelease TQvlBaseTable::ReleaseDeferredLock() {
  if (!FLockingMutex.TryEnter()) return TQvlDeferredRelease::Busy;
  ++FLockingMutexCounter;
  TQvlDeferredRelease answer = TQvlDeferredRelease::Held;
  try {
    const TOtherThreadFlush other(*this);
    const TQvlQuietErrors quiet;
    // What the counters still need is in use: the waiter's time-out applies to it.
    const TQvlTableLockType needed = NeededLock();
    if (FUnlockAction == tltNone) {
      answer = TQvlDeferredRelease::Released;
    } else if (FUnlockActive && needed < FUnlockAction && ReaderInTheWay()) {
      answer = TQvlDeferredRelease::Busy; // given back once that read ends
    } else if (FUnlockActive && needed < FUnlockAction) {
      AdjustFileLock(); // a failed flush keeps the write lock
      if (FUnlockAction == needed) answer = TQvlDeferredRelease::Released;
    }
  } catch (const std::exception& e) {
    RecordException(e); // the release failed: the lock stays, as in use
  }
  LeaveMutex();
  return answer;
}

// ---- record edit locks -------------------------------------------------------------------------

int16_t TQvlBaseTable::CheckEdit(int32_t recordNo, IRelationListener* excludedAccessor) {
  if (!FUseEditLocks) {
    ++FEditLocks;
    return 0;
  }
  for (size_t i = 0; i < FClientAccessors.size(); ++i) {
    IRelationListener* listener = FClientAccessors[i];
    if (listener != excludedAccessor && listener->IsEditing(recordNo))
      return FServices->SetLastError(105, TQvlArgs{});
  }
  if (FLockFile) {
    bool granted;
    {
      const TMutexHold hold(*this);
      granted = FEditLocks > 0 ? FLockFile->GetLockedRecord() == recordNo
                               : FLockFile->LockRecord(recordNo);
    }
    if (!granted) return FServices->SetLastError(105, TQvlArgs{});
  }
  ++FEditLocks;
  return 0;
}

int16_t TQvlBaseTable::EndEdit(int32_t recordNo) {
  if (FEditLocks == 1 && FUseEditLocks && FLockFile) {
    const TMutexHold hold(*this);
    FLockFile->UnlockRecord(recordNo);
  }
  if (FEditLocks > 0) --FEditLocks;
  return 0;
}

int16_t TQvlBaseTable::SwitchEdit(int32_t recNoFrom, int32_t recNoTo) {
  if (FLockFile) {
    const TMutexHold hold(*this);
    FLockFile->SwitchRecordLock(recNoFrom, recNoTo);
  }
  return 0;
}

// ---- sharing ---------------------------------------------------------------------------------

int16_t TQvlBaseTable::NetUsers() {
  return FLockFile ? FLockFile->SessionCount() : 0;
}

// The lock file object keeps the header it read and its header lock's nesting count: the
// unlock thread changes both when it gives a lock back, so it is read under the mutex
// like every other use of the lock file.
void TQvlBaseTable::GetUsage(TQvlTableUsage& usage) {
  usage = TQvlTableUsage{};
  if (!FLockFile) {
    usage.UserCount = 1;
    return;
  }
  const TMutexHold hold(*this);
  FLockFile->GetLockInfo(usage);
}

// While this session holds a lock of the lock file (the deferred unlock keeps it between
// operations), no other session can have written the table: any write lock of another
// ends before this one is granted, and taking it compared the change counts already. Only
// without one is the lock file's header read.
int16_t TQvlBaseTable::CheckUpdate() {
  if (!FLockFile) return 0;
  const TMutexHold hold(*this);
  int16_t result = 0;
  if (FUnlockAction == tltNone && FLockFile->CheckUpdate()) {
    UpdateTable(FLockFile->TableChangeCount(), 0, FLockFile->TableIndexCount());
    result = 1;
  }
  return result;
}

void TQvlBaseTable::UpdateTable(int64_t tableChangeCount, int32_t, int16_t indexCount) {
  if (!GetActive() || FUpdating) return;
  if (BeginRead(true) < 0) return;
  FUpdating = true;
  try {
    FDataFile->Invalidate();
    if (int32_t(FDataFile->IndexNames().size()) < indexCount) {
      FDataFile->ReadIndexNames();
      AttachIndexNames();
    }
    for (auto& file : FIndexFiles)
      if (file && file->IsOpen) file->Update();
    if (Memo) Memo->Update();
    if (Blob) Blob->Update();
    if (FLockFile) {
      FLockFile->SetSessionChangeCount(tableChangeCount);
      int32_t from = 0, to = 0;
      while (FLockFile->ReadRecordMove(from, to)) {
        if (from < 1 || to < 1) throw EQvlEngine(52, {"record-move log"});
        NotifyRecordMoved(to, from);
      }
    }
    NotifyRelationChanged();
  } catch (const std::exception& e) {
    RecordException(e);
  }
  FUpdating = false;
  EndRead();
}
