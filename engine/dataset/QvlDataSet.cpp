/*
 * Implements the dataset framework's virtual methods on an engine table cursor, FTableHdl. Each
 * buffered row holds the raw engine record, the calculated fields, two cache slot indexes and a
 * TQvlRecInfo, at offsets that InternalOpen works out. The engine has one cursor while the
 * framework buffers several rows, so methods bring the cursor to the right record, often through
 * SyncCursor, before they read or write. FOutOfTableState notes whether the cursor counts as
 * before the first or after the last row, and code that moves the cursor has to keep it in step.
 */
#include "QvlDataSet.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDbFields.h"
#include "QvlFieldCodecs.h"
#include "QvlFieldValues.h"
#include "QvlInterface.h"
#include "QvlTableText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* SRecordDeleted = "This record has been deleted";
constexpr const char* SRecordNotFoundNo = "Record %d not found";

using QvlTableText::Wide;

} // namespace


TQvlDataSet::TQvlDataSet(TComponent* owner)
    : TDataSet(owner), FBlobInfoList(100), FRelationInfoList(100), FRelationSlotUsed(100, false),
      FFieldDefsQvl(std::make_unique<TQvlFieldDefs>(this, &FieldDefs())),
      FForeignKeyDefs(std::make_unique<TQvlForeignKeyDefs>(this)) {}

TQvlDataSet::~TQvlDataSet() {
  // Closing happens here because the base destructor could no longer reach this class's
  // InternalClose. An exception must not leave a destructor, so it goes to the application's
  // handler.
  Destroying();
  try {
    Close();
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
}

// --- Database ------------------------------------------------------------------------------

TQvlDatabase* TQvlDataSet::CheckDatabase() {
  // Looked up on first use and kept until the database name changes or the dataset unregisters.
  if (!FDatabase) FDatabase = FindOrCreateDatabase(FDatabaseName);
  return FDatabase;
}

int16_t TQvlDataSet::SessionHandle() const {
  return FDatabase ? FDatabase->Handle() : 0;
}

void TQvlDataSet::CheckDataSetResult(int32_t code, std::string_view operation,
                                     std::initializer_list<TFormatArg> args) {
  CheckEngineResult(code, SessionHandle(), operation, args);
}

void TQvlDataSet::SetDatabaseName(const std::string& name) {
  std::string value = name;
  // One trailing path separator is no part of the name (a directory given as location).
  if (value.size() > 1 && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  // Compared after trimming, so "C:\Data\" following "C:\Data" is no change and does not close the
  // dataset. The size test above keeps a lone "/" or "\" whole.
  if (value == FDatabaseName) return;
  // An open dataset is closed and opened again around the change, because its handle belongs to
  // the old database. While properties are being loaded this is left out.
  const bool wasActive = Active() && !(ComponentState() & csReading);
  if (wasActive) Close();
  FDatabase = nullptr;
  FDatabaseName = value;
  if (wasActive) Open();
}

void TQvlDataSet::RegisterWithDatabase() {
  CheckDatabase()->RegisterClient(this);
  FRegistered = true;
}

// FRegistered keeps the calls paired: a database that was merely looked up through CheckDatabase
// is not told that a client leaves. The flag is cleared before the call, so a repeated close does
// nothing.
void TQvlDataSet::UnregisterFromDatabase() {
  TQvlDatabase* database = FDatabase;
  // An automatic component may free itself when its last client leaves: forget it first.
  FDatabase = nullptr;
  if (database && FRegistered) {
    FRegistered = false;
    database->UnRegisterClient(this);
  }
}

// --- Record buffers --------------------------------------------------------------------------

TQvlDataSet::TQvlRecInfo& TQvlDataSet::RecInfo(TRecordBuffer buffer) const {
  // A view into the raw buffer, as with the two slot accessors below. The offsets are valid from
  // InternalOpen on, so no buffer may be allocated or read before the layout is set.
  return *reinterpret_cast<TQvlRecInfo*>(buffer + FRecInfoOfs);
}
int32_t& TQvlDataSet::BlobSlot(TRecordBuffer buffer) const {
  return *reinterpret_cast<int32_t*>(buffer + FBlobCacheOfs);
}
int32_t& TQvlDataSet::RelationSlot(TRecordBuffer buffer) const {
  return *reinterpret_cast<int32_t*>(buffer + FRelationsOfs);
}

TRecordBuffer TQvlDataSet::AllocRecordBuffer() {
  // Aligned for the 32-bit slot indexes and numbers the layout keeps.
  auto* buffer = reinterpret_cast<TRecordBuffer>(new int64_t[size_t(FRecBufSize + 7) / 8]());
  // The allocation is zeroed, but 0 is a valid slot index; -1 has to say that no cache is
  // attached.
  BlobSlot(buffer) = -1;
  RelationSlot(buffer) = -1;
  RecInfo(buffer).SequenceNo = -1;
  RecInfo(buffer).BookmarkFlag = bfEOF;
  RecInfo(buffer).RecordNo = -1;
  return buffer;
}

// Returns the row's cache slots before the memory, since the slot indexes are stored inside the
// buffer. The array is deleted as int64_t, the type it was allocated with.
void TQvlDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (!buffer) return;
  if (BlobSlot(buffer) >= 0) FBlobInfoList[size_t(BlobSlot(buffer))].clear();
  ReleaseRelations(buffer);
  delete[] reinterpret_cast<int64_t*>(buffer);
  buffer = nullptr;
}

void TQvlDataSet::ClearDataSetBuffer(TRecordBuffer buffer) {
  // Covers the raw record and not the slot indexes behind it, which are still needed below to
  // release the caches.
  std::memset(buffer, 0, size_t(FRecordSize));
  ClearCalcFields(buffer);
  if (BlobSlot(buffer) >= 0) {
    FBlobInfoList[size_t(BlobSlot(buffer))].clear();
    BlobSlot(buffer) = -1;
  }
  ReleaseRelations(buffer);
  TQvlRecInfo& info = RecInfo(buffer);
  info.SequenceNo = -1;
  info.BookmarkFlag = bfEOF;
  info.RecordNo = -1;
  info.Deleted = 0;
}

void TQvlDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // The calculated fields follow the raw record directly. Each starts with a flag byte, so zeroing
  // makes them all null.
  std::memset(buffer + FRecordSize, 0, size_t(CalcFieldsSize()));
}

// Copies the cursor's record into a row buffer. The caches go first because they belong to the
// record the buffer held before. The caller has to set FOutOfTableState beforehand, as the
// bookmark flag is derived from it.
void TQvlDataSet::FillRecordBuffer(TRecordBuffer buffer) {
  ReleaseBlobCache(buffer);
  ReleaseRelations(buffer);
  CheckDataSetResult(QvlTableGetRecord(FTableHdl, buffer, FRecordSize), "Fetching records");
  const int32_t recNo = QvlTableGetRecNo(FTableHdl);
  TQvlRecInfo& info = RecInfo(buffer);
  // 0 marks the sequence number as not yet known; GetRecNo works it out when it is asked for.
  info.SequenceNo = 0;
  info.BookmarkFlag = FOutOfTableState == ootBOT   ? bfBOF
                      : FOutOfTableState == ootEOT ? bfEOF
                      : recNo != 0                 ? bfCurrent
                                                   : bfInserted;
  info.RecordNo = recNo;
  info.Deleted = 0;
  GetCalcFields(buffer);
}

void TQvlDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  // A bookmark is the 4-byte record number. It is copied bytewise because the caller's memory need
  // not be aligned.
  std::memcpy(data, &RecInfo(buffer).RecordNo, 4);
}
void TQvlDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(&RecInfo(buffer).RecordNo, data, 4);
}
TBookmarkFlag TQvlDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return TBookmarkFlag(RecInfo(buffer).BookmarkFlag);
}
void TQvlDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  RecInfo(buffer).BookmarkFlag = uint8_t(flag);
}

// --- Opening and closing ---------------------------------------------------------------------

void TQvlDataSet::OpenCursor(bool infoQuery) {
  // Reading the definitions alone also needs a table handle, and InternalOpen does not run in that
  // case.
  if (infoQuery && FTableHdl <= 0) OpenHandle();
  TDataSet::OpenCursor(infoQuery);
}

void TQvlDataSet::InternalOpen() {
  OpenHandle();
  if (FTableHdl <= 0) DatabaseError("Table handle not available", this);
  FCanModify = QvlTableCanModify(FTableHdl) > 0;
  QvlTableSetOnChangeProc(FTableHdl, &DispatchDatabaseNotification);
  RegisterWithDatabase();
  SetBookmarkSize(4);
  // Marks the definitions as outdated, so that Update reads them from the handle just opened. The
  // fields are created and bound before the layout below, which depends on CalcFieldsSize.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FTableLevel = QvlTableGetRltnVersion(FTableHdl);
  // A negative size is an error code, so it is checked before offsets are built on it. With a
  // record of 37 bytes and 10 bytes of calculated fields, the blob slot lies at 48 (47 rounded
  // up), the relation slot at 52 and the record info at 56.
  FRecordSize = QvlTableGetRecordSize(FTableHdl);
  CheckDataSetResult(FRecordSize, "Opening dataset");
  // The two 32-bit slots start at a multiple of 4 (the buffer itself is 8-aligned).
  FBlobCacheOfs = (FRecordSize + CalcFieldsSize() + 3) & ~3;
  FRelationsOfs = FBlobCacheOfs + 4;
  FRecInfoOfs = FRelationsOfs + 4;
  FRecBufSize = FRecInfoOfs + int(sizeof(TQvlRecInfo));
  FFieldBuffer.assign(512, 0);
  // Gives memo and blob columns a running number and leaves the others at -1: integer, memo, text,
  // blob becomes {-1, 0, -1, 1}.
  FBlobFieldIndexes.assign(size_t(FFieldDefsQvl->Count()), -1);
  FBlobFieldCount = 0;
  for (int i = 0; i < FFieldDefsQvl->Count(); ++i) {
    const TQvlDbDataType type = FFieldDefsQvl->Items(i)->DataTypeQvl();
    if (type == dtMemo || type == dtWideMemo || type == dtBlob) FBlobFieldIndexes[size_t(i)] = FBlobFieldCount++;
  }
  // The cursor starts before the first row, so the first gmNext fetches row one. A filtered count
  // of -1 means not counted yet.
  FOutOfTableState = ootBOT;
  FFilteredRecordCount = -1;
  FFilterUpdated = false;
  ApplyFilter(FFilterW, FWordFilter, FilterOptions());
}

void TQvlDataSet::InternalClose() {
  // Unregistering comes first. The caches are emptied before the fields are unbound, and the
  // handle goes last; its 0 tells checks such as IsSequenced that no table is open.
  UnregisterFromDatabase();
  FFieldBuffer.clear();
  for (auto& slot : FRelationInfoList)
    slot.clear();
  std::fill(FRelationSlotUsed.begin(), FRelationSlotUsed.end(), false);
  for (auto& slot : FBlobInfoList)
    slot.clear();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  if (FTableHdl > 0) {
    QvlTableDelete(FTableHdl);
    FTableHdl = 0;
  }
}

void TQvlDataSet::InternalInitFieldDefs() {
  FFieldDefsQvl->Clear();
  FieldDefs().Clear();
  const int16_t count = QvlTableGetNumFields(FTableHdl);
  // Engine columns count from 1 and are added in that order. ColumnDef relies on it when it finds
  // field number n at index n - 1.
  for (int16_t k = 1; k <= count; ++k) {
    TQvlFieldSpec spec{};
    CheckDataSetResult(QvlTableGetFieldSpec(FTableHdl, k, &spec), "Reading field definitions");
    AddFieldDefFromSpec(*FFieldDefsQvl, spec, k);
  }
}

// --- Fetching --------------------------------------------------------------------------------

TGetResult TQvlDataSet::Fetch(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  int32_t r = 0;
  TGetResult result = grOK;
  switch (mode) {
  case gmCurrent:
    // Moving by 0 tests whether the cursor still stands on a record.
    r = QvlTableMoveBy(FTableHdl, 0);
    if (r == QVL_ERR_RECORD_NOT_FOUND)
      result = FOutOfTableState == ootBOT ? grBOF : grEOF;
    else if (r < 0)
      result = grError;
    break;
  case gmNext:
    // Before the first row, "next" means the first row and not one step from where the engine's
    // cursor happens to be. gmPrior treats the end of the table in the same way.
    r = FOutOfTableState == ootBOT ? QvlTableFirst(FTableHdl) : QvlTableMoveBy(FTableHdl, 1);
    if (r == QVL_ERR_RECORD_NOT_FOUND)
      result = grEOF;
    else if (r < 0)
      result = grError;
    break;
  case gmPrior:
    r = FOutOfTableState == ootEOT ? QvlTableLast(FTableHdl) : QvlTableMoveBy(FTableHdl, -1);
    if (r == QVL_ERR_RECORD_NOT_FOUND)
      result = grBOF;
    else if (r < 0)
      result = grError;
    break;
  }
  if (result == grOK) {
    // Reset before the buffer is filled, or FillRecordBuffer would flag a real row as the
    // beginning or end of the table.
    FOutOfTableState = ootNone;
    FillRecordBuffer(buffer);
    return grOK;
  }
  // A failed step leaves the cursor after the last record (where moving back starts).
  if (mode != gmCurrent) FOutOfTableState = ootEOT;
  // Drops the previous row, so a failed fetch leaves no old values or caches behind.
  ClearDataSetBuffer(buffer);
  if (result == grError && doCheck) CheckDataSetResult(r, "Fetching record");
  return result;
}

bool TQvlDataSet::FilterAccepts(TRecordBuffer buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  return RunFilterHandler(buffer);
}

// In state dsFilter the fields read from FFilterBuffer, so the handler sees the candidate row and
// not the active one. Both are restored on each way out; the saved buffer also lets one filter
// call run inside another.
bool TQvlDataSet::RunFilterHandler(TRecordBuffer buffer) {
  bool accept = true;
  const TRecordBuffer saved = FFilterBuffer;
  FFilterBuffer = buffer;
  const TDataSetState state = SetTempState(dsFilter);
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    RestoreState(state);
    FFilterBuffer = saved;
    throw;
  }
  RestoreState(state);
  FFilterBuffer = saved;
  return accept;
}

// Steps on in the same direction until a row passes the handler or the table ends. gmCurrent
// cannot step, and repeating it would test the same row for ever, so a rejected row is answered
// with grError.
TGetResult TQvlDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  for (;;) {
    const TGetResult result = Fetch(buffer, mode, doCheck);
    if (result != grOK) return result;
    if (FilterAccepts(buffer)) return grOK;
    if (mode == gmCurrent) {
      ClearDataSetBuffer(buffer);
      return grError;
    }
  }
}

bool TQvlDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // An empty dataset, or an active row that is not a stored one, has no record to give. On success
  // the caller receives the FRecordSize bytes of the raw record, without calculated fields or
  // caches.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  SyncCursor(RecInfo(ActiveBuffer()).RecordNo);
  return QvlTableGetRecord(FTableHdl, buffer, FRecordSize) == 0;
}

// --- Moving ----------------------------------------------------------------------------------

void TQvlDataSet::InternalFirst() {
  QvlTableFirst(FTableHdl);
  // The engine stands on the first row, yet the state says "before it". The next gmNext therefore
  // returns row one and not row two.
  FOutOfTableState = ootBOT;
}

void TQvlDataSet::InternalLast() {
  if (State() == dsInsert)
    QvlTableSetRecNo(FTableHdl, 0);
  else
    QvlTableLast(FTableHdl);
  FOutOfTableState = ootEOT;
}

void TQvlDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t recNo = 0;
  std::memcpy(&recNo, bookmark, 4);
  // Cleared buffers carry record number -1. Such a bookmark is reported as not found without
  // asking the engine.
  const int32_t r = recNo < 0 ? int32_t(QVL_ERR_RECORD_NOT_FOUND) : QvlTableSetRecNo(FTableHdl, recNo);
  CheckDataSetResult(r, "Going to bookmark");
  FOutOfTableState = ootNone;
}

void TQvlDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  SyncCursor(RecInfo(buffer).RecordNo);
}

void TQvlDataSet::SyncCursor(int32_t recNo) {
  // Nothing to do when the cursor is there already; the state is compared too, since an engine on
  // the right record may still count as out of the table.
  if (QvlTableGetRecNo(FTableHdl) == recNo && FOutOfTableState == ootNone) return;
  if (recNo == 0) {
    QvlTableSetRecNo(FTableHdl, 0);
  } else {
    // Moving by the active row's distance from the row the cursor stands on is cheap in
    // any order; when that misses, the record number is set directly.
    bool there = false;
    const int current = CurrentRecord();
    // The distance has a meaning just when the cursor stands on a buffered row. With the cursor on
    // row 2 and row 5 active it moves by 3 and then compares the record number, because rows may
    // have come or gone in between.
    if (current >= 0 && FOutOfTableState == ootNone) {
      const int32_t r = QvlTableMoveBy(FTableHdl, ActiveRecord() - current);
      there = r >= 0 && QvlTableGetRecNo(FTableHdl) == recNo;
    }
    if (!there) QvlTableSetRecNo(FTableHdl, recNo);
  }
  // The record may be out of reach by now, so the result is checked and a miss is noted as the end
  // of the table.
  FOutOfTableState = QvlTableGetRecNo(FTableHdl) == recNo ? ootNone : ootEOT;
}

int32_t TQvlDataSet::MoveWithFilter(int32_t delta, bool restart, bool useMarks) {
  int32_t r = 0;
  for (;;) {
    if (useMarks)
      r = QvlTableGotoMark(FTableHdl, delta, restart);
    else if (restart)
      r = delta < 1 ? QvlTableLast(FTableHdl) : QvlTableFirst(FTableHdl);
    else
      r = QvlTableMoveBy(FTableHdl, delta);
    // The restart applies to the first step alone. If the handler rejects that row, the search
    // goes on by delta; otherwise it would return to the same end for ever.
    restart = false;
    // Without a handler the first row reached is the answer.
    if (r < 0 || !OnFilterRecord()) return r;
    FOutOfTableState = ootNone;
    FillRecordBuffer(TempBuffer());
    if (RunFilterHandler(TempBuffer())) return r;
  }
}

bool TQvlDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  // A filter that the engine has not received yet has to be applied before its marks are used.
  if (!FFilterUpdated) ApplyFilter(FFilterW, FWordFilter, FilterOptions());
  const bool useMarks = !FFilterW.empty() || !FWordFilter.empty();
  bool found = false;
  // With Filtered on, GetRecord already skips the rows that do not match. With it off all rows are
  // visible, so the search goes from mark to mark if there is a filter text, and row by row if
  // not.
  if (Filtered()) {
    // Sets the state to before the first or after the last row, so the fetch that follows begins
    // with the outermost row.
    if (restart) goForward ? InternalFirst() : InternalLast();
    found = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true) == grOK;
  } else {
    const int32_t r = MoveWithFilter(goForward ? 1 : -1, restart, useMarks);
    if (r < 0) FOutOfTableState = goForward ? ootEOT : ootBOT;
    found = r >= 0;
  }
  if (found) {
    FOutOfTableState = ootNone;
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
  } else {
    // After a miss the cursor stands somewhere else. Declaring its position unknown makes
    // UpdateCursorPos bring it back to the active row.
    CursorPosChanged();
    UpdateCursorPos();
  }
  return found;
}

// --- Counting and numbers --------------------------------------------------------------------

int TQvlDataSet::GetRecordCount() {
  if (!Filtered() || !OnFilterRecord()) return QvlTableGetRowCount(FTableHdl);
  if (FFilteredRecordCount >= 0) return FFilteredRecordCount;
  // Position and state are saved because the walk moves the one shared cursor; both the error path
  // and the normal path put them back and tell the framework that the cursor moved.
  const int32_t recNo = QvlTableGetRecNo(FTableHdl);
  const TOutOfTableState out = FOutOfTableState;
  int count = 0;
  FOutOfTableState = ootBOT;
  try {
    while (GetRecord(TempBuffer(), gmNext, false) == grOK)
      ++count;
  } catch (...) {
    QvlTableSetRecNo(FTableHdl, recNo);
    FOutOfTableState = out;
    CursorPosChanged();
    throw;
  }
  QvlTableSetRecNo(FTableHdl, recNo);
  FOutOfTableState = out;
  CursorPosChanged();
  FFilteredRecordCount = count;
  return count;
}

bool TQvlDataSet::IsSequenced() {
  // Compared with 1, so that a negative error code does not count as yes.
  return FTableHdl > 0 && QvlTableIsSequenced(FTableHdl) == 1;
}

int TQvlDataSet::GetRecNo() {
  if (IsEmpty() || !ActiveBuffer()) return -1;
  if (State() == dsInsert) return -1;
  bool renumber = false;
  // A single row without a number causes all buffered rows to be numbered again, since one new row
  // can shift the others.
  for (int i = 0; i < BufferedRecordCount(); ++i)
    if (RecInfo(Buffers(i)).SequenceNo == 0) renumber = true;
  if (renumber) {
    if (!IsSequenced()) {
      for (int i = 0; i < BufferedRecordCount(); ++i)
        RecInfo(Buffers(i)).SequenceNo = RecInfo(Buffers(i)).RecordNo;
    } else {
      UpdateCursorPos();
      SyncCursor(RecInfo(ActiveBuffer()).RecordNo);
      const int32_t s = QvlTableGetSequenceNo(FTableHdl);
      // One engine call numbers the whole window. If the active row has index 2 and number 41, the
      // rows from index 0 on get 39, 40, 41, 42.
      for (int i = 0; i < BufferedRecordCount(); ++i)
        RecInfo(Buffers(i)).SequenceNo = s + (i - ActiveRecord());
    }
  }
  return RecInfo(ActiveBuffer()).SequenceNo;
}

void TQvlDataSet::SetRecNo(int value) {
  // Without sequence numbers the value is taken as a record number, matching what GetRecNo returns
  // in that case.
  if (!IsSequenced()) {
    SetRecordNo(value);
    return;
  }
  CheckBrowseMode();
  DoBeforeScroll();
  const int32_t r = QvlTableSetSequenceNo(FTableHdl, value);
  CheckDataSetResult(r, "Setting to record number %d", {value});
  // The engine may accept the call and still stand on another row, so the position is read back
  // before the rows are reloaded around it.
  if (QvlTableGetSequenceNo(FTableHdl) != value) DatabaseErrorFmt(SRecordNotFoundNo, {value}, this);
  FOutOfTableState = ootNone;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// The engine's record number, not the position in the current order: 0 for a new record, -1 for an
// empty dataset.
int32_t TQvlDataSet::RecordNo() {
  if (State() == dsInsert) return 0;
  if (IsEmpty()) return -1;
  return RecInfo(ActiveBuffer()).RecordNo;
}

void TQvlDataSet::SetRecordNo(int32_t value) {
  CheckBrowseMode();
  DoBeforeScroll();
  const int32_t r = QvlTableSetRecNo(FTableHdl, value);
  CheckDataSetResult(r, "Setting to record number %d", {value});
  if (QvlTableGetRecNo(FTableHdl) != value) DatabaseErrorFmt(SRecordNotFoundNo, {value}, this);
  FOutOfTableState = ootNone;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// --- Bookmarks ------------------------------------------------------------------------------

bool TQvlDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4 || FTableHdl <= 0) return false;
  int32_t recNo = 0;
  std::memcpy(&recNo, bookmark.data(), 4);
  // Tests the range against the record count of the underlying table. Whether a filter hides the
  // record is not examined.
  return recNo >= 1 && recNo <= QvlRltnRecordCount(QvlTableGetRltnHdl(FTableHdl));
}

// An empty bookmark sorts after a filled one, and two empty ones are equal. Filled ones are
// compared by the engine in the table's current access order, so the result can change with the
// index.
int TQvlDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return -1;
  if (a.empty()) return 1;
  if (a.size() != 4 || b.size() != 4) DatabaseError(SInvalidBookmark, this);
  int32_t ra = 0, rb = 0;
  std::memcpy(&ra, a.data(), 4);
  std::memcpy(&rb, b.data(), 4);
  char16_t access[256] = {};
  QvlTableGetAccess(FTableHdl, access, 255);
  const int16_t r = QvlTableCompareBookmarks(FTableHdl, access, ra, rb);
  CheckDataSetResult(r, "Comparing bookmarks");
  // The engine answers 0, 1 or 2 for before, equal and after; subtracting 1 gives the usual -1, 0
  // or 1.
  return r - 1;
}

// --- Changing --------------------------------------------------------------------------------

void TQvlDataSet::InternalInsert() {
  int16_t r = 0;
  // AppendCopy leaves the number of the record to duplicate here; 0 or less means a blank record.
  if (FCopyBaseRecordNo <= 0) {
    r = QvlTableAppend(FTableHdl);
  } else {
    QvlTableSetRecNo(FTableHdl, FCopyBaseRecordNo);
    r = QvlTableAppendDuplicate(FTableHdl);
  }
  CheckDataSetResult(r, "Inserting record into dataset %s", {Name()});
  TRecordBuffer buffer = ActiveBuffer();
  // The new record is read back from the engine, so the row shows what it filled in or duplicated.
  // Record number 0 marks it as not stored yet.
  CheckDataSetResult(QvlTableGetRecord(FTableHdl, buffer, FRecordSize), "Fetching records");
  TQvlRecInfo& info = RecInfo(buffer);
  info.SequenceNo = 0;
  info.RecordNo = 0;
  info.Deleted = 0;
  GetCalcFields(buffer);
}

// Append has no parameter for the source record, so its number travels to InternalInsert in
// FCopyBaseRecordNo. It is reset on failure as well, or the next ordinary insert would produce a
// duplicate. On an empty dataset the number is -1 and a blank record is appended.
void TQvlDataSet::AppendCopy() {
  CheckBrowseMode();
  FCopyBaseRecordNo = RecordNo();
  try {
    Append();
  } catch (...) {
    FCopyBaseRecordNo = 0;
    throw;
  }
  FCopyBaseRecordNo = 0;
  // Counts the copied values as a change, so the copy is stored even if the user edits nothing.
  SetModified(true);
}

void TQvlDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  CheckDataSetResult(QvlTableAppend(FTableHdl), "Adding record");
  // Writing the buffer overwrites the number the engine gave the new record, so it is remembered
  // here and set again afterwards.
  const int32_t autoNo = QvlTableGetAutoNo(FTableHdl);
  try {
    CheckDataSetResult(QvlTableSetRecord(FTableHdl, buffer, FRecordSize), "Adding record");
    QvlTableSetAutoNo(FTableHdl, autoNo);
    // Memo, blob and relation values live beside the record buffer, as in a post: the
    // relations need the record's own number, so the buffer takes the stored record back.
    CheckDataSetResult(QvlTableGetRecord(FTableHdl, buffer, FRecordSize), "Adding record");
    WriteBlobs();
    WriteRelations();
  } catch (...) {
    QvlTableAppendCancel(FTableHdl);
    throw;
  }
  const int16_t confirm = QvlTableAppendConfirm(FTableHdl);
  if (confirm < 0) {
    // The append stays pending in the cursor after a refused confirm: drop it, so the
    // cursor does not hold a half-made record (and its locks).
    QvlTableAppendCancel(FTableHdl);
    CheckDataSetResult(confirm, "Adding record");
  }
  FOutOfTableState = ootNone;
}

void TQvlDataSet::InternalEdit() {
  TRecordBuffer buffer = ActiveBuffer();
  if (RecInfo(buffer).Deleted) DatabaseError(SRecordDeleted, this);
  QvlTableSetRecNo(FTableHdl, RecInfo(buffer).RecordNo);
  FOutOfTableState = ootNone;
  CheckDataSetResult(QvlTableEdit(FTableHdl), "Entering record");
  // The row is read again once the engine has entered edit mode, so editing starts from the stored
  // values and not from an older buffer. Its blob cache is dropped for the same reason.
  GetRecord(buffer, gmCurrent, true);
  ReleaseBlobCache(buffer);
}

// Hands the row to the engine without confirming it. Blobs and relations follow the record because
// they are kept outside the raw buffer. InternalPost confirms afterwards; BeginStoredProcedure
// leaves the change pending.
void TQvlDataSet::WriteRecord() {
  CheckDataSetResult(QvlTableSetRecord(FTableHdl, ActiveBuffer(), FRecordSize), "Writing record");
  WriteBlobs();
  WriteRelations();
}

void TQvlDataSet::InternalPost() {
  // A changed or added record may pass the filter differently, so the stored count no longer
  // holds.
  FFilteredRecordCount = -1;
  if (State() == dsEdit) {
    // Other calls may have moved the cursor since the edit began, so it is put back on the edited
    // record before anything is written.
    CheckDataSetResult(QvlTableSetRecNo(FTableHdl, RecInfo(ActiveBuffer()).RecordNo),
                       "Writing record to dataset %s", {Name()});
    WriteRecord();
    CheckDataSetResult(QvlTableEditConfirm(FTableHdl), "Writing record to dataset %s", {Name()});
  } else if (State() == dsInsert) {
    WriteRecord();
    CheckDataSetResult(QvlTableAppendConfirm(FTableHdl), "Appending record to dataset %s", {Name()});
    FOutOfTableState = ootNone;
  }
}

void TQvlDataSet::InternalCancel() {
  if (State() == dsEdit) {
    CheckDataSetResult(QvlTableEditCancel(FTableHdl), "Cancelling record");
  } else if (State() == dsInsert) {
    QvlTableSetRecord(FTableHdl, ActiveBuffer(), FRecordSize);
    CheckDataSetResult(QvlTableAppendCancel(FTableHdl), "Cancelling Record");
    FOutOfTableState = ootNone;
    const TQvlRecInfo& info = RecInfo(ActiveBuffer());
    // Returns to the stored record the buffer names, if there is one. Otherwise the cursor goes to
    // the last row, and a table without rows counts as being at its end.
    if (info.BookmarkFlag != bfBOF && info.BookmarkFlag != bfEOF && info.RecordNo != 0 &&
        QvlTableSetRecNo(FTableHdl, info.RecordNo) >= 0)
      return;
    if (QvlTableLast(FTableHdl) < 0) FOutOfTableState = ootEOT;
  }
}

void TQvlDataSet::InternalDelete() {
  if (!FCanModify) DatabaseError(SDataSetReadOnly, this);
  TRecordBuffer buffer = ActiveBuffer();
  if (RecInfo(buffer).Deleted) DatabaseError(SRecordDeleted, this);
  // A pending edit is given up before its record is deleted.
  if (State() == dsEdit) QvlTableEditCancel(FTableHdl);
  CheckDataSetResult(QvlTableDeleteRecord(FTableHdl), "Deleting record");
  FFilteredRecordCount = -1;
  // With the last row gone the cursor has nowhere to stand.
  if (QvlTableGetRowCount(FTableHdl) == 0) FOutOfTableState = ootEOT;
}

void TQvlDataSet::InternalRefresh() {
  QvlTableRefresh(FTableHdl, true);
}

void TQvlDataSet::Post() {
  TDataSet::Post();
  // If the state is still key editing after the base method, it is ended here. The key values stay
  // in their buffer for the search.
  if (State() == dsSetKey) LeaveKeyMode();
}

void TQvlDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) LeaveKeyMode();
}

void TQvlDataSet::EnterKeyMode(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  FCurrentKeyIndex = index;
  // Without clear the earlier key values remain and can be amended. FCurrentKeyIndex selects the
  // buffer that the fields work on in this state.
  if (clear && FKeyBuffers[index]) ClearDataSetBuffer(FKeyBuffers[index]);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

void TQvlDataSet::LeaveKeyMode() {
  // Sent while the state is still dsSetKey, so attached controls can hand over what was typed
  // before the key buffer is left.
  DataEvent(deCheckBrowseMode, 0);
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

// Puts the cursor on the active row and passes pending changes to the engine, so that a procedure
// works with the values on screen.
void TQvlDataSet::BeginStoredProcedure() {
  if (IsEmpty()) return;
  UpdateCursorPos();
  SyncCursor(RecInfo(ActiveBuffer()).RecordNo);
  if (State() == dsEdit || State() == dsInsert) WriteRecord();
}

// Adjusts the buffered rows after record recNoA was removed and record recNoB took its number. If
// record 3 goes and record 10 moves into its place, the row holding 3 is marked deleted and the
// row holding 10 becomes 3. The number must follow, or a later edit would reach for record 10.
void TQvlDataSet::RecordMoved(int32_t recNoA, int32_t recNoB) {
  if (!Active()) return;
  const bool sequenced = IsSequenced();
  for (int i = 0; i < BufferedRecordCount(); ++i) {
    TQvlRecInfo& info = RecInfo(Buffers(i));
    if (info.RecordNo == recNoA) {
      info.Deleted = 1;
    } else if (info.RecordNo == recNoB) {
      info.RecordNo = recNoA;
      // Without sequence numbers GetRecNo shows the record number, so both have to change
      // together.
      if (!sequenced) info.SequenceNo = recNoA;
    }
  }
}

void TQvlDataSet::RefreshFromEngine() {
  // During an edit or key entry a reload would disturb the user's values, so the call is ignored
  // then.
  if (!Active() || State() != dsBrowse) return;
  if (QvlTableRefresh(FTableHdl, true) > 0) {
    UpdateCursorPos();
    Resync(0);
  }
}

// --- Other operations -------------------------------------------------------------------------

Variant TQvlDataSet::CalcExpression(const std::string& expression) {
  CheckActive();
  return EvaluateExpression(SessionHandle(), {FTableHdl}, expression);
}

bool TQvlDataSet::IsConditionValid(const std::string& condition) {
  CheckActive();
  constexpr int32_t TokenLimit = 1024;
  std::vector<uint8_t> tokens(TokenLimit, 0);
  const std::u16string source = Wide(condition);
  const int16_t handle = FTableHdl;
  int16_t r = QvlSessTokenizeSelection(SessionHandle(), &handle, 1, 0, tokens.data(),
                                       source.c_str(), TokenLimit);
  // A positive answer is a condition that did not tokenize into a selection.
  if (r != 0) CheckDataSetResult(r > 0 ? -44 : r, "Evaluating condition '%s'", {condition});
  // The engine evaluates the condition on the cursor's record, so the cursor goes to the active
  // row first.
  SyncCursor(RecInfo(ActiveBuffer()).RecordNo);
  r = QvlSessEvaluateCondition(SessionHandle(), 0, &handle, tokens.data());
  CheckDataSetResult(r, "Evaluating condition '%s'", {condition});
  return r == 0;
}

int32_t TQvlDataSet::GetEnumValue(int16_t fieldNo, const std::string& valueName) {
  CheckActive();
  const int16_t r = QvlTableGetEnumValue(FTableHdl, fieldNo, Wide(valueName).c_str());
  CheckDataSetResult(r, "Retrieving enumeration value %s", {valueName});
  return r;
}

std::string TQvlDataSet::Version() const {
  const int v = QvlGetEngineVersion();
  return Format("%d.%d.%d/%d.%d.%d", {6, 1, 9, v / 1000, (v % 1000) / 100, v % 10});
}

// --- Field data -------------------------------------------------------------------------------

TRecordBuffer TQvlDataSet::GetActiveRecBuf() {
  switch (State()) {
  case dsBrowse:
  case dsBlockRead:
    if (IsEmpty()) {
      TRecordBuffer buffer = ActiveBuffer();
      if (buffer) ClearDataSetBuffer(buffer);
      return buffer;
    }
    return ActiveBuffer();
  case dsEdit:
  case dsInsert:
    return ActiveBuffer();
  case dsSetKey:
    return FKeyBuffers[FCurrentKeyIndex];
  case dsCalcFields:
    return CalcBuffer();
  case dsFilter:
    return FFilterBuffer;
  default:
    return nullptr;
  }
}

TQvlFieldDef* TQvlDataSet::ColumnDef(const TField* field) {
  const int fieldNo = field->FieldNo();
  // Calculated fields have no positive number and therefore no engine column.
  if (fieldNo < 1 || fieldNo > FFieldDefsQvl->Count()) return nullptr;
  return FFieldDefsQvl->Items(fieldNo - 1);
}

// Returns false for a null value. A null buffer is allowed and just asks whether there is a value.
bool TQvlDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (!record) return false;
  if (field->FieldNo() <= 0) {
    const TDataSetState s = State();
    if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsBlockRead)
      return false;
    // A calculated field is one flag byte followed by its data, at its offset behind the raw
    // record.
    const uint8_t* slot = record + FRecordSize + field->Offset();
    if (!slot[0]) return false;
    if (buffer) std::memcpy(buffer, slot + 1, size_t(field->DataSize()));
    return true;
  }
  const TQvlFieldDef* def = ColumnDef(field);
  if (!def) return false;
  return ReadDataField(field, *def, record, buffer);
}

void TQvlDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter &&
      s != dsNewValue && s != dsInternalCalc)
    DatabaseError(SNotEditing, this);
  TRecordBuffer record = GetActiveRecBuf();
  if (field->FieldNo() <= 0) {
    if (!record) return;
    uint8_t* slot = record + FRecordSize + field->Offset();
    slot[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(slot + 1, buffer, size_t(field->DataSize()));
    FieldChanged(field);
    return;
  }
  // While calculated fields are being worked out, the table's own columns must not change; the
  // branch above has already served the calculated ones.
  if (s == dsCalcFields) DatabaseError(SNotEditing, this);
  if (field->Required() && !buffer) DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
  // Key and filter values are search terms and do not change the record, so read-only fields
  // accept them.
  if (field->ReadOnly() && s != dsSetKey && s != dsFilter)
    DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
  // Runs before the write, so a rejected value never reaches the record buffer.
  field->Validate(buffer);
  const TQvlFieldDef* def = ColumnDef(field);
  if (def && record && field->FieldKind() != fkInternalCalc) {
    try {
      WriteDataField(field, *def, record, buffer);
    } catch (std::exception& error) {
      // Without a handler the error goes on. With one, daFail rethrows it, daAbort ends silently
      // through Abort, and another answer continues as if the write had been done.
      if (!OnWriteFieldError) throw;
      TDataAction action = daFail;
      OnWriteFieldError(*this, *field, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue) FieldChanged(field);
}

bool TQvlDataSet::ReadDataField(TField* field, const TQvlFieldDef& def, TRecordBuffer record,
                                void* out) {
  const TQvlDbDataType type = def.DataTypeQvl();
  if (type == dtLink) {
    int32_t id = 0;
    // A link is stored as the record id it points to; null, 0 or a negative id reads as no link.
    if (!GetAutoIncField(record, def.BufPosition(), true, id) || id <= 0) return false;
    if (out) {
      const std::u16string text = Utf8ToWide(LinkText(FTableHdl, int16_t(def.FieldNo()), id));
      // The caller's buffer needs room for 256 units: up to 255 characters and the terminator.
      // Longer texts are cut. The relation branch below works the same way with 8192 and one more.
      const size_t n = std::min<size_t>(text.size(), 255);
      std::copy_n(text.begin(), n, static_cast<char16_t*>(out));
      static_cast<char16_t*>(out)[n] = 0;
    }
    return true;
  }
  if (type == dtRelation) {
    const std::string text = GetRelations(field, record).Text();
    if (text.empty()) return false;
    if (out) {
      const std::u16string wide = Utf8ToWide(text);
      const size_t n = std::min<size_t>(wide.size(), 8192);
      std::copy_n(wide.begin(), n, static_cast<char16_t*>(out));
      static_cast<char16_t*>(out)[n] = 0;
    }
    return true;
  }
  return ReadFieldValue(def, record, int16_t(FTableLevel), out);
}

void TQvlDataSet::WriteDataField(TField* field, const TQvlFieldDef& def, TRecordBuffer record,
                                 const void* value) {
  const TQvlDbDataType type = def.DataTypeQvl();
  if (type == dtLink) {
    const std::string text = value ? WideToUtf8(static_cast<const char16_t*>(value)) : std::string();
    int32_t id = 0;
    if (!text.empty()) ResolveLink(field, text, id, true);
    // An empty text leaves id at 0, which is stored as null.
    SetAutoIncField(record, def.BufPosition(), id == 0, id);
    return;
  }
  if (type == dtRelation) {
    TRelations& relations = GetRelations(field, record);
    // The old links are removed before the new text is read, so a null or empty value leaves the
    // relation without links.
    relations.RemoveAllLinks();
    const std::string text = value ? WideToUtf8(static_cast<const char16_t*>(value)) : std::string();
    size_t start = 0;
    int index = 0;
    // "Red/Blue" finds the slash at 3 and links "Red" as number 0, then goes on at 4, finds no
    // further slash, links "Blue" as number 1 and stops.
    while (!text.empty() && start <= text.size()) {
      const size_t slash = text.find('/', start);
      const std::string item = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      int32_t id = 0;
      // The first item that cannot be resolved ends the list; links set before it stay.
      if (!ResolveLink(field, item, id, false)) break;
      relations.SetLink(index++, id, LinkText(FTableHdl, int16_t(def.FieldNo()), id));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return;
  }
  // The lookup of enumeration names is passed as a function because it needs the open table
  // handle, which the conversion routine is not given.
  WriteFieldValue(def, record, int16_t(FTableLevel), value,
                  [this](const TQvlFieldDef& column, const std::string& name) -> int32_t {
                    return QvlTableGetEnumValue(FTableHdl, int16_t(column.FieldNo()),
                                                Wide(name).c_str());
                  });
}

// --- Field classes -----------------------------------------------------------------------------

TFieldClass TQvlDataSet::GetFieldClass(TFieldType type) const {
  switch (type) {
  case ftString:
    return &MakeField<TQvlStringField>;
  case ftWideString:
    return &MakeField<TQvlWideStringField>;
  case ftLargeint:
    return &MakeField<TQvlLargeIntField>;
  case ftBlob:
    return &MakeField<TQvlBlobField>;
  default:
    return TDataSet::GetFieldClass(type);
  }
}
