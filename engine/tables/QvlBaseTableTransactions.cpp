// A table's part in transactions and in taking over what a dead session left: the lock
// file and the redo log objects, commit and rollback, recovery at open and after the lock
// file cleared dead sessions.
//
// A transaction writes the table's files only at its commit: the first write lock of the
// transaction writes the pages changed before it and creates the redo log; from then on
// the group flush is held back (the pages stay in the cache, the table keeps its write
// lock) until CommitModifications writes the group and only then deletes the log. So the
// files always hold either the state before the transaction or, once the commit's data
// file flush is through, the state after it; a commit cut short leaves the flush mark,
// whose repair brings the indexes and free chains to the records. A redo log that a dead
// session left therefore describes changes that never reached the files (or that its
// commit already made whole): the session that takes over recovers the journals and the
// flush, and deletes the log without replaying it. The log is replayed by the session's
// own rollback, which undoes its changes in the cache.
#include "QvlBaseTable.h"

#include "OsFile.h"
#include "OsFreshListing.h"
#include "QvlBlobFile.h"
#include "QvlCommitJournal.h"
#include "QvlDataFile.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlPageMan.h"
#include "QvlPageManJournal.h"
#include "QvlServices.h"
#include "hvCompoundFile.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"

std::unique_ptr<TQvlLockFile> TQvlBaseTable::CreateLockFile() {
  ThvFileSystem* fs = FServices->LockFileSystem();
  if (!fs) return nullptr;
  auto lock = std::make_unique<TQvlLockFile>(*fs);
  lock->SetSessionId(FServices->StationId);
  lock->SetSessionName(FServices->StationName);
  lock->SetLockingTimeout(FServices->LockingTimeout);
  lock->OnHijack = [this] { FHijacked = true; };
  lock->OnReleaseDeferred = [this] { return ReleaseDeferredLock(); };
  return lock;
}

std::unique_ptr<TQvlRedoLog> TQvlBaseTable::CreateRedoLog() {
  ThvFileSystem* fs = FileSystem();
  if (!fs) return nullptr;
  return std::make_unique<TQvlRedoLog>(*fs, RedoBaseName(), FLevel, IsRelFile, GetRecordSize(),
                                       ColumnCount());
}

// The redo log is a file of the data file's file system. In a container database that is
// the container: the log lies beside the data file when the data file's name has a
// directory, else at the root as "<container title>!<table name>" (the physical
// directory, where the lock files are, is outside the container).
std::string TQvlBaseTable::RedoBaseName() const {
  std::string name = ExtractFileName(FFileName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  if (FServices && FServices->DatabaseType() == dbtSingleFile) {
    const std::string dir = ExtractFileDir(FFileName);
    if (!dir.empty()) return IncludeTrailingPathDelimiter(dir) + name;
    if (auto* container = dynamic_cast<ThvCompoundFileIntf*>(FServices->DataFileSystem())) {
      std::string title = ExtractFileName(container->FileName());
      const size_t titleDot = title.rfind('.');
      if (titleDot != std::string::npos) title.resize(titleDot);
      return title + "!" + name;
    }
  }
  return PhysicalDirectory() + name;
}

int16_t TQvlBaseTable::CommitModifications() {
  if (!FRedoLog) return 0;
  if (FLogFailed) {
    // A change the log does not hold cannot be committed as part of the transaction.
    const std::string name = ExtractFileName(FRedoLog->FileName());
    UndoModifications();
    return FServices->SetLastError(3, TQvlArgs{name});
  }
  EnterMutex();
  FCommitting = true;
  const int16_t r = FlushFiles();
  FCommitting = false;
  if (r < 0) {
    // Reported here; the transaction stays open, its log kept for the rollback that the
    // catalog runs at once (the process then sees the state before it again).
    FWriteError = 0;
    LeaveMutex();
    return r;
  }
  FRedoLog->Erase();
  FRedoLog.reset();
  LeaveMutex();
  return 0;
}

void TQvlBaseTable::AbandonTransaction() {
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  EnterMutex();
  FWriteError = 0;
  if (FRedoLog) {
    FRedoLog->Erase();
    FRedoLog.reset();
  }
  FLogFailed = false;
  Undo();
  ReloadFromFiles();
  NotifyRelationChanged();
  FWriteError = 0;
  LeaveMutex();
  FServices->SetLastErrorMsgPos(code, message, 0, "");
}

std::string TQvlBaseTable::CommitPointer() const {
  return CommitPointerName(RedoBaseName());
}

int16_t TQvlBaseTable::PrepareCommit(std::vector<TQvlCommitJournalEntry>& entries) {
  if (!FRedoLog) return 0;
  if (FLogFailed) return FServices->SetLastError(3, TQvlArgs{ExtractFileName(FRedoLog->FileName())});
  EnterMutex();
  const std::vector<TQvlClientStorage*> storages = Storages();
  int16_t r = 0;
  try {
    for (TQvlClientStorage* storage : storages)
      storage->SetHoldCommit(true);
  } catch (const std::exception&) {
    r = FServices->SetLastError(3, TQvlArgs{GetFullName()});
  }
  FCommitting = FPreparing = true;
  if (r == 0) r = FlushFiles();
  FCommitting = FPreparing = false;
  if (r == 0) {
    const std::string pointer = CommitPointer();
    for (TQvlClientStorage* storage : storages)
      if (const int32_t tiles = storage->PreparedTileCount(); tiles >= 0)
        entries.push_back({pointer, storage->JournalName(), tiles});
  }
  if (r < 0) FWriteError = 0; // reported here
  LeaveMutex();
  return r;
}

int16_t TQvlBaseTable::FinishCommit() {
  if (!FRedoLog) return 0;
  EnterMutex();
  int16_t r = 0;
  for (TQvlClientStorage* storage : Storages()) {
    try {
      storage->CommitPrepared();
    } catch (const std::exception&) {
      // Committed by the commit journal: the pointer file stays, so the next open
      // completes this file's journal from it.
      if (r == 0) r = FServices->SetLastError(3, TQvlArgs{ExtractFileName(storage->Name())});
    }
  }
  ThvFileSystem* fs = FDataFile->FileSystem();
  if (r == 0) {
    if (!FFlushInterrupted) fs->DeleteFile(FlushMarkName());
    fs->DeleteFile(CommitPointer());
  }
  FRedoLog->Erase();
  FRedoLog.reset();
  LeaveMutex();
  return r;
}

void TQvlBaseTable::AbortCommit() {
  if (!FRedoLog) return;
  AbandonTransaction();
  FileSystem()->DeleteFile(CommitPointer());
}

int16_t TQvlBaseTable::UndoModifications() {
  if (!FRedoLog) return 0;
  EnterMutex();
  // A failed flush waiting to be reported must not stop the rollback's own changes, which
  // only go to the cache; it is reported afterwards as before.
  const int16_t pendingWriteError = FWriteError;
  FWriteError = 0;
  FRollingBack = true;
  int16_t r = ReplayRedoLog();
  if (r < 0 || FRedoLog->Damaged() || FLogFailed) {
    // The replay could not undo everything: the transaction's pages are dropped from the
    // cache instead, which leaves the files' state from before the transaction.
    const int16_t code = r;
    Undo();
    ReloadFromFiles();
    NotifyRelationChanged();
    if (code < 0) r = code;
  }
  FRollingBack = false;
  if (FWriteError == 0) FWriteError = pendingWriteError;
  FRedoLog->Erase();
  FRedoLog.reset();
  FLogFailed = false;
  LeaveMutex();
  return r;
}

int16_t TQvlBaseTable::ReplayRedoLog() {
  const size_t size = size_t(std::max(GetRecordSize(), 1));
  std::vector<uint8_t> current(size), before(size);
  auto largeColumns = [&](auto action) {
    for (int16_t i = 1; i <= ColumnCount(); ++i) {
      const int16_t code = Column(i).ColumnType();
      if (code == qctMemo || code == qctBlob || code == qctWideMemo) action(Column(i).Position);
    }
  };
  int16_t r = 0;
  while (r >= 0 && FRedoLog->ReadPriorAction()) {
    const int32_t n = FRedoLog->LastActionRecordNo();
    const TQvlBlobDataList& blobs = FRedoLog->LastActionBlobs();
    std::copy_n(FRedoLog->LastActionRecBuffer().begin(), size_t(GetRecordSize()), before.begin());
    switch (FRedoLog->LastActionKind()) {
    case takInsert:
      r = ReadRecord(n, current.data());
      if (r >= 0) r = DeleteRecord(current.data(), n);
      break;
    case takUpdate:
      r = ReadRecord(n, current.data());
      if (r < 0) break;
      // The old values go into the chains the record has now.
      largeColumns([&](int32_t pos) { std::memcpy(before.data() + pos, current.data() + pos, 4); });
      r = ReplaceRecord(before.data(), current.data(), blobs, n);
      break;
    case takDelete: {
      largeColumns([&](int32_t pos) { std::memset(before.data() + pos, 0, 4); });
      if (FDataFile->GetCanDelete() || n > GetRecordCount()) {
        const int32_t added = AppendRecord(before.data(), blobs);
        r = added < 0 ? int16_t(added) : 0;
        break;
      }
      // The gap was filled with the last record: the record comes back at its number and
      // the one that was moved there goes back to the end with its own chains.
      r = ReadRecord(n, current.data());
      if (r >= 0) r = ReplaceRecord(before.data(), current.data(), blobs, n);
      if (r >= 0) {
        const int32_t added = AppendRecord(current.data(), {});
        r = added < 0 ? int16_t(added) : 0;
      }
      break;
    }
    default:
      break;
    }
  }
  return r;
}

void TQvlBaseTable::RecoverJournals() {
  auto recover = [](TQvlClientStorage* storage) {
    try {
      if (storage) storage->RecoverJournal();
    } catch (const std::exception&) {
      // The file's own reads report what is wrong with it.
    }
  };
  ThvFileSystem* fs = FileSystem();
  if (FDataFile && FDataFile->IsOpen())
    recover(FDataFile->Storage());
  else
    RecoverFileJournal(fs, FFileName);
  if (Memo && Memo->IsOpen())
    recover(Memo->Storage());
  else if (!FDataFile || FHasMemo)
    RecoverFileJournal(fs, TableFileName(FileStem(FFileName), tfkMemo, FLevel));
  if (Blob && Blob->IsOpen())
    recover(Blob->Storage());
  else if (!FDataFile || FHasBlob)
    RecoverFileJournal(fs, TableFileName(FileStem(FFileName), tfkBlob, FLevel));
  for (auto& file : FIndexFiles) {
    if (!file) continue;
    if (file->IsOpen)
      recover(file->Storage());
    else
      RecoverFileJournal(GetIndexFileSystem(file->Kind()), file->FileName());
  }
  for (auto& index : FFullTextIndexes) {
    if (index->IsOpen())
      recover(index->Storage());
    else
      RecoverFileJournal(fs, index->FileName());
  }
  if (FDataFile && FDataFile->IsOpen()) ReloadFromFiles();
}

void TQvlBaseTable::ReloadFromFiles() {
  FDataFile->Invalidate();
  for (auto& file : FIndexFiles)
    if (file && file->IsOpen) file->Update();
  for (auto& index : FFullTextIndexes) {
    try {
      index->Update();
    } catch (const std::exception&) {
    }
  }
  if (Memo) Memo->Update();
  if (Blob) Blob->Update();
}

int16_t TQvlBaseTable::RecoverDeadTransaction() {
  if (FRedoLog || Temporary) return 0; // this session's own transaction
  std::unique_ptr<TQvlRedoLog> log = CreateRedoLog();
  // None, one a live session still holds, or one with a wrong tag: nothing to do.
  const int16_t r = log ? log->Open() : -2;
  if (r < 0 && r != -4) return 0;
  log->Erase();
  return 1;
}

bool TQvlBaseTable::LeftoversExist() {
  if (!FLockFile || GetReadOnly() || Temporary) return false;
  ThvFileSystem* fs = FileSystem();
  if (!fs || !fs->NeedsCrashSafety()) return false;
  // The names looked up: one reading of the table's directory, made now (an enclosing
  // scope's reading may predate the lock just taken, and a dead writer's files with it).
  TOsFreshListingScope listings;
  const auto journal = [](ThvFileSystem* f, const std::string& name) {
    return f && f->FileExists(TQvlJournal::NameFor(name));
  };
  if (fs->FileExists(FlushMarkName()) || fs->FileExists(CommitPointer())) return true;
  if (!FRedoLog) {
    const std::unique_ptr<TQvlRedoLog> log = CreateRedoLog();
    if (log && fs->FileExists(log->FileName())) return true;
  }
  if (journal(fs, FFileName)) return true;
  if ((!FDataFile || FHasMemo) && journal(fs, TableFileName(FileStem(FFileName), tfkMemo, FLevel)))
    return true;
  if ((!FDataFile || FHasBlob) && journal(fs, TableFileName(FileStem(FFileName), tfkBlob, FLevel)))
    return true;
  for (auto& file : FIndexFiles)
    if (file && journal(GetIndexFileSystem(file->Kind()), file->FileName())) return true;
  for (auto& index : FFullTextIndexes)
    if (journal(fs, index->FileName())) return true;
  return false;
}

bool TQvlBaseTable::TakeOver(bool wait) {
  if (FRecovering) return true;
  if (FLockFile && FUnlockAction < tltWrite) {
    const bool counted = FReadLocks > 0 || FUpgradeLocks > 0 || FWriteLocks > 0;
    bool granted;
    if (!counted) {
      // Nothing was read under the lock kept: it goes back, and the write lock is waited
      // for holding nothing.
      AdjustFileLock();
      granted = FLockFile->LockTable(FUnlockAction, tltWrite, !wait);
    } else {
      granted = FLockFile->LockTable(FUnlockAction, tltWrite, true);
    }
    if (!granted) {
      FHijacked = true; // tried again at the next lock
      return false;
    }
    FUnlockAction = tltWrite;
  }
  RecoverLeftovers();
  return true;
}

void TQvlBaseTable::RecoverLeftovers() {
  // A commit over several tables that the dead session left decides first whether the
  // journals of this table's files are to be replayed; when its part here cannot be
  // completed yet (a full disk), nothing is recovered and the next lock tries again.
  ThvFileSystem* fs = FileSystem();
  if (fs && fs->FileExists(CommitPointer()) && ResolveCommitPointer(*fs, CommitPointer()) < 0) {
    FHijacked = true;
    return;
  }
  FHijacked = false;
  FRecovering = true;
  ++FWriteLocks;
  try {
    RecoverJournals();
    if (FlushMarkExists()) {
      // The files may hold two flushes' states, the data file's the older: free chains
      // and indexes are built again from the records, which needs the indexes attached.
      FFlushInterrupted = true;
      if (FSetUp && GetActive()) RepairInterruptedFlush();
    } else if (FFlushInterrupted && FSetUp) {
      FFlushInterrupted = false; // repaired by another session meanwhile
    }
    RecoverDeadTransaction();
  } catch (...) {
    --FWriteLocks;
    FRecovering = false;
    throw;
  }
  --FWriteLocks;
  FRecovering = false;
  if (GetActive()) NotifyRelationChanged();
}

void TQvlBaseTable::RecoverBeforeOpen(ThvFileSystem* fs, const std::string& fileName) {
  if (GetReadOnly() || GetExclusive() || !fs) return;
  if (!FLockFile) {
    RecoverFileJournal(fs, fileName); // alone with the files
    return;
  }
  if (!fs->FileExists(TQvlJournal::NameFor(fileName))) return;
  const TMutexHold hold(*this);
  if (TakeOver(true)) AdjustFileLock();
}

void TQvlBaseTable::RecoverAfterHijack() {
  if (!FHijacked || FRecovering || !FLockFile || !GetActive() || GetReadOnly()) return;
  if (!LeftoversExist()) {
    FHijacked = false;
    FFlushInterrupted = false; // its mark repaired by another session
    return;
  }
  TakeOver(false);
  AdjustFileLock();
}
