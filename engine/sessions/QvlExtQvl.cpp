/*
 * Presents one relation of the catalog as a table that an import reads or an export fills. Open
 * creates the table when writing, then settles on a slot and an accessor; the row and field calls
 * work through that accessor, and ReleaseSlot undoes whatever Open took. FRltnIdx, FAccessor,
 * FSharedSlot and FReadLocked change together in those two methods and record what has to be given
 * back. Callers count columns from 0 and the engine from 1, so column calls check the index and
 * then add 1.
 */
#include "QvlExtQvl.h"

#include "QvlAccessor.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlFieldCodecs.h"
#include "QvlRelation.h"
#include "QvlServices.h"

#include <algorithm>

TExtQvlTable::TExtQvlTable(TQvlCatalog& catalog)
    : FCatalog(&catalog), FColumnDefs(std::make_unique<TQvlColumnDefs>()) {}

// ReleaseSlot raises when the last flush fails, and an exception leaving a destructor would end
// the program. A caller who must learn of a failed flush has to call Close itself.
TExtQvlTable::~TExtQvlTable() {
  try {
    Close();
  } catch (...) {
    // Closing only lets the slot go; the table is whole either way.
  }
}

void TExtQvlTable::AddColumnDef(std::unique_ptr<TQvlColumnDef> columnDef) {
  FColumnDefs->Add(std::move(columnDef));
}

void TExtQvlTable::RaiseEngine(const char* message, int32_t code) const {
  // Codes arrive with either sign, so -88 and 88 both raise ETable with 88.
  const int16_t positive = int16_t(code < 0 ? -code : code);
  ETable error = ETable::CreateFmt(message, {FTableName}, positive);
  // The engine's own reason, when it recorded one for this code.
  TQvlServices* services = FCatalog->Services();
  // The codes must match, or the message of some earlier failure would be attached to this one.
  if (services && services->LastErrorCode() == positive && !services->LastErrorMsg().empty())
    throw ETable(std::string(error.what()) + " " + services->LastErrorMsg(), positive);
  throw error;
}

// Looks the slot up again at each call instead of keeping a pointer. First, Next, Append and Post
// call it just for its exception, before they use FAccessor.
TQvlRelation& TExtQvlTable::Relation() const {
  TQvlRelation* relation = FRltnIdx > 0 ? FCatalog->GetRelation(FRltnIdx) : nullptr;
  if (!relation) throw ETable::CreateFmt("Table \"%s\" is not open.", {FTableName}, 0);
  return *relation;
}

void TExtQvlTable::Open() {
  // Not Close: that would clear the column definitions CreateTable needs below.
  ReleaseSlot();
  if (FWriting) {
    const int16_t r = FCatalog->CreateTable(FTableName, std::string(), temNone, std::string(),
                                            FTableLevel, 10000000, *FColumnDefs, nullptr, nullptr,
                                            nullptr, nullptr, rfmAll, nullptr);
    if (r < 0) RaiseEngine("Could not create Quorvel table \"%s\".", r);
  }
  const TQvlRltnIdx open = FWriting ? 0 : FCatalog->FindOpenTable(FTableName);
  if (open > 0) {
    FRltnIdx = open;
    // Tells ReleaseSlot to leave this relation open, since the session still uses it.
    FSharedSlot = true;
    FOwnAccessor = std::make_unique<TQvlAccessor>(&Relation(), "Import");
    FAccessor = FOwnAccessor.get();
  } else {
    const TQvlRltnIdx rltnIdx = FCatalog->OpenTable(FTableName, FKey, 15, false, false, false);
    if (rltnIdx <= 0) RaiseEngine("Could not open Quorvel table \"%s\".", rltnIdx);
    FRltnIdx = rltnIdx;
    FAccessor = FCatalog->GetAccessor(FRltnIdx);
  }
  if (!FAccessor) {
    ReleaseSlot();
    RaiseEngine("Could not open Quorvel table \"%s\".", 88);
  }
  FAccessor->ToBoT();
  if (!FWriting) {
    // The walk reads records one step at a time: another process must not change the table
    // between the steps.
    const int16_t lock = Relation().WaitRead();
    if (lock < 0) {
      ReleaseSlot();
      RaiseEngine("Could not open Quorvel table \"%s\".", lock);
    }
    // Set only once the lock is held, so the failure path above never ends a lock it did not get.
    FReadLocked = true;
  }
}

void TExtQvlTable::Close() {
  // The definitions serve one creation: the next export declares its own.
  FColumnDefs->Clear();
  ReleaseSlot();
}

// The order matters: the lock ends and an unposted row is cancelled before the flush, and the
// flush needs the relation still open. The fields are reset before a failed flush is raised, so a
// second call finds nothing to release.
void TExtQvlTable::ReleaseSlot() {
  TQvlRelation* relation = FRltnIdx > 0 ? FCatalog->GetRelation(FRltnIdx) : nullptr;
  int16_t flushed = 0;
  if (relation) {
    if (FReadLocked) relation->EndRead();
    if (FAccessor) FAccessor->Cancel();
    if (FWriting) flushed = relation->Flush(0);
    if (!FSharedSlot) FCatalog->TryCloseRelation(FRltnIdx, false, true);
  }
  FRltnIdx = 0;
  FAccessor = nullptr;
  FOwnAccessor.reset();
  FSharedSlot = false;
  FReadLocked = false;
  if (flushed < 0) RaiseEngine("Could not post to table \"%s\".", flushed);
}

void TExtQvlTable::First() {
  Relation();
  // A negative result goes back to ToBoT, which leaves no current record, and so Eof turns true.
  if (FAccessor->First() < 0) FAccessor->ToBoT();
}

void TExtQvlTable::Next() {
  Relation();
  if (FAccessor->Next() < 0) FAccessor->ToBoT();
}

bool TExtQvlTable::Eof() {
  // Needs no open table: without an accessor the walk counts as ended.
  return !FAccessor || FAccessor->RecordNo() < 1;
}

void TExtQvlTable::Append() {
  Relation();
  const int16_t r = FAccessor->Append();
  if (r < 0) RaiseEngine("Could not append to table \"%s\".", r);
}

void TExtQvlTable::Post() {
  Relation();
  const int16_t r = FAccessor->Post();
  if (r < 0) RaiseEngine("Could not post to table \"%s\".", r);
}

void TExtQvlTable::Flush() {
  const int16_t r = Relation().Flush(0);
  if (r < 0) RaiseEngine("Could not post to table \"%s\".", r);
}

int32_t TExtQvlTable::GetColumnCount() {
  return Relation().ColumnCount();
}

void TExtQvlTable::CheckColumn(int32_t columnIdx) const {
  if (columnIdx < 0 || columnIdx >= Relation().ColumnCount())
    throw ETable::CreateFmt("Column %s out of range.", {std::to_string(columnIdx)}, 0);
}

std::string TExtQvlTable::GetColumnName(int32_t index) {
  CheckColumn(index);
  return Relation().GetColumnDef(int16_t(index + 1))->Name;
}

int16_t TExtQvlTable::GetColumnType(int32_t index) {
  CheckColumn(index);
  return Relation().GetDataType(int16_t(index + 1));
}

int32_t TExtQvlTable::GetColumnWidth(int32_t index) {
  CheckColumn(index);
  return Relation().GetFieldSize(int16_t(index + 1));
}

std::u16string TExtQvlTable::GetFieldString(int32_t columnIdx) {
  CheckColumn(columnIdx);
  WideString text;
  const int16_t r = FAccessor->GetAsString(int16_t(columnIdx + 1), text);
  if (r < 0) RaiseEngine("Error while reading from table \"%s\".", r);
  // A result of 0 yields an empty string, whatever text holds.
  return r == 0 ? std::u16string() : text;
}

void TExtQvlTable::SetFieldString(int32_t columnIdx, const std::u16string& str) {
  CheckColumn(columnIdx);
  const int16_t fieldNo = int16_t(columnIdx + 1);
  if (Relation().GetDataType(fieldNo) == qctRecordId) return;
  const int16_t r = FAccessor->SetAsStringW(fieldNo, str, str.empty());
  if (r < 0) RaiseEngine("Could not post to table \"%s\".", r);
}

int64_t TExtQvlTable::GetSize() {
  return FAccessor ? std::max<int32_t>(Relation().RecordCount(), 0) : 0;
}

int64_t TExtQvlTable::GetPosition() {
  // Record 1 is position 0; with no current record the result is held at 0 instead of going
  // negative.
  return FAccessor ? std::max<int32_t>(FAccessor->RecordNo() - 1, 0) : 0;
}
