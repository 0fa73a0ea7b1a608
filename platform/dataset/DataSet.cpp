/*
 * Keeps a window of record buffers over a cursor that descendants supply through GetRecord and the
 * Internal hooks, and runs the dataset's states and events on top of it. FBuffers holds
 * FBufferCount buffers and one spare; a record is read into slot FRecordCount and rotated into
 * place. FActiveRecord is the window index of the user's record, FCurrentRecord the one the cursor
 * was last put on, or -1. Moves and changes first end a pending edit with CheckBrowseMode, then
 * call the hooks, rebuild the window with Resync where needed and tell the data sources through
 * DataEvent.
 */
#include "DataSet.h"

#include "DataSource.h"
#include "DbConsts.h"

#include <algorithm>
#include <set>

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), FFields(std::make_unique<TFields>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FConstraints(std::make_unique<TCheckConstraints>(this)) {}

TDataSet::~TDataSet() {
  // The flag must be set before the sources are detached, since each detachment may recompute the
  // window size. The loop ends because a detached source leaves FDataSources.
  Destroying();
  while (!FDataSources.empty())
    FDataSources.back()->SetDataSet(nullptr);
  FFields->Clear();
}

// --- Opening and closing -------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (ComponentState() & csReading) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    // The state changes only after the cursor opened, so a failed open is cleaned up while the
    // dataset still counts as inactive and no link has been told of it.
    try {
      OpenCursor(false);
    } catch (...) {
      CloseCursorAfterFailure();
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // During destruction the cursor is closed without the close events, whose handlers would
    // otherwise get a half-destroyed dataset.
    const bool destroying = (ComponentState() & csDestroying) != 0;
    if (!destroying) DoBeforeClose();
    // The links hear of the closing before the cursor and its buffers go, so they can let go of
    // what they hold.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) SetActive(true);
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An info query reads only the field definitions; no buffers are made and no record is fetched.
  if (infoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // This is taken before InternalOpen, which may create fields: true means that none existed
  // beforehand.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  UpdateBufferCount();
  // Sizing the window already reads the first records, which clears FBOF in ActivateBuffers, so it
  // is set again afterwards.
  FBOF = true;
}

void TDataSet::CloseCursor() {
  // Field and record buffers are released before InternalClose, and FDefaultFields keeps its value
  // until that hook has run.
  FBlockReadSize = 0;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  FBufferCount = 0;
  InternalClose();
  FDefaultFields = false;
}

// Back to closed after a failed open; a failure while closing the half-opened cursor is
// secondary to the one being raised.
void TDataSet::CloseCursorAfterFailure() {
  try {
    CloseCursor();
  } catch (...) {
  }
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // A closed dataset is opened just far enough to read the definitions and closed again on both
  // paths; the error of the failed query is the one passed on.
  try {
    OpenCursor(true);
  } catch (...) {
    CloseCursorAfterFailure();
    throw;
  }
  CloseCursor();
}

// --- Buffers -------------------------------------------------------------------------

void TDataSet::SetBufListSize(int size) {
  while (static_cast<int>(FBuffers.size()) > size) {
    FreeRecordBuffer(FBuffers.back());
    FBuffers.pop_back();
  }
  while (static_cast<int>(FBuffers.size()) < size)
    FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::SetBufferCount(int count) {
  count = std::max(count, 1);
  // The list is one longer than the window, so that FBuffers[FRecordCount] exists as the reading
  // slot even when the window is full.
  if (count == FBufferCount && static_cast<int>(FBuffers.size()) == count + 1) return;
  if (count < FBufferCount && FRecordCount > 0) {
    // Keep the active record: records before it leave the window first.
    const int shift = std::max(0, FActiveRecord - (count - 1));
    for (int i = 0; i < shift; ++i)
      MoveBuffer(0, FBufferCount);
    FActiveRecord -= shift;
    FRecordCount = std::min(FRecordCount - shift, count);
    FCurrentRecord = FCurrentRecord >= shift ? FCurrentRecord - shift : -1;
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  }
  SetBufListSize(count + 1);
  FBufferCount = count;
  // Room gained is filled with following records first; near the end of the data the rest is
  // filled from before.
  GetNextRecords();
  GetPriorRecords();
}

void TDataSet::UpdateBufferCount() {
  // A dataset being destroyed is closed already, and its hooks may be gone.
  if ((ComponentState() & csDestroying) || !IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::MoveBuffer(int fromIndex, int toIndex) {
  if (fromIndex == toIndex) return;
  // Only the pointers rotate, so record contents stay at their addresses. Moving 0 to 3 turns a b
  // c d into b c d a, moving 3 to 0 turns it into d a b c.
  auto first = FBuffers.begin();
  if (fromIndex < toIndex)
    std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
  else
    std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  // Both ends at once is the mark of an empty window.
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers.at(static_cast<size_t>(index));
  // A buffer flagged bfBOF or bfEOF is a new record without a neighbour to stand on, so the cursor
  // goes before the first or behind the last record instead.
  switch (GetBookmarkFlag(buffer)) {
  case bfCurrent:
  case bfInserted:
    InternalSetToRecord(buffer);
    break;
  case bfBOF:
    InternalFirst();
    break;
  case bfEOF:
    InternalLast();
    break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    // The cursor must stand on the last record of the window before the next one is asked for, as
    // earlier calls may have left it elsewhere.
    SetCurrentRecord(FRecordCount - 1);
    // The cursor stands on the record an inserted buffer was made before: that record is
    // the next one.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == bfInserted)
      mode = gmCurrent;
  }
  bool ok;
  try {
    ok = GetRecord(FBuffers[FRecordCount], mode, true) == grOK;
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (!ok) {
    // The cursor may have moved although no record came, so its noted position is given up here as
    // well as after an exception.
    CursorPosChanged();
    return false;
  }
  // In a full window r1 r2 r3 with a spare, r4 is read into the spare and the rotation gives r2 r3
  // r4, with the buffer of r1 as the new spare. FActiveRecord is left alone, so a caller that
  // scrolls has to set it.
  if (FRecordCount == 0)
    ActivateBuffers();
  else if (FRecordCount < FBufferCount)
    ++FRecordCount;
  else
    MoveBuffer(0, FRecordCount);
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  bool ok;
  try {
    ok = GetRecord(FBuffers[FRecordCount], gmPrior, true) == grOK;
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The record read goes to the front. With room left, the active index rises by one and keeps
    // naming the same record; in a full window r4 r5 r6 the result is r3 r4 r5 and the index now
    // names the record before.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  // Stopping at a full window means that filling never pushes a record out.
  while (FRecordCount < FBufferCount && GetNextRecord())
    ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord())
    ++count;
  return count;
}

void TDataSet::Resync(TResyncMode mode) {
  if (FBuffers.empty()) return;
  // Without rmExact a record that is gone gives way to the next one, else to the one
  // before it, and then no record follows: Eof.
  bool atEnd = false;
  // rmExact insists on the very record the cursor stands on and raises an error when it cannot be
  // read; the window is still untouched then.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(FBuffers[FRecordCount], gmCurrent, true) != grOK)
      DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(FBuffers[FRecordCount], gmCurrent, false) != grOK &&
             GetRecord(FBuffers[FRecordCount], gmNext, false) != grOK) {
    // No record in either direction means that the set is empty, so the window is cleared and the
    // links are told.
    if (GetRecord(FBuffers[FRecordCount], gmPrior, false) != grOK) {
      ClearBuffers();
      DataEvent(deDataSetChange, 0);
      return;
    }
    atEnd = true;
  }
  // With rmCenter a window of 5 takes (5 - 1) / 2 = 2 records before the found one. Otherwise the
  // record is to keep its old row.
  int before = (mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  // The found record moves from the reading slot to the front and becomes the only valid one; the
  // window grows round it, backward first and then forward. If too few records follow, the last
  // call adds earlier ones and the row moves down.
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (before > 0 && GetPriorRecord())
      --before;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // The window has already been rebuilt in part, so the links are told even when a read fails.
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = atEnd;
  DataEvent(deDataSetChange, 0);
}

// --- Moving --------------------------------------------------------------------------

void TDataSet::First() {
  MoveToEnd(false);
}

void TDataSet::Last() {
  MoveToEnd(true);
}

// Refills the buffers from the first record forward, or from the last one backward.
void TDataSet::MoveToEnd(bool last) {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // The end flag is set after reading because ActivateBuffers clears both flags. This also runs on
  // failure, when the old window is already lost.
  auto arrived = [&] {
    (last ? FEOF : FBOF) = true;
    DataEvent(deDataSetChange, 0);
  };
  try {
    if (last) {
      InternalLast();
      // The first call makes the last record active at index 0, and each earlier record raises
      // that index by one. In a window of 3 the last record therefore ends up active at index 2.
      GetPriorRecord();
      GetPriorRecords();
    } else {
      InternalFirst();
      GetNextRecord();
      GetNextRecords();
    }
  } catch (...) {
    arrived();
    throw;
  }
  arrived();
  DoAfterScroll();
}

// Returns the signed number of records moved, which is smaller than asked when an end is reached.
// With a full window of 3, its last record active and one more record behind it, MoveBy(2) reads
// one record, shifts by -1, sets Eof and returns 1.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    const int oldRecordCount = FRecordCount;
    int shift = 0; // how far the buffers rotated (new index = old index + shift)
    auto tell = [&]() {
      // A changed record count makes the scroll distance useless to the links, so they are told to
      // take the whole window anew.
      if (FRecordCount != oldRecordCount)
        DataEvent(deDataSetChange, 0);
      else
        DataEvent(deDataSetScroll, shift);
    };
    try {
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // This has to be taken before the read, which may fill the window. Only a read into a
          // full window moves the older records up.
          const bool full = FRecordCount >= FBufferCount;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          if (full) --shift;
          FActiveRecord = FRecordCount - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          // A record put in front pushes the others down by one whether or not the window was
          // full.
          ++shift;
          FActiveRecord = 0;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      tell();
      throw;
    }
    tell();
    DoAfterScroll();
  }
  return moved;
}

bool TDataSet::FindRecord(bool, bool) {
  SetFound(false);
  return false;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  // Putting the cursor on the active record first lets Resync return to that record, or to a
  // neighbour if it is gone.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

// --- Changing ------------------------------------------------------------------------

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // Callers that insert into an empty set or append replace this flag afterwards, so they must set
  // theirs after InitRecord.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
  // A pending change is ended before anything else, and both events run before the window is
  // touched, so a handler that raises an exception leaves the window as it was.
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state comes first so that the new-record handler can already assign fields.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // The new record is dropped: the cursor's pending insert is cancelled and the buffers
    // read again. Failures of this clean-up are secondary to the one being raised.
    try {
      UpdateCursorPos();
      InternalCancel();
    } catch (...) {
    }
    FreeFieldBuffers();
    SetState(dsBrowse);
    try {
      Resync(0);
    } catch (...) {
    }
    throw;
  }
  // Defaults set by the handler do not count as a change: CheckBrowseMode cancels a new record
  // that was not touched after this point.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark has to be taken before the buffers move, while the active buffer still holds the
  // record the new one goes in front of.
  const TBookmark oldCurrent = GetBookmark();
  // The spare moves to the active place: r1 r2 r3 with r2 active becomes r1 new r2, and the buffer
  // of r3 is the spare.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else if (!oldCurrent.empty())
    SetBookmarkData(buffer, oldCurrent.data());
  if (FRecordCount < FBufferCount) ++FRecordCount;
  try {
    InternalInsert();
  } catch (...) {
    // Back to the record that was current; the buffers are read again.
    try {
      CursorPosChanged();
      if (!oldCurrent.empty()) InternalGotoBookmark(oldCurrent.data());
      Resync(0);
    } catch (...) {
    }
    throw;
  }
  FCurrentRecord = FActiveRecord; // the cursor stands on the new record
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  // The flag makes the cursor go behind the last record when GetPriorRecords starts from this
  // buffer. With nine records and a window of 3 the result is r8 r9 new, with index 2 active.
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  try {
    GetPriorRecords();
    // Filling the window moved the cursor back over the last records, so it is sent to the end
    // again before the insert.
    InternalLast();
    InternalInsert();
  } catch (...) {
    try {
      CursorPosChanged();
      Resync(0);
    } catch (...) {
    }
    throw;
  }
  FCurrentRecord = FActiveRecord;
  EndInsertAppend();
}

void TDataSet::AddRecordWithValues(const std::vector<Variant>& values, bool append) {
  // Values are matched to fields by position. Too many raise an error before a pending change is
  // ended or an event runs; too few leave the remaining fields alone.
  if (static_cast<int>(values.size()) > FieldCount()) DatabaseError(SFieldValueCount, this);
  BeginInsertAppend();
  if (append) {
    ClearBuffers();
    InitRecord(FBuffers[0]);
    SetBookmarkFlag(FBuffers[0], bfEOF);
    FRecordCount = 1;
    FBOF = false;
  } else {
    const TBookmark oldCurrent = GetBookmark();
    MoveBuffer(FRecordCount, FActiveRecord);
    InitRecord(ActiveBuffer());
    if (FRecordCount == 0)
      SetBookmarkFlag(ActiveBuffer(), bfBOF);
    else if (!oldCurrent.empty())
      SetBookmarkData(ActiveBuffer(), oldCurrent.data());
    if (FRecordCount < FBufferCount) ++FRecordCount;
  }
  CursorPosChanged();
  SetState(dsInsert);
  try {
    DoOnNewRecord();
    for (size_t i = 0; i < values.size(); ++i)
      if (!values[i].IsEmpty()) Fields()[static_cast<int>(i)]->SetAsVariant(values[i]);
    DoBeforePost();
    CheckRequiredFields();
    // The record goes to the cursor in one step, without InternalInsert and InternalPost; that is
    // why this method runs the post event and the required-field check itself.
    InternalAddRecord(ActiveBuffer(), append);
  } catch (...) {
    FreeFieldBuffers();
    SetState(dsBrowse);
    try {
      Resync(0);
    } catch (...) {
    }
    throw;
  }
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {
  DatabaseError(SNotSupported, this);
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // An empty set has no record to edit, so editing starts a new one.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  // The state follows the hook, so a refused edit leaves the dataset browsing.
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::Post() {
  UpdateRecord();
  // The check comes after UpdateRecord, so in another edit mode the links still hand over their
  // input before this base method stops.
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckRequiredFields();
  // If posting fails for good, the exception leaves the state and the field buffers as they are,
  // and the user can correct the record. The steps below run only after success.
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // The hook expects the cursor on the record whose change is dropped, and the links or the event
  // handler may have moved it.
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so dropping it is a Cancel without the delete
  // events.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  // The deleted record can no longer be read, so Resync takes the next one, or the one before with
  // Eof set when none follows.
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
  case dsEdit:
  case dsInsert:
    // The links write their input first, since this may be what sets FModified; testing earlier
    // could cancel a change still held in a control.
    UpdateRecord();
    if (FModified)
      Post();
    else
      Cancel();
    break;
  case dsSetKey:
    Post();
    break;
  default:
    break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(FState)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      // The cursor is placed again for every attempt, because a failed one or the error handler
      // may have moved it. Without a handler the action stays daFail and the error goes to the
      // caller. Exceptions that are not EDatabaseError pass through without asking.
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
      // daRetry: the operation runs again
    }
  }
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    // Read-only and calculated fields are left out, as the user could not fill them. The check
    // stops at the first empty field and sends the focus there before raising the error.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
    }
  }
}

void TDataSet::FreeFieldBuffers() {
  for (int i = 0; i < FieldCount(); ++i)
    Fields()[i]->FreeBuffers();
}

// --- States and events ---------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  // Every real change of state starts with an unmodified record; setting the same state again
  // keeps the mark.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = FState;
  // Unlike SetState this tells nobody and keeps FModified. Each call needs its RestoreState, on
  // the exception path too, or DataEvent stays quiet.
  FState = state;
  ++FTempStateCount;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  FState = state;
  if (FTempStateCount > 0) --FTempStateCount;
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // For deFieldChange info carries the field's address and must not be null, since the field is
  // used right away.
  TField* field = event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr;
  switch (event) {
  case deFieldChange:
    // The mark is set even when the links are not told, so changes made with controls disabled
    // still get posted. Calculated and lookup fields do not count.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) FModified = true;
    UpdateCalcFields(field);
    break;
  case dePropertyChange:
    FFieldDefs->SetUpdated(false);
    break;
  default:
    break;
  }
  // While reading a block only state changes are told; temporary states tell nobody.
  const bool quiet = FTempStateCount > 0 || (FState == dsBlockRead && event != deUpdateState);
  // Closing is always told, so that no link keeps a field that is about to go.
  const bool closing = event == deUpdateState && FState == dsInactive;
  if (!quiet && (FDisableCount == 0 || closing)) {
    // A source may detach itself or others while being told, so a copy is walked and those no
    // longer listed are skipped.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
        source->DataEvent(event, info);
  }
  // While controls are disabled a layout change is noted for EnableControls, where it takes the
  // place of the plain dataset change.
  if (FDisableCount > 0 && (closing || event == deLayoutChange)) FEnableEvent = deLayoutChange;
  if (FDisableCount > 0 && closing) FDisableState = dsInactive;
  if (field) field->Change();
}

void TDataSet::UpdateCalcFields(TField* field) {
  if (FState == dsSetKey || field->FieldKind() != fkData) return;
  if (FInternalCalcFields) RefreshInternalCalcFields(ActiveBuffer());
  if (FCalcFieldsSize > 0 && FAutoCalcFields && (FState == dsEdit || FState == dsInsert))
    GetCalcFields(ActiveBuffer());
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0 && !FInternalCalcFields) return;
  // The temporary state keeps field assignments in the calculation handler from reaching the
  // links; it is restored on both paths.
  const TDataSetState saved = SetTempState(dsCalcFields);
  try {
    CalculateFields(buffer);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  FCalcBuffer = buffer;
  // Buffers are reused for other records, so old calculated values are cleared before the handler
  // runs; a field it does not set stays empty.
  if (FCalcFieldsSize > 0) ClearCalcFields(buffer);
  if (FInternalCalcFields) RefreshInternalCalcFields(buffer);
  DoOnCalcFields();
}

void TDataSet::DisableControls() {
  // Only the outermost call notes the state; nested calls just count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  // Three cases follow. A dataset open all along gets the noted event, one that was closed and
  // opened again or opened meanwhile gets a layout change, and one closed now gets no further
  // event.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive)
    DataEvent(FEnableEvent, 0);
  else if (FState != dsInactive)
    DataEvent(deLayoutChange, 0);
}

void TDataSet::SetBlockReadSize(int value) {
  if (value > 0) {
    CheckActive();
    if (FState != dsBlockRead) {
      // Pending changes are ended first, because in block reading only state changes reach the
      // links.
      CheckBrowseMode();
      SetState(dsBlockRead);
    }
  } else if (FState == dsBlockRead) {
    SetState(dsBrowse);
    // The links missed every move made while reading the block, so they are told to take the
    // window anew.
    DataEvent(deDataSetChange, 0);
  }
  FBlockReadSize = std::max(value, 0);
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  // The window is as large as the largest link asks for, so it may have to grow here and shrink
  // when a source leaves.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source),
                     FDataSources.end());
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* dataSource) const {
  std::set<const TDataSource*> visited;
  // Follows the chain from a source to its dataset and on to that dataset's own source. The set of
  // visited sources ends the walk if the chain runs in a circle.
  while (dataSource && visited.insert(dataSource).second) {
    const TDataSet* dataSet = dataSource->DataSet();
    if (!dataSet) break;
    if (dataSet == this) return true;
    dataSource = dataSet->DataSource();
  }
  return false;
}

// --- Checks --------------------------------------------------------------------------

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// --- Bookmarks -----------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  return Active() && (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark stands for no position; Insert and GotoBookmark test for it.
  if (!BookmarkAvailable() || FBookmarkSize <= 0) return {};
  TBookmark bookmark(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  if (static_cast<int>(bookmark.size()) != FBookmarkSize) DatabaseError(SInvalidBookmark, this);
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // Unlike the other callers this asks for the exact record, so a bookmark whose record is gone
  // raises an error instead of landing on a neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // The base can only order by emptiness: an empty bookmark comes after a filled one, and two
  // filled ones count as equal.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return 0;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
  return false;
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return nullptr;
}

// --- Fields --------------------------------------------------------------------------

TFieldClass TDataSet::GetFieldClass(TFieldType type) const {
  switch (type) {
  case ftString:
  case ftFixedChar:
    return &MakeField<TStringField>;
  case ftWideString:
  case ftFixedWideChar:
    return &MakeField<TWideStringField>;
  case ftSmallint:
    return &MakeField<TSmallintField>;
  case ftInteger:
    return &MakeField<TIntegerField>;
  case ftWord:
    return &MakeField<TWordField>;
  case ftAutoInc:
    return &MakeField<TAutoIncField>;
  case ftLargeint:
    return &MakeField<TLargeintField>;
  case ftBoolean:
    return &MakeField<TBooleanField>;
  case ftFloat:
    return &MakeField<TFloatField>;
  case ftCurrency:
    return &MakeField<TCurrencyField>;
  case ftDate:
    return &MakeField<TDateField>;
  case ftTime:
    return &MakeField<TTimeField>;
  case ftDateTime:
    return &MakeField<TDateTimeField>;
  case ftBlob:
  case ftTypedBinary:
  case ftParadoxOle:
  case ftDBaseOle:
    return &MakeField<TBlobField>;
  case ftMemo:
  case ftFmtMemo:
    return &MakeField<TMemoField>;
  case ftWideMemo:
    return &MakeField<TWideMemoField>;
  case ftGraphic:
    return &MakeField<TGraphicField>;
  case ftGuid:
    return &MakeField<TGuidField>;
  default:
    // No field class for the type is a valid answer, and callers have to expect null.
    return nullptr;
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TFieldDef* def = FFieldDefs->Items(i);
    if (!(def->Attributes() & faHiddenCol)) def->CreateField(*this);
  }
  // The amount format is set once the fields exist; names without a field or with a field that is
  // not numeric are passed over.
  for (const std::string& name : FAmountFieldNames)
    if (auto* field = dynamic_cast<TNumericField*>(FindField(name))) field->SetAmountFormat(true);
}

void TDataSet::DestroyFields() {
  FFields->Clear();
}

void TDataSet::BindFields(bool binding) {
  // The totals start from zero on each call, so unbinding just leaves them cleared.
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    if (!binding) continue;
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
      field->FFieldNo = -1;
      // Calculated fields lie one after another, each taking its data size and one more byte:
      // sizes 4 and 8 give offsets 0 and 5 and a total of 14.
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += field->DataSize() + 1;
      continue;
    }
    const int index = FFieldDefs->IndexOf(field->FieldName());
    if (index < 0) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()}, this);
    const TFieldDef* def = FFieldDefs->Items(index);
    // A field made earlier may no longer fit the data, and a wrong type would misread the record
    // buffer, so binding stops with an error.
    if (def->DataType() != field->DataType())
      DatabaseErrorFmt(
          SFieldTypeMismatch,
          {field->FieldName(), FieldTypeName(field->DataType()), FieldTypeName(def->DataType())},
          this);
    field->FFieldNo = def->FieldNo();
    if (field->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
  }
}

void TDataSet::GetFieldNames(TStrings& list) const {
  list.BeginUpdate();
  list.Clear();
  if (FieldCount() > 0) {
    for (int i = 0; i < FieldCount(); ++i)
      list.Add(Fields()[i]->FieldName());
  } else {
    FFieldDefs->Update();
    for (int i = 0; i < FFieldDefs->Count(); ++i)
      list.Add(FFieldDefs->Items(i)->Name());
  }
  list.EndUpdate();
}

void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const {
  // The fields are added to what the list already holds; it is not cleared.
  for (const std::string& name : SplitFieldNames(fieldNames))
    list.push_back(FieldByName(name));
}

Variant TDataSet::FieldValues(std::string_view fieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  // One name gives the plain value, several give an array in the order of the names.
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<Variant> values;
  for (TField* field : fields)
    values.push_back(field->Value());
  return VarArrayOf(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view fieldNames, const Variant& values) {
  std::vector<TField*> fields;
  GetFieldList(fields, fieldNames);
  if (fields.size() == 1 && !values.IsArray()) {
    fields[0]->SetValue(values);
    return;
  }
  // The number of values is checked before the first is written, so a mismatch changes no field.
  // For a single field an array with one element is accepted as well.
  if (!values.IsArray() || values.ArrayCount() != static_cast<int>(fields.size()))
    DatabaseError(SFieldValueCount, this);
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetValue(values.ArrayItem(static_cast<int>(i)));
}

// --- Filter and searching ------------------------------------------------------------

void TDataSet::SetFiltered(bool value) {
  if (!Active()) {
    FFiltered = value;
    return;
  }
  // This comes before the comparison, so setting the same value on an open dataset still ends a
  // pending change.
  CheckBrowseMode();
  if (FFiltered == value) return;
  FFiltered = value;
  First();
}

// A filtered open dataset ends a pending change before a filter setting changes and goes
// to the first record after it; otherwise the setting is only stored.
void TDataSet::ChangeFilterSetting(const std::function<void()>& store) {
  // This is decided before the setting is stored, and a pending change is still ended under the
  // old filter.
  const bool refilter = Active() && FFiltered;
  if (refilter) CheckBrowseMode();
  store();
  if (refilter) First();
}

void TDataSet::SetFilterText(const std::string& text) {
  ChangeFilterSetting([&] { FFilterText = text; });
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  ChangeFilterSetting([&] { FFilterOptions = options; });
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  ChangeFilterSetting([&] { FOnFilterRecord = std::move(handler); });
}

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
  return Null();
}

// --- Provider support ----------------------------------------------------------------

std::string TDataSet::PSGetKeyFields() {
  return std::string();
}

int TDataSet::PSExecuteStatement(const std::string&, TParams*) {
  DatabaseError(SNotSupported, this);
}

void TDataSet::PSReset() {
  if (Active()) First();
}
