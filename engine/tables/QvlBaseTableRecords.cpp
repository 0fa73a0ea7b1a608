// Record operations of the base table: initialising, reading, appending, replacing and
// deleting records with their index keys, checks, memo and blob values; record ids and
// calculated columns.
//
// Every change runs under an upgrade lock around its checks and a write lock around the
// changes. A change that fails part-way takes back what it did: the keys it added, the
// chains it wrote (and the old chains it would have freed).
#include "QvlBaseTable.h"

#include "AnsiCodePage.h"
#include "QvlBPlusDataFile.h"
#include "QvlBlobFile.h"
#include "QvlCommon.h"
#include "QvlDataFile.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexFile.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "hvBytes.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Ends a lock on every exit of the scope it was taken in.
class TLockScope {
public:
  explicit TLockScope(std::function<void()> end) : FEnd(std::move(end)) {}
  ~TLockScope() {
    if (FEnd) FEnd();
  }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

private:
  std::function<void()> FEnd;
};

// The error is recorded already: the operation answers result (the silent code when
// there is none).
[[noreturn]] void Recorded(int16_t result = -QvlSilentErrorCode) {
  throw EQvlRecorded(result);
}

// A callback's negative result ends the operation with that result.
void Heard(int16_t result) {
  if (result < 0) Recorded(result);
}

bool IsLargeValueType(int16_t code) {
  return code == qctMemo || code == qctBlob || code == qctWideMemo;
}

std::string WideBytes(const WideString& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i)
    StoreLE<uint16_t>(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, uint16_t(text[i]));
  return bytes;
}

} // namespace

// ---- initialising and reading ------------------------------------------------------------

int16_t TQvlBaseTable::InitRecord(uint8_t* recBuffer, bool preset) {
  std::memset(recBuffer, 0, size_t(GetRecordSize()));
  const int32_t firstDay = PackDate(1, 1, 1);
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const TQvlColumnDef& c = Column(i);
    if (c.Nullable()) continue;
    if (c.ColumnType() == qctDate)
      SetInt32Field(recBuffer, c.Position, c.Size, false, firstDay, FLevel, c.HasNullByte());
    else if (c.ColumnType() == qctDateTime)
      SetTimeStampField(recBuffer, c.Position, c.Size, false, TQvlTimeStamp{firstDay, 0}, FLevel,
                        c.HasNullByte());
  }
  if (preset && FRecordIdFieldNo > 0) return SetAutoNum(recBuffer);
  return 0;
}

int16_t TQvlBaseTable::ReadRecord(int32_t recNo, uint8_t* recBuffer) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  int16_t r = BeginRead(true);
  if (r < 0) return r;
  r = int16_t(FDataFile->ReadRecord(recNo, recBuffer));
  EndRead();
  return r < 0 ? r : int16_t(0);
}

int32_t TQvlBaseTable::ReadNextRecords(int32_t afterRecNo, int32_t maxCount, uint8_t* buffer,
                                       int32_t* recNos) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (maxCount < 1) return 0;
  const int16_t locked = BeginRead(true);
  if (locked < 0) return locked;
  TLockScope lock([this] { EndRead(); });
  // The numbers are taken under the lock: the lock brought another process's change in.
  TQvlDataFile& file = *FDataFile;
  const int64_t size = file.RecordSize();
  int32_t count = 0;
  for (int32_t recNo = afterRecNo < 1 ? file.GetFirstRecordNo() : file.GetNextRecordNo(afterRecNo);
       recNo >= 1 && count < maxCount; recNo = file.GetNextRecordNo(recNo))
    recNos[count++] = recNo;
  for (int32_t i = 0; i < count;) {
    int32_t run = 1;
    while (i + run < count && recNos[i + run] == recNos[i] + run)
      ++run;
    if (file.ReadRecords(recNos[i], run, buffer + i * size) < 0) {
      // The records of the run before the one that fails still count.
      for (int32_t j = 0; j < run; ++j) {
        const int32_t r = file.ReadRecord(recNos[i + j], buffer + (i + j) * size);
        if (r < 0) return i + j > 0 ? i + j : r;
      }
    }
    i += run;
  }
  return count;
}

int32_t TQvlBaseTable::GetFirstRecordNo() {
  return GetActive() ? FDataFile->GetFirstRecordNo() : -19;
}
int32_t TQvlBaseTable::GetNextRecordNo(int32_t recNo) {
  return GetActive() ? FDataFile->GetNextRecordNo(recNo) : -19;
}
int32_t TQvlBaseTable::GetPrevRecordNo(int32_t recNo) {
  return GetActive() ? FDataFile->GetPrevRecordNo(recNo) : -19;
}
int32_t TQvlBaseTable::GetLastRecordNo() {
  return GetActive() ? FDataFile->GetLastRecordNo() : -19;
}

int32_t TQvlBaseTable::NewRecordNo(const uint8_t* recBuffer) {
  if (FDataFile->GetCanDelete()) return LoadLE<int32_t>(recBuffer);
  return FDataFile->RecordCount() + 1;
}

// ---- checks ---------------------------------------------------------------------------------

void TQvlBaseTable::CheckUniqueKeys(const uint8_t* recBuffer, int32_t recordNo) {
  TQvlLongIndexInfo& key = ScratchKey(0);
  TQvlLongIndexInfo& found = ScratchKey(1);
  for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file) continue;
    if (!CheckIndexOpen(TQvlIndexNo(i), false)) {
      // The open's own account of the damage stays; any other failure is the index lost.
      if (FServices->LastErrorCode() != 95)
        FServices->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string());
      Recorded();
    }
    if (!file->MustBeUnique()) continue;
    const TQvlSortDef& def = file->IndexDef();
    const int32_t size = CalcIndexInfo(recBuffer, def, recordNo, key);
    if (size < 0) Recorded();
    std::memcpy(Item(found), Item(key), size_t(file->IndSize()));
    found.DateiVerweis = 0;
    const int16_t r = file->Suche_Index(Item(found));
    if (r < -1) Recorded();
    if (r == 0 && IsSameIndexInfo(Item(key), Item(found), def) && found.DateiVerweis != recordNo) {
      // A unique index never holds two keys of one value: when it holds them beside the
      // value met or beside the record's own stored key, its definition (a flag in its
      // file) does not fit its keys, and the change is no duplicate of it.
      bool twice = HoldsTwoKeys(*file, Item(found));
      if (!twice && recordNo >= 1 && recordNo <= FDataFile->GetLastRecordNo()) {
        std::vector<uint8_t> stored(size_t(std::max(GetRecordSize(), 1)));
        auto own = std::make_unique<TQvlLongIndexInfo>();
        twice = FDataFile->ReadRecord(recordNo, stored.data()) >= 0 &&
                CalcIndexInfo(stored.data(), def, recordNo, *own) > 0 &&
                HoldsTwoKeys(*file, Item(*own));
      }
      if (twice) {
        file->FailDamaged(28, file->Name());
        Recorded();
      }
      throw EQvlEngine(30, {CalcIndexSpecification(def, true, false, 0, false)});
    }
  }
}

bool TQvlBaseTable::HoldsTwoKeys(TQvlIndexFile& file, const uint8_t* key) {
  const TQvlSortDef& def = file.IndexDef();
  auto first = std::make_unique<TQvlLongIndexInfo>();
  auto next = std::make_unique<TQvlLongIndexInfo>();
  std::memcpy(Item(*first), key, size_t(file.IndSize()));
  first->DateiVerweis = 0; // the first key of the value
  int16_t r = file.Suche_Index(Item(*first));
  if (r < -1) Recorded();
  if (r != 0 || !IsSameIndexInfo(key, Item(*first), def)) return false;
  std::memcpy(Item(*next), Item(*first), size_t(file.IndSize()));
  r = file.Naechster_Index(Item(*next));
  if (r < -1) Recorded();
  return r == 0 && IsSameIndexInfo(Item(*first), Item(*next), def);
}

void TQvlBaseTable::CheckConstraints(uint8_t* recBuffer) {
  for (int32_t i = 0; i < FChecks.Count(); ++i) {
    TQvlCheckDef* check = GetConstraint(i);
    TQvlCondition* condition = check ? check->Condition() : nullptr;
    if (!condition) continue;
    if (!condition->Evaluate(FRltnIdx, recBuffer)) throw EQvlEngine(167, {condition->Source()});
  }
}

void TQvlBaseTable::CheckForeignKeys(uint8_t* recBuffer) {
  if (!OnCheckReferentialIntegrity) return;
  for (int32_t i = 0; i < FForeignKeyDefs.Count(); ++i)
    Heard(OnCheckReferentialIntegrity(this, GetIntegrityRule(i), recBuffer));
}

// ---- index maintenance ---------------------------------------------------------------------

int16_t TQvlBaseTable::AddRecordToIndexes(const uint8_t* recBuffer, int32_t recNo) {
  TQvlLongIndexInfo& key = ScratchKey(0);
  for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file || !CheckIndexOpen(TQvlIndexNo(i), false)) continue;
    int16_t r = -4;
    try {
      const int32_t size = CalcIndexInfo(recBuffer, file->IndexDef(), recNo, key);
      if (size >= 0) r = file->Add_Index(Item(key), size);
    } catch (const std::exception&) {
      r = -4; // a key that cannot be built (an expression that fails) is refused
    }
    if (r < 0) {
      file->FailDamaged(4, file->Name());
      RemoveRecordFromIndexes(recBuffer, recNo, TQvlIndexNo(i));
      return r == -4 ? r : int16_t(-4);
    }
  }
  return 0;
}

// Removes the record's keys from the indexes before upTo (all of them for upTo 52).
void TQvlBaseTable::RemoveRecordFromIndexes(const uint8_t* recBuffer, int32_t recNo,
                                            TQvlIndexNo upTo) {
  TQvlLongIndexInfo& key = ScratchKey(0);
  for (int32_t i = GetFirstIndexNo(); i < upTo && i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file || !file->IsOpen) continue;
    bool removed = false;
    try {
      removed = CalcIndexInfo(recBuffer, file->IndexDef(), recNo, key) >= 0 &&
                file->Loesche_Index(Item(key)) >= 0;
    } catch (const std::exception&) {
    }
    if (!removed) RebuildAfterFailure(TQvlIndexNo(i));
  }
}

int16_t TQvlBaseTable::ReplaceRecordToIndexes(const uint8_t* recBuffer,
                                              const uint8_t* origRecBuffer, int32_t recordNo) {
  TQvlLongIndexInfo& newKey = ScratchKey(0);
  TQvlLongIndexInfo& oldKey = ScratchKey(1);
  int16_t result = 0;
  for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file || !CheckIndexOpen(TQvlIndexNo(i), false)) continue;
    const TQvlSortDef& def = file->IndexDef();
    bool deleted = false, added = false;
    try {
      const int32_t newSize = CalcIndexInfo(recBuffer, def, recordNo, newKey);
      const int32_t oldSize = CalcIndexInfo(origRecBuffer, def, recordNo, oldKey);
      if (newSize == oldSize && newSize > 0 &&
          std::memcmp(Item(newKey), Item(oldKey), size_t(newSize)) == 0)
        continue;
      deleted = oldSize > 0 && file->Loesche_Index(Item(oldKey)) >= 0;
      added = newSize > 0 && file->Add_Index(Item(newKey), newSize) >= 0;
    } catch (const std::exception&) {
    }
    if (!added) {
      file->FailDamaged(4, file->Name());
      result = -4;
    } else if (!deleted && result == 0) {
      file->FailDamaged(5, file->Name());
      result = -5;
    }
    if (!added || !deleted) RebuildAfterFailure(TQvlIndexNo(i));
  }
  return result;
}

void TQvlBaseTable::RebuildAfterFailure(TQvlIndexNo indexNo) {
  TQvlIndexFile* file = FIndexFiles[size_t(indexNo)].get();
  if (!file) return;
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  const bool readOnly = file->ReadOnly();
  file->SetOpenMode(false, file->Exclusive());
  const int16_t r = ErzeugeIndexFile(indexNo, FCapacity, true, nullptr);
  file->SetOpenMode(readOnly, file->Exclusive());
  if (r < 0) {
    file->Close();
    file->IsLost = true;
  }
  // The failure that caused the rebuild stays the last error.
  FServices->SetLastErrorMsgPos(code, message, 0, "");
}

int16_t TQvlBaseTable::FlushIndexBuild(TQvlIndexFile* file) {
  // Holding the write lock, the whole group is written, so the index never reaches the
  // disk ahead of the records it was built from. Without it, no change of this object is
  // waiting to be written and the index alone is.
  if (FWriteLocks > 0 || FUnlockAction == tltWrite) {
    EnterMutex();
    const int16_t r = FlushFiles();
    LeaveMutex();
    return r;
  }
  return file->Flush();
}

// ---- large values ---------------------------------------------------------------------------

TQvlBlockedBinaryFile* TQvlBaseTable::LargeValueFile(int16_t columnType) const {
  if (columnType == qctMemo) return Memo.get();
  if (columnType == qctBlob || columnType == qctWideMemo) return Blob.get();
  return nullptr;
}

int16_t TQvlBaseTable::WriteLargeValue(uint8_t* recordPtr, int16_t fieldNo,
                                       const std::string& bytes, bool freeOld,
                                       TWrittenValue* written) {
  const int16_t code = Column(fieldNo).ColumnType();
  TQvlBlockedBinaryFile* file = LargeValueFile(code);
  if (!file) return FServices->SetLastError(code == qctMemo ? 31 : 111, TQvlArgs{FStdName});
  int32_t old = 0;
  GetBlockIdx(recordPtr, fieldNo, old);
  const int32_t n = file->WriteString(freeOld ? old : 0, bytes);
  if (n < 0) return LargeValueFailure(n, *file);
  SetBlockIdx(recordPtr, fieldNo, n);
  if (written) *written = TWrittenValue{fieldNo, old, n};
  return 0;
}

void TQvlBaseTable::WriteLargeValues(uint8_t* recBuffer, const TQvlBlobDataList& blobs,
                                     bool freeOld, std::vector<TWrittenValue>& written) {
  written.clear();
  for (const TQvlBlobData& value : blobs) {
    if (value.FieldNo < 1 || value.FieldNo > ColumnCount()) continue;
    const int16_t fieldNo = int16_t(value.FieldNo);
    const int16_t code = Column(fieldNo).ColumnType();
    if (!IsLargeValueType(code)) continue;
    TWrittenValue w{};
    const std::string bytes = code == qctWideMemo ? WideBytes(value.WideData) : value.AnsiData;
    if (WriteLargeValue(recBuffer, fieldNo, bytes, freeOld, &w) < 0) {
      UndoLargeValues(recBuffer, written, freeOld);
      Recorded();
    }
    written.push_back(w);
  }
}

void TQvlBaseTable::UndoLargeValues(uint8_t* recBuffer, const std::vector<TWrittenValue>& written,
                                    bool freedOld) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    TQvlBlockedBinaryFile* file = LargeValueFile(Column(it->FieldNo).ColumnType());
    if (!file) continue;
    if (it->NewBlock > 0) file->WriteString(it->NewBlock, AnsiString());
    if (freedOld && it->OldBlock > 0) file->CancelDeferredFree(it->OldBlock);
    SetBlockIdx(recBuffer, it->FieldNo, it->OldBlock);
  }
}

void TQvlBaseTable::FreeLargeValues(uint8_t* recBuffer) {
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const int16_t code = Column(i).ColumnType();
    if (!IsLargeValueType(code)) continue;
    int32_t block = 0;
    GetBlockIdx(recBuffer, i, block);
    if (block == 0) continue;
    TQvlBlockedBinaryFile* file = LargeValueFile(code);
    if (!file) continue;
    const int32_t r = file->WriteString(block, AnsiString());
    if (r < 0) Recorded(LargeValueFailure(r, *file));
    SetBlockIdx(recBuffer, i, 0);
  }
}

void TQvlBaseTable::CheckLargeValuesFreeable(const uint8_t* recBuffer) {
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const int16_t code = Column(i).ColumnType();
    if (!IsLargeValueType(code)) continue;
    int32_t block = 0;
    GetBlockIdx(recBuffer, i, block);
    TQvlBlockedBinaryFile* file = block != 0 ? LargeValueFile(code) : nullptr;
    if (file && file->Damaged()) Recorded(LargeValueFailure(-113, *file));
  }
}

void TQvlBaseTable::CollectLargeValues(const uint8_t* recBuffer, TQvlBlobDataList& values) {
  values.assign(size_t(ColumnCount()), TQvlBlobData{});
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const int16_t code = Column(i).ColumnType();
    if (!IsLargeValueType(code)) continue;
    TQvlBlobData& value = values[size_t(i - 1)];
    value.FieldNo = i;
    if (code == qctMemo)
      ReadMemoStringOf(recBuffer, i, value.AnsiData, -1, false);
    else if (code == qctBlob)
      ReadBlobDataOf(recBuffer, i, value.AnsiData);
    else
      ReadBlobDataWideOf(recBuffer, i, value.WideData);
  }
}

void TQvlBaseTable::LogAction(TQvlTableActionKind kind, int32_t recNo,
                              const TQvlBlobDataList& values, const uint8_t* recBuffer) {
  if (Temporary || FRollingBack || FServices->IsolationLevel() == tilNone || !FRedoLog) return;
  try {
    switch (kind) {
    case takInsert:
      FRedoLog->LogInsert(recNo);
      break;
    case takUpdate:
      FRedoLog->LogUpdate(recNo, recBuffer, values);
      break;
    case takDelete:
      FRedoLog->LogDelete(recNo, recBuffer, values);
      break;
    default:
      break;
    }
  } catch (const EQvlEngine&) {
    // The change is in the cache but not in the log: the commit refuses, and the rollback
    // drops the transaction's pages instead of replaying.
    FLogFailed = true;
    throw;
  }
}

// ---- appending -------------------------------------------------------------------------------

int32_t TQvlBaseTable::AppendRecord(uint8_t* recBuffer, const TQvlBlobDataList& blobs) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  // A statement's scratch table filled under the write lock its caller holds takes no
  // lock of its own per record: nobody else opens it, and the held lock keeps the
  // deferred unlock (and its flush) away until the fill ends. Its record count reaches
  // the file's header when the file is written.
  const bool held = FWriteLocks > 0 && FWriteError == 0 && IsPrivateScratch();
  int16_t r = held ? int16_t(0) : BeginUpgrade(true);
  if (r < 0) return r;
  TLockScope upgrade(held ? std::function<void()>() : [this] { EndUpgrade(); });
  try {
    if (!FDataFile->CanAppend()) throw EQvlEngine(171, {GetFullName()});
    const int32_t recNo = NewRecordNo(recBuffer);
    if (FDataFile->GetCanDelete()) {
      // Records of a B+tree data file are numbered by their record id: one id, one record.
      if (recNo < 1) throw EQvlEngine(47, {Column(1).Name});
      if (FDataFile->ReadRecord(recNo, FStoredBuffer.data()) >= 0)
        throw EQvlEngine(30, {Column(1).Name});
      FServices->ClearLastError();
    }
    if (!FRollingBack) {
      CheckUniqueKeys(recBuffer, recNo);
      CheckConstraints(recBuffer);
      CheckForeignKeys(recBuffer);
    }
    r = held ? int16_t(0) : BeginWrite(true);
    if (r < 0) return r;
    TLockScope write(held ? std::function<void()>() : [this] { EndWrite(); });
    // A new record owns no chain yet: a block index it carries (a copy of a record) is not
    // freed when its value is written.
    WriteLargeValues(recBuffer, blobs, false, FWritten);
    const int16_t added = AddRecordToIndexes(recBuffer, recNo);
    if (added < 0) {
      UndoLargeValues(recBuffer, FWritten, false);
      return added;
    }
    const int32_t inserted =
        held ? FDataFile->InsertRecordUncounted(recBuffer) : FDataFile->InsertRecord(recBuffer);
    if (inserted < 0) {
      // Nothing of the refused record stays behind: its keys and its chains go.
      const int16_t code = FServices->LastErrorCode();
      const std::string message = FServices->LastErrorMsg();
      RemoveRecordFromIndexes(recBuffer, recNo, IndexSlots);
      UndoLargeValues(recBuffer, FWritten, false);
      FServices->SetLastErrorMsgPos(code, message, 0, "");
      Recorded();
    }
    FullTextAppended(recBuffer, inserted);
    NotifyRelationChanged();
    LogAction(takInsert, inserted, {}, recBuffer);
    return inserted;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// ---- replacing
// -----------------------------------------------------------------------------------

int16_t TQvlBaseTable::ReplaceRecord(uint8_t* recBuffer, uint8_t* origRecBuffer,
                                     const TQvlBlobDataList& blobs, int32_t recNo) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (!(FRights & tarEdit)) return FServices->SetLastError(160, TQvlArgs{GetFullName()});
  int16_t r = BeginUpgrade(true);
  if (r < 0) return r;
  TLockScope upgrade([this] { EndUpgrade(); });
  try {
    if (FDataFile->GetCanDelete() && LoadLE<int32_t>(recBuffer) != recNo)
      throw EQvlEngine(157, {Column(1).Name}); // the record id is the record's number
    if (!FRollingBack) {
      CheckUniqueKeys(recBuffer, recNo);
      CheckConstraints(recBuffer);
      CheckForeignKeys(recBuffer);
      if (OnExecuteUpdateIntegrityRules)
        Heard(OnExecuteUpdateIntegrityRules(this, recBuffer, origRecBuffer, true));
    }
    TQvlBlobDataList oldValues, oldStrings;
    if (FServices->IsolationLevel() != tilNone && FRedoLog)
      CollectLargeValues(origRecBuffer, oldValues);
    if (HasFullTextIndexes()) CollectFullTextStrings(origRecBuffer, oldStrings);
    r = BeginWrite(true);
    if (r < 0) return r;
    int16_t indexResult = 0;
    {
      TLockScope write([this] { EndWrite(); });
      WriteLargeValues(recBuffer, blobs, true, FWritten);
      if (FDataFile->WriteRecord(recNo, recBuffer) < 0) {
        UndoLargeValues(recBuffer, FWritten, true);
        throw EQvlEngine(3, {GetFullName()});
      }
      indexResult = ReplaceRecordToIndexes(recBuffer, origRecBuffer, recNo);
      FullTextReplaced(oldStrings, recBuffer, recNo);
      NotifyRecordChanged(recNo);
      LogAction(takUpdate, recNo, oldValues, origRecBuffer);
    }
    if (!FRollingBack && OnExecuteUpdateIntegrityRules)
      Heard(OnExecuteUpdateIntegrityRules(this, recBuffer, origRecBuffer, false));
    // An index that could not follow the change was rebuilt (or marked lost); the
    // replace itself reports the failure.
    return indexResult;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// ---- deleting
// --------------------------------------------------------------------------------------

int16_t TQvlBaseTable::DeleteRecord(uint8_t* recBuffer, int32_t recNo) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  // A table opened without the right (read-only) loses no record; a rollback takes back
  // what the table itself wrote; a statement's own scratch tables are emptied by it.
  if (!(FRights & tarDelete) && !FRollingBack && !Temporary)
    return FServices->SetLastError(160, TQvlArgs{FStdName});
  int16_t r = WaitUpgrade();
  if (r < 0) return r;
  TLockScope upgrade([this] { EndUpgrade(); });
  try {
    const bool inPlace = FDataFile->GetCanDelete();
    // The keys and chains to remove are those of the stored record, whatever the caller's
    // buffer holds.
    if (recNo < 1 || (!inPlace && recNo > FDataFile->RecordCount()) ||
        FDataFile->ReadRecord(recNo, FStoredBuffer.data()) < 0)
      throw EQvlEngine(19, {FStdName});
    Heard(CheckEdit(recNo, nullptr));
    EndEdit(recNo);
    if (!FRollingBack && OnExecuteDeleteIntegrityRules)
      Heard(OnExecuteDeleteIntegrityRules(this, nullptr, recBuffer, true));
    TQvlBlobDataList oldValues, oldStrings, movedStrings;
    if (FServices->IsolationLevel() != tilNone && FRedoLog)
      CollectLargeValues(FStoredBuffer.data(), oldValues);
    if (HasFullTextIndexes()) CollectFullTextStrings(FStoredBuffer.data(), oldStrings);
    CheckLargeValuesFreeable(FStoredBuffer.data());
    r = WaitWrite();
    if (r < 0) return r;
    int32_t moved = 0;
    const int32_t last = FDataFile->GetLastRecordNo();
    std::vector<TQvlIndexNo> stale;
    {
      TLockScope write([this] { EndWrite(); });
      TQvlLongIndexInfo& key = ScratchKey(0);
      // The record's keys go first; a failure puts back those removed so far.
      for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i) {
        TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
        if (!file || !CheckIndexOpen(TQvlIndexNo(i), false)) continue;
        bool removed = false;
        try {
          const int32_t size = CalcIndexInfo(FStoredBuffer.data(), file->IndexDef(), recNo, key);
          removed = size >= 0 && file->Loesche_Index(Item(key)) >= 0;
        } catch (const std::exception&) {
        }
        if (!removed) {
          file->FailDamaged(5, file->Name());
          for (int32_t j = GetFirstIndexNo(); j < i; ++j) {
            TQvlIndexFile* back = FIndexFiles[size_t(j)].get();
            if (!back || !back->IsOpen) continue;
            bool restored = false;
            try {
              const int32_t n = CalcIndexInfo(FStoredBuffer.data(), back->IndexDef(), recNo, key);
              restored = n >= 0 && back->Add_Index(Item(key), n) >= 0;
            } catch (const std::exception&) {
            }
            if (!restored) RebuildAfterFailure(TQvlIndexNo(j));
          }
          Recorded();
        }
      }
      if (!inPlace && recNo != last) {
        // The heap's gap is filled with its last record.
        if (FDataFile->ReadRecord(last, FMoveBuffer.data()) < 0) Recorded();
        for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i) {
          TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
          if (!file || !CheckIndexOpen(TQvlIndexNo(i), false)) continue;
          const TQvlSortDef& def = file->IndexDef();
          bool moved = false;
          try {
            // The moved record's key changes only in its record number: it mostly keeps
            // its place in the tree.
            TQvlLongIndexInfo& movedKey = ScratchKey(1);
            const int32_t oldSize = CalcIndexInfo(FMoveBuffer.data(), def, last, key);
            const int32_t size = CalcIndexInfo(FMoveBuffer.data(), def, recNo, movedKey);
            if (oldSize >= 0 && size >= 0)
              moved = file->Replace_Index(Item(key), Item(movedKey), size) >= 0;
            else if (size >= 0)
              moved = file->Add_Index(Item(movedKey), size) >= 0;
          } catch (const std::exception&) {
          }
          if (!moved) {
            file->FailDamaged(4, file->Name());
            stale.push_back(TQvlIndexNo(i)); // rebuilt once the records are in place
          }
        }
        if (FDataFile->WriteRecord(recNo, FMoveBuffer.data()) < 0) {
          FServices->SetLastError(3, TQvlArgs{GetFullName()});
          for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i)
            if (FIndexFiles[size_t(i)]) RebuildAfterFailure(TQvlIndexNo(i));
          Recorded();
        }
        moved = last;
      }
      if (FDataFile->DeleteRecord(inPlace ? recNo : last) < 0) {
        FServices->SetLastError(3, TQvlArgs{GetFullName()});
        if (moved) FDataFile->WriteRecord(recNo, FStoredBuffer.data());
        for (int32_t i = GetFirstIndexNo(); i <= FLastIndexNo; ++i)
          if (FIndexFiles[size_t(i)]) RebuildAfterFailure(TQvlIndexNo(i));
        Recorded();
      }
      for (TQvlIndexNo i : stale)
        RebuildAfterFailure(i);
      if (HasFullTextIndexes()) {
        if (moved) CollectFullTextStrings(FMoveBuffer.data(), movedStrings);
        FullTextDeleted(oldStrings, movedStrings, recNo, moved);
      }
      // The record is gone: its chains return to the free chain at the next flush.
      FreeLargeValues(FStoredBuffer.data());
      LogAction(takDelete, recNo, oldValues, FStoredBuffer.data());
    }
    // The rules after the delete are heard too: their failure is the delete's answer, once
    // the listeners and the other sessions have learnt of the delete.
    int16_t after = 0;
    if (!FRollingBack && OnExecuteDeleteIntegrityRules)
      after = OnExecuteDeleteIntegrityRules(this, nullptr, recBuffer, false);
    NotifyRecordMoved(recNo, moved);
    if (FLockFile && !inPlace) {
      if (moved) SwitchEdit(moved, recNo);
      EnterMutex();
      FLockFile->AddRecordMove(last, recNo);
      LeaveMutex();
    }
    if (after < 0) return after;
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// ---- memo and blob access ---------------------------------------------------------------------

// A memo or blob file whose chain, length or header does not hold: the code's text with the
// table's name, followed by the file's. The value read so far is dropped, never handed on
// as a shorter one.
int16_t TQvlBaseTable::LargeValueFailure(int32_t result, const TQvlBlockedBinaryFile& file) {
  const int16_t code = int16_t(-result);
  FServices->SetLastError(code, TQvlArgs{FStdName});
  if (code == QvlSilentErrorCode) return result;
  return FServices->SetLastErrorMsgPos(code,
                                       FServices->LastErrorMsg() + " (file \"" +
                                           ExtractFileName(file.Storage()->Name()) + "\")",
                                       0, std::string());
}

int16_t TQvlBaseTable::ReadMemoString(int16_t, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                                      AnsiString& memoStr) {
  memoStr.clear();
  if (!Memo) return FServices->SetLastError(31, TQvlArgs{FStdName});
  const int32_t r = Memo->ReadMemo(blockIdx, memoStr, maxLen, supressCrLf);
  if (r >= 0) return 0;
  memoStr.clear();
  return LargeValueFailure(r, *Memo);
}

int16_t TQvlBaseTable::ReadBlobData(int16_t, int32_t blockIdx, AnsiString& blobData) {
  blobData.clear();
  if (!Blob) return FServices->SetLastError(111, TQvlArgs{FStdName});
  const int32_t r = Blob->ReadString(blockIdx, blobData);
  if (r >= 0) return 0;
  blobData.clear();
  return LargeValueFailure(r, *Blob);
}

int16_t TQvlBaseTable::ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, WideString& blobData) {
  AnsiString bytes;
  const int16_t r = ReadBlobData(fieldNo, blockIdx, bytes);
  if (r < 0) {
    blobData = u"Error in Blob";
    return r;
  }
  blobData.assign(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < blobData.size(); ++i)
    blobData[i] =
        char16_t(LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * i));
  return 0;
}

// A size or type read from a large-value file under a read lock; a negative result is
// recorded with the table's name.
template <class TRead>
int32_t TQvlBaseTable::ReadLargeValueInfo(TQvlBlockedBinaryFile* file, int16_t missingCode,
                                          TRead read) {
  if (!file) return FServices->SetLastError(missingCode, TQvlArgs{FStdName});
  const int16_t r = BeginRead(true);
  if (r < 0) return r;
  const int32_t result = read();
  EndRead();
  return result < 0 ? LargeValueFailure(result, *file) : result;
}

int32_t TQvlBaseTable::GetMemoLength(int16_t, int32_t blockIdx) {
  return ReadLargeValueInfo(Memo.get(), 31, [&] { return Memo->CalcMemoLength(blockIdx); });
}

int32_t TQvlBaseTable::GetBlobLength(int16_t, int32_t blockIdx) {
  return ReadLargeValueInfo(Blob.get(), 111, [&] { return Blob->CalcBlobLength(blockIdx); });
}

int32_t TQvlBaseTable::GetBlobType(int16_t, int32_t blockIdx) {
  return ReadLargeValueInfo(Blob.get(), 111, [&] { return Blob->ReadBlobType(blockIdx); });
}

int16_t TQvlBaseTable::WriteMemoString(uint8_t* recordPtr, int16_t fieldNo,
                                       const AnsiString& memoStr) {
  return WriteLargeValue(recordPtr, fieldNo, memoStr, true, nullptr);
}

int16_t TQvlBaseTable::WriteBlobData(uint8_t* recordPtr, int16_t fieldNo,
                                     const AnsiString& blobData) {
  return WriteLargeValue(recordPtr, fieldNo, blobData, true, nullptr);
}

int16_t TQvlBaseTable::WriteBlobDataWide(uint8_t* recordPtr, int16_t fieldNo,
                                         const WideString& blobData) {
  return WriteLargeValue(recordPtr, fieldNo, WideBytes(blobData), true, nullptr);
}

int16_t TQvlBaseTable::DoGetLinkString(int32_t recordId, std::string& str) {
  str.clear();
  const int32_t recNo = FindRecordId(recordId);
  if (recNo <= 0) return -98;
  const int16_t r = ReadRecord(recNo, FRecBuffer.data());
  if (r < 0) return r;
  IndString(FRecBuffer.data(), FIdIndexNo, str);
  return 0;
}

// ---- record ids ---------------------------------------------------------------------------------

int16_t TQvlBaseTable::SetAutoNum(uint8_t* recBuffer) {
  if (FRecordIdFieldNo < 1) return FServices->SetLastError(64, TQvlArgs{FStdName});
  if (!(FRights & tarAppend)) return FServices->SetLastError(160, TQvlArgs{FStdName});
  int16_t r = BeginWrite(true);
  if (r < 0) return r;
  try {
    SetRecordId(recBuffer, FDataFile->ObtainNewRecordId());
    r = 0;
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  EndWrite();
  return r;
}

void TQvlBaseTable::CancelAutoNum(int32_t recordId) {
  if (FRecordIdFieldNo < 1 || BeginWrite(true) < 0) return;
  try {
    FDataFile->RevokeRecordId(recordId);
  } catch (const std::exception&) {
  }
  EndWrite();
}

int16_t TQvlBaseTable::AdjustRecordId(uint8_t* recBuffer) {
  int32_t id = 0;
  if (GetRecordId(recBuffer, id) < 0) return 0;
  try {
    if (id >= FDataFile->ReadNextRecordId()) FDataFile->WriteNextRecordId(id + 1);
  } catch (const std::exception& e) {
    return RecordException(e);
  }
  return 0;
}

int32_t TQvlBaseTable::ReadNextRecordId() {
  try {
    return FDataFile->ReadNextRecordId();
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

int16_t TQvlBaseTable::SetNextRecordId(int32_t value) {
  int16_t r = BeginWrite(true);
  if (r < 0) return r;
  try {
    FDataFile->WriteNextRecordId(value);
    r = 0;
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  EndWrite();
  return r;
}

int16_t TQvlBaseTable::RecalcAutoInc() {
  if (!HasRecordId()) return 0;
  // The record-number index's last key is the highest id. Opening the index rebuilds a
  // missing file (an automatic index) or fails (then the records are read instead); the
  // missing file it reported is no failure of the caller's and is not left behind.
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  const bool indexed = FInrIndexNo >= 0 && CheckIndexOpen(FInrIndexNo, false);
  if (code != 0)
    FServices->SetLastErrorMsgPos(code, message, 0, "");
  else
    FServices->ClearLastError();
  if (indexed) {
    TQvlLongIndexInfo& key = ScratchKey(0);
    const int16_t r = GetIndexFile(FInrIndexNo)->Letzter_Index(Item(key));
    if (r < 0) return r;
    if (r != 0) return SetNextRecordId(1); // an empty index
    return SetNextRecordId(LoadLE<int32_t>(key.Key) + 1);
  }
  int16_t r = BeginRead(true);
  if (r < 0) return r;
  int32_t highest = 0;
  std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)), 0);
  try {
    for (int32_t n = FDataFile->GetFirstRecordNo(); n >= 1; n = FDataFile->GetNextRecordNo(n)) {
      const int32_t read = FDataFile->ReadRecord(n, record.data());
      if (read < 0) {
        r = int16_t(read);
        break;
      }
      int32_t id = 0;
      if (GetRecordId(record.data(), id) >= 0) highest = std::max(highest, id);
    }
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  EndRead();
  if (r < 0) return r;
  return SetNextRecordId(highest + 1);
}

// ---- calculated columns -------------------------------------------------------------------------

void TQvlBaseTable::PrepareCalculation(const TQvlColumnDef& column) const {
  TQvlCalculation* calculation = column.Calculation();
  calculation->Unprepare();
  calculation->Prepare(FRltnIdx, 0);
  if (!calculation->ResultType() ||
      !TQvlDataType::CanConvert(calculation->ResultType(), column.DataType, false))
    throw EQvlEngine(
        44, {(calculation->ResultType() ? calculation->ResultType()->SqlName() : std::string("?")) +
             "->" + column.DataType->SqlName()});
}

int16_t TQvlBaseTable::BerechneFormeln(uint8_t* recordPtr, TQvlCalculationPurposes purposes) {
  if ((FCalculationPurposes & purposes) == 0) return 0;
  std::vector<uint8_t> compare(recordPtr, recordPtr + GetRecordSize());
  std::vector<TQvlRelation*> locked;
  const int16_t session = FServices->SessionHdl();
  auto endLocks = [&] {
    for (TQvlRelation* relation : locked)
      relation->EndRead();
    locked.clear();
  };
  try {
    TQvlRltnIdxSet used = RltnIdxSetOf(FRltnIdx);
    std::vector<int16_t> columns;
    for (int16_t i = 1; i <= ColumnCount(); ++i) {
      const TQvlColumnDef& c = Column(i);
      if (!c.Calculation() || (c.CalculationPurposes() & purposes) == 0) continue;
      PrepareCalculation(c);
      used = UnionRltnIdxSets(used, c.Calculation()->UsedRelations());
      columns.push_back(i);
    }
    // Every relation a calculation reads is read-locked while they are evaluated.
    for (int idx = 0; idx <= 255; ++idx) {
      if (!RltnIdxInSet(used, idx)) continue;
      TQvlRelation* relation =
          idx == FRltnIdx
              ? this
              : (idx >= 1 && idx <= 254 ? RelationList().GetSessionRelation(session, int16_t(idx))
                                        : nullptr);
      if (!relation) continue;
      const int16_t r = relation->WaitRead();
      if (r < 0) Recorded();
      locked.push_back(relation);
    }
    for (int32_t pass = 0; pass < ColumnCount(); ++pass) {
      bool changed = false;
      for (int16_t i : columns) {
        const TQvlColumnDef& c = Column(i);
        TQvlCalculation* calculation = c.Calculation();
        TQvlDataValue value;
        calculation->Calculate(FRltnIdx, recordPtr, value);
        const TQvlDataType* type = calculation->ResultType();
        if (type->IsNull(value) && !c.Nullable()) throw EQvlEngine(47, {c.Name});
        if (PutValue(recordPtr, i, value, type) < 0) Recorded();
        WideString now, before;
        GetAsStringW(recordPtr, i, now);
        GetAsStringW(compare.data(), i, before);
        if (now != before) changed = true;
      }
      if (!changed) break;
      std::memcpy(compare.data(), recordPtr, compare.size());
    }
    endLocks();
    return 0;
  } catch (const std::exception& e) {
    endLocks();
    return RecordException(e);
  }
}
