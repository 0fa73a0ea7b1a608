// The cursor of a table handle: record cycle, navigation, fields and blobs; filters and
// marks; links, ranges and order; and the process-wide cursor table.
#include "QvlCursor.h"

#include "AnsiCodePage.h"
#include "QplBase.h"
#include "QplCompiler.h"
#include "QplConditions.h"
#include "QplInterpreter.h"
#include "QplProgram.h"
#include "QplSystem.h"
#include "QvlAccessor.h"
#include "QvlAccessorScope.h"
#include "QvlAccessorSet.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFieldCodecs.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlNamedDefs.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "QvlSession.h"
#include "hvStrUtils.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

// The record number of a range's upper key: the largest 32-bit value.
constexpr int32_t LargestRecordNo = 2147483647;

// Key buffers of the user range hold a whole key record.
constexpr size_t KeyBufferSize = sizeof(TQvlLongIndexInfo);

// A key buffer begins with its record number, four bytes in the machine's own order, copied with
// memcpy because a byte vector promises no int32_t object there. For the lower key of the user
// range the number doubles as a flag: 0 means no range is set, and SetUserRange writes 1.
int32_t KeyRecordNo(const std::vector<uint8_t>& key) {
  int32_t n = 0;
  std::memcpy(&n, key.data(), 4);
  return n;
}
void SetKeyRecordNo(std::vector<uint8_t>& key, int32_t n) {
  std::memcpy(key.data(), &n, 4);
}

} // namespace

// Answers an empty name for a negative number, for an index without a file and for a relation that
// throws when asked. SetAccess can therefore try each index number of a relation in turn without
// handling errors of its own.
std::string IndexNameOf(TQvlRelation& relation, TQvlIndexNo indexNo) {
  if (indexNo < 0) return {};
  try {
    TQvlIndexFile* file = relation.GetIndexFile(indexNo);
    return file ? file->Name() : std::string();
  } catch (const std::exception&) {
    return {}; // a kind of relation without index files
  }
}

namespace {

// The record holds only a block reference for these types, and the value itself is stored
// elsewhere. GetRecord, SetRecord and InitSetBlob treat such columns apart, so another long type
// has to be added here to get the same care.
bool IsLongType(int16_t type) {
  return type == qctMemo || type == qctBlob || type == qctWideMemo;
}

// The cursor table and its guard.
std::mutex& CursorTableSync() {
  static std::mutex sync;
  return sync;
}
// Cursors still in the table at process end are freed before the sessions whose catalogs
// hold their relations: the session list is made first, so it is destroyed last.
std::array<std::unique_ptr<TQvlCursor>, QvlMaxCursors>& CursorTable() {
  static std::array<std::unique_ptr<TQvlCursor>, QvlMaxCursors>& table = [] {
    // Local statics are destroyed in the reverse order of their completed construction, so this
    // call must stay ahead of the cursors array. The lambda runs once, on the first use of the
    // table.
    SessionList();
    static std::array<std::unique_ptr<TQvlCursor>, QvlMaxCursors> cursors;
    return std::ref(cursors);
  }();
  return table;
}
// The cursors of the table as every flat call looks them up: set once a cursor is open,
// cleared before it leaves the table (both under CursorTableSync), read without the lock.
std::array<std::atomic<TQvlCursor*>, QvlMaxCursors>& PublishedCursors() {
  static std::array<std::atomic<TQvlCursor*>, QvlMaxCursors> cursors{};
  return cursors;
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

TQvlCursor::TQvlCursor(int16_t tableHdl, TQvlLocalSession* session, TQvlRltnIdx rltnIdx,
                       const std::string& name)
    : FSession(session), FRltnIdx(rltnIdx), FDFNo(session->Catalog()->CalcRltnHdl(rltnIdx)),
      FTableHdl(tableHdl), FUserBookmarks(std::make_unique<TQvlBookmarkList>(10000)),
      FUserRangeLower(KeyBufferSize, 0), FUserRangeUpper(KeyBufferSize, 0) {
  // The relation is looked up before the accessor is made from it. The callbacks set below capture
  // this, so a cursor must keep its address for as long as its accessor lives; the cursor table
  // holds cursors by pointer and never moves the objects.
  TQvlRelation* relation = Relation();
  if (!relation) throw EQvlEngine(88, TQvlArgs{std::to_string(rltnIdx)});
  FAccessor = std::make_unique<TQvlAccessor>(relation, name);
  FAccessor->OnRecordDeleted = [this](TQvlAccessor*, int32_t deleted, int32_t moved) {
    RecordDeleted(deleted, moved);
  };
  FAccessor->OnRelationChanged = [this] { RelationChanged(); };
  FAccessor->OnRelationEmptied = [this] { RelationEmptied(); };
}

TQvlCursor::TQvlCursor(int16_t tableHdl, const TQvlCursor& source)
    : FSession(source.FSession), FRltnIdx(source.FRltnIdx), FDFNo(source.FDFNo),
      FTableHdl(tableHdl), FUserBookmarks(std::make_unique<TQvlBookmarkList>(10000)),
      FUserRangeLower(KeyBufferSize, 0), FUserRangeUpper(KeyBufferSize, 0),
      FBaseFiles(source.FBaseFiles) {
  // The accessor is cloned, while marks and range buffers start empty: the source's pending marks
  // and user range do not come along. The callbacks are bound to this cursor, so that a deletion
  // reported by the cloned accessor adjusts its own marks and sets its own dirty flag.
  FAccessor = TQvlAccessor::CreateClone(*source.FAccessor);
  FAccessor->OnRecordDeleted = [this](TQvlAccessor*, int32_t deleted, int32_t moved) {
    RecordDeleted(deleted, moved);
  };
  FAccessor->OnRelationChanged = [this] { RelationChanged(); };
  FAccessor->OnRelationEmptied = [this] { RelationEmptied(); };
}

TQvlCursor::~TQvlCursor() = default;

TQvlCatalog* TQvlCursor::Catalog() const {
  return FSession->Catalog();
}

// The relation is fetched from the catalog at each call and no pointer to it is kept. Apart from
// the constructor, the methods here use the result without a null test, so the cursor has to go
// before its relation leaves the catalog.
TQvlRelation* TQvlCursor::Relation() const {
  return Catalog()->GetRelation(FRltnIdx);
}

int32_t TQvlCursor::RecordSize() const {
  return Relation()->RecordSize();
}

int32_t TQvlCursor::RowCount() const {
  return FAccessor->RecordCount();
}

int32_t TQvlCursor::RecordNo() const {
  return FAccessor->RecordNo();
}

// This is the catalog's one accessor for the relation, and conditions are run over it rather than
// over the cursor's own. Whoever evaluates a condition for a particular record must first bring
// the shared accessor to that record, as AfterPost does with TakeOver.
TQvlAccessor& TQvlCursor::SharedAccessor() const {
  TQvlAccessor* shared = Catalog()->GetAccessor(FRltnIdx);
  if (!shared) throw EQvlEngine(88, TQvlArgs{Relation()->Name()});
  return *shared;
}

// ---- life cycle ---------------------------------------------------------------------------

void TQvlCursor::Open() {
  TableBrowseFiles = {};
  IncludeRltnIdx(TableBrowseFiles, FRltnIdx);
  FBaseFiles = Relation()->DirectLinkSet;
  IncludeRltnIdx(FBaseFiles, FRltnIdx);
  // Reapply branches on the active kind, so it is set before the call. With no link, filter or
  // sort order, Reapply just applies the range and moves to the first record, or before it when
  // there is none.
  FActiveFilterKind = tfkNone;
  Reapply();
}

void TQvlCursor::Close() {
  FLinkPlan.reset();
  if (FAccessor->EditState() != esBrowse) FAccessor->Cancel();
  // With save set, the active filter moves into the pending one, and ClearUserFilter then drops it
  // there, so the two calls together discard both. An open write is cancelled first, while the
  // accessor still stands on its record.
  SetActiveFilter(tfkNone, nullptr, true, nullptr);
  ClearUserFilter();
}

int16_t TQvlCursor::CheckModifications() {
  // Every First and Last asks: only the members of the set are visited.
  const TQvlRltnIdxSet files = UnionRltnIdxSets(TableBrowseFiles, FBaseFiles);
  static_assert(sizeof files.Bits % 8 == 0);
  // Eight bytes of the set at a time (bit n of the set is bit n % 8 of byte n / 8: the
  // little-endian word keeps that order).
  for (size_t word = 0; word < sizeof files.Bits / 8; ++word) {
    uint64_t bits;
    std::memcpy(&bits, files.Bits + word * 8, 8);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    // Each round handles the lowest set bit and then clears it with bits & (bits - 1), so empty
    // parts of the set cost nothing. Bit 3 of the second word, for example, gives 1 * 64 + 3 =
    // relation 67. Relation numbers start at 1, which is why bit 0 is passed over.
    for (; bits != 0; bits &= bits - 1) {
      const int i = int(word * 64) + std::countr_zero(bits);
      if (i < 1 || i > QvlMaxRltnIdx) continue;
      if (TQvlRelation* relation = Catalog()->GetRelation(TQvlRltnIdx(i))) relation->CheckUpdate();
    }
  }
  return 0;
}

// Answers 1 when lists were rebuilt and 0 when nothing was dirty. The record buffer is invalidated
// in both cases, so the next access reads the record again even if no list needs work.
int16_t TQvlCursor::Refresh(bool checkNet) {
  if (checkNet) CheckModifications();
  FAccessor->InvalidateRecBuf();
  if (!FDirtyFlag) return 0;
  // A linked cursor goes through Reapply because its lists must be cut to the link's result.
  // Without a link the pending and the active static filter are computed independently, and only
  // the active list is reported to the accessor.
  if (FParentTableHdl > 0) {
    Reapply();
  } else {
    if (FUserFilterKind == tfkStatic)
      RecomputeStatic(FUserCondition.get(), FUserWordFilter, *FUserBookmarks, false);
    if (FActiveFilterKind == tfkStatic)
      RecomputeStatic(FActiveCondition.get(), FActiveWordFilter, FAccessor->Bookmarks(), true);
  }
  FDirtyFlag = false;
  return 1;
}

bool TQvlCursor::CanModify() const {
  return (Relation()->Rights() & 7) != 0;
}

bool TQvlCursor::IsEditingRecord(TQvlRltnIdx rltnIdx, int32_t recordNo) const {
  return rltnIdx == FRltnIdx && FAccessor->EditState() == esEdit &&
         FAccessor->RecordNo() == recordNo;
}

// AttachTable copies the state of the shared accessor into the cursor, and RestoreTable copies the
// cursor's state out into the accessor a context holds for the same relation. A context without
// such an accessor is left alone.
void TQvlCursor::AttachTable() {
  FAccessor->TakeOver(SharedAccessor(), tomCopy);
}

void TQvlCursor::RestoreTable(TQvlAccessorSet& context) {
  if (TQvlAccessor* accessor = context.GetAccessor(FRltnIdx))
    accessor->TakeOver(*FAccessor, tomCopy);
}

void TQvlCursor::RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) {
  // The deleted number must leave the marks before the moved record takes it over. With marks 3
  // and 9, deleting 3 while record 9 moves into its place first leaves 9, which is then rewritten
  // to 3. Reversing the steps would delete the mark of the moved record. A moved number of 0 means
  // that no record changed its number.
  FUserBookmarks->Delete(deletedRecordNo);
  if (movedRecordNo > 0) {
    const int32_t at = FUserBookmarks->Find(movedRecordNo);
    if (at >= 0) FUserBookmarks->SetItem(at, deletedRecordNo);
  }
  FDirtyFlag = true;
  if (OnChangeProc) OnChangeProc(Catalog()->GetHandle(), FTableHdl, deletedRecordNo, movedRecordNo);
}

// ---- record cycle -------------------------------------------------------------------------

int16_t TQvlCursor::Append() {
  return FAccessor->Append() < 0 ? int16_t(QVL_ERR_WRITE_RECORD) : int16_t(0);
}

int16_t TQvlCursor::AppendDuplicate() {
  return FAccessor->AppendDuplicate() < 0 ? int16_t(QVL_ERR_WRITE_RECORD) : int16_t(0);
}

// Opens an append and fills the key fields of the id index from the comma-separated text. A
// relation without an id index, or a text that StringToIndex rejects, still leaves the new record
// open and answers 0. BerechneFormeln comes last so that it works on the record with the key
// fields already written.
int16_t TQvlCursor::AppendWithIdInfo(const std::string& idInfo) {
  if (FAccessor->Append() < 0) return QVL_ERR_WRITE_RECORD;
  TQvlRelation* relation = Relation();
  const TQvlIndexNo idIndex = relation->IdIndexNo();
  if (idIndex >= 0) {
    TQvlLongIndexInfo key{};
    if (relation->StringToIndex(idIndex, idInfo, 0, ',', key) >= 0)
      relation->WriteIndexInfo(idIndex, key, FAccessor->RecordPtrExc());
  }
  relation->BerechneFormeln(FAccessor->RecordPtrExc(), clpAppending | clpUpdating);
  return 0;
}

// Posts the record being appended or edited; a failed post leaves the write open.
int16_t TQvlCursor::Confirm(bool isEdit) {
  // The state must match the kind of confirmation, so AppendConfirm cannot post an edit nor
  // EditConfirm an append. AfterPost runs only after a successful post, since it relies on the
  // number of the written record.
  if (FAccessor->EditState() != (isEdit ? esEdit : esAppend)) return QVL_ERR_NOT_EDITING;
  if (FAccessor->Post() < 0) return QVL_ERR_WRITE_RECORD;
  AfterPost(isEdit);
  return 0;
}

int16_t TQvlCursor::AppendConfirm() {
  return Confirm(false);
}

int16_t TQvlCursor::AppendCancel() {
  if (FAccessor->EditState() != esAppend) return QVL_ERR_NOT_EDITING;
  FAccessor->Cancel();
  return 0;
}

int16_t TQvlCursor::Edit() {
  return FAccessor->Edit() < 0 ? int16_t(QVL_ERR_TABLE_ACCESS) : int16_t(0);
}

int16_t TQvlCursor::EditConfirm() {
  return Confirm(true);
}

int16_t TQvlCursor::EditCancel() {
  FAccessor->Cancel();
  return 0;
}

int16_t TQvlCursor::DeleteRecord() {
  return FAccessor->DeleteRecord() < 0 ? int16_t(QVL_ERR_DELETE_RECORD) : int16_t(0);
}

void TQvlCursor::InsertIntoList(TQvlBookmarkList& list, int32_t recNo, bool isEdit) {
  bool reverse = false;
  // FindIndex is asked with tifoNoReverse, and -1 stands for no sort order at all. Numbers from
  // QvlRecordNoAccess upwards name ways of access and not index files, hence the upper bound in
  // the test below.
  const TQvlSortNo indexNo =
      FSorting.empty() ? TQvlSortNo(-1) : Relation()->FindIndex(FSorting, tifoNoReverse, reverse);
  if (indexNo >= 0 && indexNo < QvlRecordNoAccess) {
    // An edit may have changed the sort key, so the record leaves its old place before it is
    // inserted at the new one. Without a usable index the list has no key order to keep: an edited
    // record already in it stays where it is, and others go to the end.
    if (isEdit) list.Delete(recNo);
    Relation()->InsertRecordIntoBookmarks(recNo, list, TQvlIndexNo(indexNo));
  } else if (!(isEdit && list.Find(recNo) >= 0)) {
    list.Append(recNo);
  }
}

// Brings the pending and the active list up to date for the one written record instead of
// computing them again. A static list gains or loses the record by its condition; a list of marks
// gains new records and is not touched by an edit.
void TQvlCursor::AfterPost(bool isEdit) {
  const int32_t r = FAccessor->RecordNo();
  if (r > 0) {
    bool positioned = false;
    if (FUserFilterKind == tfkStatic && FUserCondition) {
      // Conditions read the shared accessor, so it takes over the record just written. The
      // positioned flag remembers this, so that the active condition below does not repeat it.
      SharedAccessor().TakeOver(*FAccessor, tomIgnore);
      positioned = true;
      if (FUserCondition->Evaluate(FRltnIdx, FAccessor->RecordPtrExc()))
        InsertIntoList(*FUserBookmarks, r, isEdit);
      else if (isEdit)
        FUserBookmarks->Delete(r);
    } else if (FUserFilterKind == tfkBookmarks && !isEdit) {
      FUserBookmarks->Append(r);
    }
    TQvlBookmarkList& active = FAccessor->Bookmarks();
    if (FActiveFilterKind == tfkStatic) {
      // Without a condition there is nothing to test the record against, so a static list made by
      // a link or by words takes it in. The next full computation through Refresh or Reapply
      // decides again whether it belongs.
      bool passes = true;
      if (FActiveCondition) {
        if (!positioned) SharedAccessor().TakeOver(*FAccessor, tomIgnore);
        passes = FActiveCondition->Evaluate(FRltnIdx, FAccessor->RecordPtrExc());
      }
      if (passes) {
        InsertIntoList(active, r, isEdit);
        FAccessor->BookmarksChanged();
      } else if (isEdit) {
        active.Delete(r);
        FAccessor->BookmarksChanged();
      }
    } else if (FActiveFilterKind == tfkBookmarks && !isEdit) {
      active.Append(r);
      FAccessor->BookmarksChanged();
    }
  }
  StayVisible();
}

// The written record stays current when it is visible, else the next, previous or first
// visible record, else before the first.
void TQvlCursor::StayVisible() {
  const int32_t r = FAccessor->RecordNo();
  // The test needs both parts: GotoRecord can reach a number whose record the current filter or
  // range does not let through, and IsValidRecord tells the difference.
  if (r > 0 && FAccessor->GotoRecord(r) == 0 && FAccessor->IsValidRecord()) return;
  if (r > 0 && FAccessor->AccessType() == tatBookmarks) {
    // The record left the list: step from its neighbours in the list.
    FAccessor->ToBoT();
  }
  if (r > 0 && FAccessor->AccessType() != tatBookmarks) {
    if (FAccessor->Next() == 0) return;
    // Next has moved the accessor or left it at the end, so it returns to the written record
    // before Prior is tried. Both neighbours are thus searched from the same place.
    FAccessor->GotoRecord(r);
    if (FAccessor->Prior() == 0) return;
  }
  if (FAccessor->First() == 0) return;
  FAccessor->ToBoT();
}

// ---- navigation -----------------------------------------------------------------------------

int16_t TQvlCursor::First() {
  // Lists made stale by deletions or by other writers are renewed before moving, so the first
  // record comes from current data. Success is answered as 1, unlike MoveBy, which answers 0; an
  // empty result and a read error get different codes.
  Refresh(true);
  const int16_t r = FAccessor->First();
  if (r == 0) return 1;
  return r == QvlNoRecord ? int16_t(QVL_ERR_RECORD_NOT_FOUND) : int16_t(QVL_ERR_READ_TABLE);
}

int16_t TQvlCursor::Last() {
  Refresh(true);
  const int16_t r = FAccessor->Last();
  if (r == 0) return 1;
  FSession->Services()->SetLastError(int16_t(-r), std::string());
  return r == QvlNoRecord ? int16_t(QVL_ERR_RECORD_NOT_FOUND) : int16_t(QVL_ERR_READ_TABLE);
}

int16_t TQvlCursor::MoveBy(int32_t delta) {
  const int16_t r = FAccessor->MoveBy(delta);
  if (r >= 0) return 0;
  return r == QvlNoRecord ? int16_t(QVL_ERR_RECORD_NOT_FOUND) : int16_t(QVL_ERR_READ_TABLE);
}

int32_t TQvlCursor::SetRecordNo(int32_t recordNo) {
  if (recordNo < -1) return QVL_ERR_RECORD_NOT_FOUND;
  // The value -1 is the position before the first record and is answered with 0. Any other
  // accepted number is answered with itself, so callers can tell the two apart.
  if (recordNo == -1) {
    FAccessor->ToBoT();
    return 0;
  }
  const int32_t previous = FAccessor->RecordNo();
  if (FAccessor->GotoRecord(recordNo) < 0) return QVL_ERR_RECORD_NOT_FOUND;
  // A record that exists but is not visible under the current filter or range is refused, and the
  // accessor goes back to where it stood. A failed call therefore aims to leave the caller's
  // position unchanged.
  if (!FAccessor->IsValidRecord()) {
    FAccessor->GotoRecord(previous);
    return QVL_ERR_RECORD_NOT_FOUND;
  }
  return recordNo;
}

int32_t TQvlCursor::GetSequenceNo() {
  return FAccessor->SequenceNo();
}

int32_t TQvlCursor::SetSequenceNo(int32_t sequenceNo) {
  return FAccessor->GotoSequenceNo(sequenceNo) > 0 ? sequenceNo : QVL_ERR_RECORD_NOT_FOUND;
}

// ---- records and fields ---------------------------------------------------------------------

int16_t TQvlCursor::GetRecord(uint8_t* recordPtr) {
  FAccessor->GetRecord(recordPtr);
  // Only an open append or edit can have long values waiting to be written, so in browse state the
  // plain copy is complete. The loop below changes the caller's copy alone, not the accessor's
  // record.
  if (FAccessor->EditState() == esBrowse) return 0;
  TQvlRelation* relation = Relation();
  for (int16_t f = 1; f <= relation->ColumnCount(); ++f) {
    if (!IsLongType(relation->GetDataType(f))) continue;
    int32_t ref = 0;
    relation->GetBlockIdx(recordPtr, f, ref);
    // A value waiting to be written: the caller sees that there is one.
    if (ref < 1 && FAccessor->HasPendingBlob(f)) relation->SetBlockIdx(recordPtr, f, -1);
  }
  return 0;
}

int16_t TQvlCursor::SetRecord(const uint8_t* recordPtr) {
  TQvlRelation* relation = Relation();
  uint8_t* own = FAccessor->RecordPtrExc();
  // The stored references of long values are the record's own: a caller's copy may clear
  // one (0) or carry the -1 mark of GetRecord, but never point at another chain, which
  // the post would then share with the record that owns it.
  std::vector<std::pair<int16_t, int32_t>> references;
  // The references are read before SetRecord overwrites the record, since afterwards the stored
  // ones could no longer be told from those the caller passed in.
  for (int16_t f = 1; f <= relation->ColumnCount(); ++f) {
    if (!IsLongType(relation->GetDataType(f))) continue;
    int32_t ref = 0;
    relation->GetBlockIdx(own, f, ref);
    references.emplace_back(f, ref);
  }
  FAccessor->SetRecord(recordPtr);
  own = FAccessor->RecordPtrExc();
  for (const auto& [f, stored] : references) {
    // Take a stored reference of 40. A caller's 40 stays, 0 stays and clears the value, -1 becomes
    // 0, and 57 is put back to 40.
    int32_t ref = 0;
    relation->GetBlockIdx(own, f, ref);
    if (ref < 0)
      relation->SetBlockIdx(own, f, 0);
    else if (ref != 0 && ref != stored)
      relation->SetBlockIdx(own, f, stored);
  }
  return 0;
}

int16_t TQvlCursor::GetCountFields() const {
  return Relation()->ColumnCount();
}

int16_t TQvlCursor::GetDataType(int16_t fieldNo) const {
  if (fieldNo < 1 || fieldNo > GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
  return Relation()->GetDataType(fieldNo);
}

int16_t TQvlCursor::GetFieldSpec(int16_t fieldNo, TQvlFieldSpec& spec) const {
  if (fieldNo < 1 || fieldNo > GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
  ColumnDefToFieldSpec(*Relation(), fieldNo, spec);
  return 0;
}

int16_t TQvlCursor::SetFieldAsString(uint8_t* recordPtr, const std::string& fieldName,
                                     const std::string& utf8Text) {
  TQvlRelation* relation = Relation();
  const int16_t fieldNo = relation->FindColumn(fieldName, false);
  if (fieldNo < 1) return QVL_ERR_UNKNOWN_COLUMN;
  // A null recordPtr means the accessor's own current record; otherwise only the caller's buffer
  // changes. BerechneFormeln gets the same buffer, after the text has been stored in it.
  uint8_t* buffer = recordPtr ? recordPtr : FAccessor->RecordPtrExc();
  const WideString text = Utf8ToWide(utf8Text);
  relation->SetAsStringW(buffer, fieldNo, &text, false);
  relation->BerechneFormeln(buffer, clpUpdating);
  return 0;
}

int16_t TQvlCursor::GetLinkInfo(int16_t fieldNo, int32_t recordId, std::string& text) {
  text.clear();
  if (fieldNo < 1 || fieldNo > GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
  return Relation()->GetLinkInfo(fieldNo, recordId, text) < 0 ? int16_t(QVL_ERR_UNKNOWN_COLUMN)
                                                              : int16_t(0);
}

int32_t TQvlCursor::FindLinkedRecordId(int16_t fieldNo, const std::string& idInfo,
                                       int16_t& matchKind) {
  TQvlRelation* relation = Relation();
  // An invalid field number becomes type -1, so that one test turns away both unknown columns and
  // columns that link to nothing.
  const int16_t type =
      fieldNo >= 1 && fieldNo <= GetCountFields() ? relation->GetDataType(fieldNo) : int16_t(-1);
  if (type != qctLink && type != qctRelation) {
    FSession->Services()->SetLastError(49, TQvlArgs{"#" + std::to_string(fieldNo)});
    return QVL_ERR_UNKNOWN_COLUMN;
  }
  const std::string linked = relation->GetLinkedTableName(fieldNo);
  const TQvlRltnIdx linkedIdx = Catalog()->FindRltnIdx(linked);
  // FindRltnIdx finds the linked table by name, and a result that is not positive or a relation
  // that is gone counts as missing. That case answers -1 with error 88 recorded, while an id text
  // without a match answers QVL_ERR_RECORD_NOT_FOUND.
  TQvlRelation* target = linkedIdx > 0 ? Catalog()->GetRelation(linkedIdx) : nullptr;
  if (!target) {
    FSession->Services()->SetLastError(88, TQvlArgs{linked});
    return -1;
  }
  const int32_t id = target->FindIdInfo(idInfo, matchKind);
  return id < 0 ? QVL_ERR_RECORD_NOT_FOUND : id;
}

// ---- blobs --------------------------------------------------------------------------------

int32_t TQvlCursor::InitGetBlob(int16_t fieldNo, int32_t maxSize, int32_t& blobType) {
  blobType = 0;
  if (fieldNo < 1 || fieldNo > GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
  const int32_t size = FAccessor->InitGetBlob(fieldNo, maxSize, blobType);
  return size < 0 ? QVL_ERR_ENGINE : size;
}

int16_t TQvlCursor::PerformGetBlob(void* blob, int32_t size) {
  // Expects an InitGetBlob before it and reads the value as one chunk from offset 0. DoneGetBlob
  // follows a failed read too, so the transfer that InitGetBlob began does not stay open.
  const int16_t r = FAccessor->GetBlobChunk(0, size, blob);
  FAccessor->DoneGetBlob();
  return r < 0 ? int16_t(QVL_ERR_ENGINE) : r;
}

int16_t TQvlCursor::InitSetBlob(int16_t fieldNo, int32_t size) {
  if (fieldNo < 1 || fieldNo > GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
  if (FAccessor->EditState() == esBrowse) return QVL_ERR_NOT_EDITING;
  const int16_t type = Relation()->GetDataType(fieldNo);
  // Wide memos consist of two-byte characters, so an odd byte count would cut one in half and is
  // refused.
  if (!IsLongType(type) || (type == qctWideMemo && size % 2 != 0)) return QVL_ERR_UNKNOWN_COLUMN;
  return FAccessor->InitSetBlob(fieldNo, size) < 0 ? int16_t(QVL_ERR_ENGINE) : int16_t(0);
}

int16_t TQvlCursor::SetBlob(int16_t fieldNo, const void* blob, int32_t size) {
  int16_t r = InitSetBlob(fieldNo, size);
  // With a size of 0 or less no chunk follows: InitSetBlob alone carries the request, and its
  // result is the answer. Otherwise the value goes over as one chunk and DoneSetBlob closes the
  // transfer even if the chunk failed.
  if (r < 0 || size < 1) return r;
  r = FAccessor->SetBlobChunk(0, size, blob) < 0 ? int16_t(QVL_ERR_ENGINE) : int16_t(0);
  FAccessor->DoneSetBlob();
  return r;
}

// ---- filters --------------------------------------------------------------------------------

std::unique_ptr<TQvlCondition> TQvlCursor::BuildCondition(const std::string& source, int16_t mode,
                                                          uint32_t extraOptions) {
  // An empty source gives a null condition, which callers treat as no restriction. The low four
  // bits of mode pick the operation and are left to the caller; only the bits above them become
  // options here. A mode of 48, for instance, is 16 + 32: case-insensitive with jokers.
  if (source.empty()) return nullptr;
  uint32_t options = extraOptions;
  if (mode & 16) options |= tpoCaseInsensitive;
  if (mode & 32) options |= tpoUseJokers;
  if (mode & 64) options |= tpoLocalFormats | tpoNativeJokers;
  std::unique_ptr<TQvlCondition> condition =
      FSession->Services()->CreateCondition(tesQuorvelSQL, source);
  // The cursor's own relation is the only one offered to the condition, so an expression cannot
  // draw on other tables.
  TQvlRltnIdxSet available;
  IncludeRltnIdx(available, FRltnIdx);
  condition->Prepare(available, FRltnIdx, options);
  return condition;
}

void TQvlCursor::ClearUserFilter() {
  FUserCondition.reset();
  FUserWordFilter.clear();
  FUserBookmarks->Clear();
  FUserFilterKind = tfkNone;
}

void TQvlCursor::OrderList(TQvlBookmarkList& list) {
  if (FSorting.empty())
    list.Sort();
  else
    Relation()->SortBookmarks(FSorting, list);
}

void TQvlCursor::ApplyWordFilter(const std::string& words, TQvlBookmarkList& list, bool intersect) {
  auto* table = dynamic_cast<TQvlBaseTable*>(Relation());
  if (!table) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  // The result is sized one above the last record number, so that the number itself can serve as
  // an index. A last number of 500 gives 501 places, and an empty table gives 1.
  TQvlFulltextResult result(std::max<int32_t>(table->GetLastRecordNo(), 0) + 1);
  // The relation's first full-text index (an empty column list).
  if (table->SearchFullText(TQvlColumnNoList{}, words, result) < 0)
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  result.ApplyToBookmarks(list, intersect ? 6 : 1);
}

void TQvlCursor::RecomputeStatic(TQvlCondition* condition, const std::string& words,
                                 TQvlBookmarkList& list, bool active) {
  // The order of steps matters: the condition fills the list, the words then narrow it, and only
  // the finished list is sorted. Words without a condition fill the list themselves. With neither,
  // the list stays empty, which is not the same as showing all records.
  list.Clear();
  if (condition) SharedAccessor().AppendBookmarks(*condition, nullptr, list);
  if (!words.empty()) ApplyWordFilter(words, list, condition != nullptr);
  OrderList(list);
  if (active) FAccessor->BookmarksChanged();
}

void TQvlCursor::SetWordFilter(const std::string& words, int16_t mode, bool background) {
  // A pending filter takes precedence over the active one. Its condition is kept, the words are
  // stored beside it, and only the pending list is computed; what the cursor shows does not change
  // until ActivateFilter.
  if ((mode & 15) == QvlMarksKeep) {
    // Of the filter's records only the hits: the words join the pending filter's condition,
    // or else the active one's; the filter becomes a static one of both.
    if (FUserCondition && (FUserFilterKind == tfkStatic || FUserFilterKind == tfkIncremental)) {
      FUserFilterKind = tfkStatic;
      FUserWordFilter = words;
      RecomputeStatic(FUserCondition.get(), FUserWordFilter, *FUserBookmarks, false);
      return;
    }
    std::unique_ptr<TQvlCondition> condition;
    // A static condition is held by the cursor, an incremental one by the accessor, so each is
    // fetched from its own place. If neither exists there is nothing to narrow, and the hits alone
    // become the filter below.
    if (FActiveFilterKind == tfkStatic)
      condition = std::move(FActiveCondition);
    else if (FActiveFilterKind == tfkIncremental)
      condition = FAccessor->ExchangeFilter(nullptr);
    if (condition) {
      auto list = std::make_unique<TQvlBookmarkList>();
      RecomputeStatic(condition.get(), words, *list, false);
      SetActiveFilter(tfkStatic, std::move(condition), false, std::move(list));
      // SetActiveFilter clears the active words, so they must be stored after it. Stored earlier
      // they would be lost, and the next Refresh would compute the list from the condition alone.
      FActiveWordFilter = words;
      FAccessor->First();
      return;
    }
  }
  // The hits become the filter.
  if (background) {
    ClearUserFilter();
    FUserFilterKind = tfkStatic;
    FUserWordFilter = words;
    RecomputeStatic(nullptr, FUserWordFilter, *FUserBookmarks, false);
    return;
  }
  auto list = std::make_unique<TQvlBookmarkList>();
  RecomputeStatic(nullptr, words, *list, false);
  SetActiveFilter(tfkStatic, nullptr, false, std::move(list));
  FActiveWordFilter = words;
  FAccessor->First();
}

// The filter arrives by value, so a caller may move FActiveCondition itself into it: the member is
// already empty when it is reset below. The caller sets the position afterwards, as the callers
// here do with First.
void TQvlCursor::SetActiveFilter(TQvlFilterKind kind, std::unique_ptr<TQvlCondition> filter,
                                 bool save, std::unique_ptr<TQvlBookmarkList> list) {
  if (save) {
    ClearUserFilter();
    FUserFilterKind = FActiveFilterKind;
    if (FActiveFilterKind == tfkStatic) {
      FUserCondition = std::move(FActiveCondition);
      FUserWordFilter = FActiveWordFilter;
    }
    // An incremental condition lives in the accessor and has to be taken out of it there. The
    // accessor gets a fresh list in exchange for its own, so neither side is left without one.
    if (FActiveFilterKind == tfkIncremental) FUserCondition = FAccessor->ExchangeFilter(nullptr);
    FUserBookmarks = FAccessor->ExchangeBookmarks(std::make_unique<TQvlBookmarkList>());
  }
  FActiveCondition.reset();
  FActiveWordFilter.clear();
  // These two kinds walk the table itself, by the index of the sort order or by record number, and
  // an incremental condition is tested as records are passed. The other kinds walk a finished
  // list, which already carries its order and needs no filter in the accessor.
  if (kind == tfkNone || kind == tfkIncremental) {
    if (!FSorting.empty()) {
      bool reverse = false;
      const TQvlSortNo indexNo = Relation()->FindIndex(FSorting, tifoCreate, reverse);
      if (indexNo < 0) throw EQvlEngine(6, TQvlArgs{FSorting});
      FAccessor->SetAccess(indexNo, reverse);
    } else {
      FAccessor->SetAccess(QvlRecordNoAccess, false);
    }
    FAccessor->SetFilter(kind == tfkIncremental ? std::move(filter) : nullptr);
  } else {
    FAccessor->SetFilter(nullptr);
    FAccessor->SetBookmarks(list ? std::move(list) : std::make_unique<TQvlBookmarkList>());
    FAccessor->SetAccess(QvlBookmarkAccess, false);
    FAccessor->BookmarksChanged();
    if (kind == tfkStatic) FActiveCondition = std::move(filter);
  }
  FActiveFilterKind = kind;
}

void TQvlCursor::SetUserSqlFilter(const std::string& filterExpression, int16_t mode,
                                  bool background) {
  // The expression is compiled before any state changes, so an exception from here leaves both the
  // pending and the active filter as they were.
  std::unique_ptr<TQvlCondition> condition = BuildCondition(filterExpression, mode);
  switch (mode & 15) {
  case QvlFilterStatic:
    if (background) {
      ClearUserFilter();
      if (!condition) return;
      FUserCondition = std::move(condition);
      FUserFilterKind = tfkStatic;
      if (FParentTableHdl > 0)
        Reapply();
      else
        RecomputeStatic(FUserCondition.get(), FUserWordFilter, *FUserBookmarks, false);
    } else if (!condition && FParentTableHdl <= 0) {
      // A static filter of nothing restricts nothing: the filter is turned off.
      SetActiveFilter(tfkNone, nullptr, false, nullptr);
      FAccessor->First();
    } else {
      FActiveCondition = std::move(condition);
      // With a link, Reapply needs the condition and the kind in the members, because it computes
      // the list and cuts it to the link's result. Without a link the list is made here and the
      // condition is handed to SetActiveFilter.
      FActiveFilterKind = tfkStatic;
      if (FParentTableHdl > 0) {
        Reapply();
      } else {
        auto list = std::make_unique<TQvlBookmarkList>();
        RecomputeStatic(FActiveCondition.get(), std::string(), *list, false);
        SetActiveFilter(tfkStatic, std::move(FActiveCondition), false, std::move(list));
      }
      FAccessor->First();
    }
    return;
  case QvlMarksRemove:
  case QvlMarksKeep:
  case QvlMarksAdd: {
    if (!background || !condition) return;
    // A pending condition becomes its list first, so that the operation applies to the
    // records of the pending filter.
    if (FUserFilterKind == tfkIncremental && FUserCondition)
      RecomputeStatic(FUserCondition.get(), std::string(), *FUserBookmarks, false);
    // From here on the list stands for itself: it no longer follows from a condition, and so
    // Refresh does not compute it again. That is why the kind becomes tfkBookmarks.
    FUserCondition.reset();
    FUserFilterKind = tfkBookmarks;
    TQvlAccessor& shared = SharedAccessor();
    if ((mode & 15) == QvlMarksRemove)
      shared.RemoveBookmarks(*condition, *FUserBookmarks);
    else if ((mode & 15) == QvlMarksKeep)
      shared.IntersectBookmarks(*condition, *FUserBookmarks);
    else {
      // The hits go to a list of their own first, and only those not yet marked are appended.
      // Marks 2 and 5 with hits 5 and 8 give 2, 5, 8, without a second 5.
      TQvlBookmarkList found;
      shared.AppendBookmarks(*condition, FAccessor.get(), found);
      for (int32_t i = found.FindFirst(); i >= 0; i = found.FindNext(i))
        if (FUserBookmarks->Find(found.GetItem(i)) < 0) FUserBookmarks->Append(found.GetItem(i));
    }
    return;
  }
  case QvlFilterIncremental:
    if (background) {
      // A background filter only waits as the pending one; ActivateFilter puts it to work. An
      // empty expression leaves no pending filter at all.
      ClearUserFilter();
      if (!condition) return;
      FUserCondition = std::move(condition);
      FUserFilterKind = tfkIncremental;
    } else {
      const TQvlFilterKind kind = condition ? tfkIncremental : tfkNone;
      SetActiveFilter(kind, std::move(condition), false, nullptr);
      FAccessor->First();
    }
    return;
  default:
    return;
  }
}

int16_t TQvlCursor::ActivateFilter() {
  std::unique_ptr<TQvlBookmarkList> list;
  const TQvlFilterKind kind = FUserFilterKind;
  if (kind == tfkStatic || kind == tfkBookmarks) {
    list = std::move(FUserBookmarks);
    // A new list replaces the one moved out, since the other methods use FUserBookmarks without
    // testing for null.
    FUserBookmarks = std::make_unique<TQvlBookmarkList>(10000);
  }
  const std::string words = FUserWordFilter;
  SetActiveFilter(kind, std::move(FUserCondition), false, std::move(list));
  if (kind == tfkStatic) FActiveWordFilter = words;
  FUserFilterKind = tfkNone;
  FUserCondition.reset();
  FUserWordFilter.clear();
  FAccessor->First();
  return 0;
}

void TQvlCursor::DeactivateFilter() {
  // The active filter is saved as the pending one, so a later ActivateFilter can bring it back. A
  // linked cursor then needs Reapply, because SetActiveFilter alone would open the whole table
  // instead of the parent's records.
  SetActiveFilter(tfkNone, nullptr, true, nullptr);
  if (FParentTableHdl > 0) Reapply();
  FAccessor->First();
}

// ---- marks ----------------------------------------------------------------------------------

void TQvlCursor::AddMark(int32_t recNo) {
  if (recNo < 1 || recNo > Relation()->RecordCount()) throw EQvlEngine(19, TQvlArgs{});
  FUserBookmarks->Append(recNo);
  FUserFilterKind = tfkBookmarks;
}

void TQvlCursor::RemoveMark(int32_t recNo) {
  FUserBookmarks->Delete(recNo);
  FUserFilterKind = tfkBookmarks;
}

int16_t TQvlCursor::ToggleMark(int32_t recNo) {
  // Changes only the list. Unlike AddMark and RemoveMark it leaves the kind of the pending filter
  // as it is, as does Unmark.
  FUserBookmarks->Flip(recNo);
  return 0;
}

int16_t TQvlCursor::Unmark() {
  FUserBookmarks->Clear();
  return 0;
}

bool TQvlCursor::IsMarked(int32_t recNo) const {
  return recNo > 0 && FUserBookmarks->Find(recNo) >= 0;
}

int16_t TQvlCursor::SortMarks(const std::string& sortOrder) {
  return Relation()->SortBookmarks(sortOrder, *FUserBookmarks) < 0 ? int16_t(QVL_ERR_ENGINE)
                                                                   : int16_t(0);
}

int32_t TQvlCursor::GotoMark(int32_t delta, bool restart) {
  if (FUserBookmarks->Count() == 0) return QVL_ERR_RECORD_NOT_FOUND;
  TQvlRelationLock lock(Relation());
  if (lock.Code() < 0) return QVL_ERR_TABLE_ACCESS;
  // The walk follows the cursor's own order and visibility, not the order of the marks, and steps
  // over records without a mark. Only the sign of delta counts: 5 moves to the next mark just as 1
  // does.
  int16_t r = restart ? (delta < 0 ? FAccessor->Last() : FAccessor->First())
                      : (delta < 0 ? FAccessor->Prior() : FAccessor->Next());
  while (r == 0 && !IsMarked(FAccessor->RecordNo()))
    r = delta < 0 ? FAccessor->Prior() : FAccessor->Next();
  return r == 0 ? 1 : QVL_ERR_RECORD_NOT_FOUND;
}

// ---- search and bulk ----------------------------------------------------------------------

int16_t TQvlCursor::Locate(const std::string& filterExpression, int16_t mode) {
  TQvlAccessor& shared = SharedAccessor();
  int16_t result = 0;
  try {
    // Bit 6 asks for local formats alone here (no native wildcards).
    std::unique_ptr<TQvlCondition> condition = BuildCondition(
        filterExpression, int16_t(mode & (16 | 32)), (mode & 64) ? uint32_t(tpoLocalFormats) : 0u);
    if (condition) {
      shared.SetBestAccess(*condition);
      // The condition is lent to the shared accessor as its filter for the length of the search.
      // The former filter has to return on both ways out, or other users of the shared accessor
      // would go on seeing only this search's records.
      std::unique_ptr<TQvlCondition> previous = shared.ExchangeFilter(std::move(condition));
      try {
        result = FAccessor->FindFirstCommonRecord(shared, (mode & 15) == QvlLocateMove) ? 1 : 0;
      } catch (...) {
        shared.ExchangeFilter(std::move(previous));
        throw;
      }
      shared.ExchangeFilter(std::move(previous));
    }
  } catch (const EQvlEngine& e) {
    FSession->Services()->SetLastError(e);
    result = QVL_ERR_INVALID_SEARCH_CONDITION;
  }
  shared.Reset();
  return result;
}

int16_t TQvlCursor::DeleteMarkedRecords(TQvlProgressFunc progressFunc) {
  TQvlRelation* relation = Relation();
  if (relation->RecordCount() < 0) return QVL_ERR_WRONG_CONTEXT;
  // One write lock covers the whole run, so no other writer can renumber records between reading a
  // mark and deleting its record. It is given back on the normal way out and when an exception
  // passes.
  if (relation->WaitWrite() < 0) return QVL_ERR_TABLE_ACCESS;
  int16_t result = 0;
  try {
    const int32_t marks = FUserBookmarks->Count();
    // Progress is reported about a hundred times: 1000 marks give a step of 10, and fewer than 200
    // give 1, where the maximum also keeps the modulo below from dividing by zero. An answer of 1
    // from the callback stops the run, and the remaining marks are kept.
    const int32_t step = std::max<int32_t>(1, marks / 100);
    if (progressFunc) progressFunc(0, marks);
    std::vector<uint8_t> buffer(size_t(relation->RecordSize()));
    // The walk reads the list afresh at each step: a delete removes its mark and rewrites the
    // mark of a record moved into the freed number (RecordDeleted).
    int32_t i = 0;
    for (int32_t at = FUserBookmarks->FindFirst(); at >= 0; at = FUserBookmarks->FindFirst()) {
      ++i;
      if (progressFunc && i % step == 0 && progressFunc(i, marks) == 1) break;
      const int32_t recNo = FUserBookmarks->GetItem(at);
      // DeleteRecord wants the record's contents as well as its number, so the record is read
      // first. The first failure ends the run with its code, and the records deleted before it
      // stay deleted.
      int16_t r = relation->ReadRecord(recNo, buffer.data());
      if (r >= 0) r = relation->DeleteRecord(buffer.data(), recNo);
      if (r < 0) {
        result = r;
        break;
      }
      // A relation that reports nothing keeps the mark: never loop on it.
      if (FUserBookmarks->FindFirst() == at && FUserBookmarks->GetItem(at) == recNo)
        FUserBookmarks->DeleteAt(at);
    }
  } catch (...) {
    relation->EndWrite();
    throw;
  }
  relation->EndWrite();
  FDirtyFlag = true;
  return result;
}

// ---- links, ranges, order -------------------------------------------------------------------

int16_t TQvlCursor::SetLink(int16_t parentHdl, int32_t parentRecNo, const std::string& staticLink,
                            const std::string& sortBy) {
  // The four values are stored and then everything is rebuilt from them. A parent handle of 0 or
  // less means no link, and an empty sortBy means no sort order.
  FParentTableHdl = parentHdl;
  FParentRecNo = parentRecNo;
  FStaticLink = staticLink;
  FSorting = sortBy;
  return ReapplyRecorded();
}

int16_t TQvlCursor::WalkSortIndex(bool create) {
  bool reverse = false;
  // An exact match among the existing indexes is preferred, and one is created only if the caller
  // allows it. The reverse flag comes back from FindIndex and has to go on to SetAccess, or the
  // walk would run in the wrong direction.
  TQvlSortNo indexNo = Relation()->FindIndex(FSorting, tifoExact, reverse);
  if (indexNo < 0 && create) indexNo = Relation()->FindIndex(FSorting, tifoCreate, reverse);
  if (indexNo < 0) throw EQvlEngine(6, TQvlArgs{FSorting});
  FAccessor->SetAccess(indexNo, reverse);
  return 0;
}

bool TQvlCursor::WalksOnlyLink() const {
  // An active static filter with neither condition nor words can only stem from a link. Any
  // pending static filter, user range or accessor filter rules the short way out, because
  // RelinkInPlace computes nothing but the link list.
  return FParentTableHdl > 0 && FUserFilterKind != tfkStatic && FActiveFilterKind == tfkStatic &&
         !FActiveCondition && FActiveWordFilter.empty() && KeyRecordNo(FUserRangeLower) <= 0 &&
         FAccessor->AccessType() == tatBookmarks && !FAccessor->Filter();
}

bool TQvlCursor::RelinkInPlace() {
  const int32_t remembered = FAccessor->RecordNo();
  // The accessor's own list is filled anew (its storage kept).
  TQvlBookmarkList& list = FAccessor->Bookmarks();
  list.Clear();
  bool linked = false, ordered = false;
  const int16_t r =
      ComputeLink(FParentTableHdl, FParentRecNo, FSorting, FStaticLink, list, linked, ordered);
  if (r < 0) {
    // The list was emptied before the link was computed, so the accessor is reset rather than left
    // with a position in a list that no longer exists. The silent code adds no message of its own.
    FAccessor->Reset();
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }
  // Answering false sends Reapply down its full path, which builds the state from the beginning,
  // so the emptied list does no harm.
  if (!linked) return false;
  if (!ordered) OrderList(list);
  // The old position belongs to the former list and is given up before the new one is announced.
  // The remembered record becomes current again only if the new list still contains it; otherwise
  // the first record does.
  FAccessor->ToBoT();
  FAccessor->BookmarksChanged();
  ApplyUserRange();
  if (remembered <= 0 || FAccessor->GotoRecord(remembered) < 0 || !FAccessor->IsValidRecord())
    if (FAccessor->First() < 0) FAccessor->ToBoT();
  FDirtyFlag = false;
  return true;
}

void TQvlCursor::Reapply() {
  // A new master record for a cursor that walks only the link's result: only the list
  // changes.
  if (WalksOnlyLink() && RelinkInPlace()) return;
  // The number is taken before Reset gives up the position. The last step uses it to return to the
  // same record if that is still visible.
  const int32_t remembered = FAccessor->RecordNo();
  FAccessor->Reset();
  bool linked = false, ordered = false;
  TQvlBookmarkList linkList;
  if (FParentTableHdl > 0) {
    const int16_t r = ComputeLink(FParentTableHdl, FParentRecNo, FSorting, FStaticLink, linkList,
                                  linked, ordered);
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }
  // Pending static filter: its list within the link result.
  if (FUserFilterKind == tfkStatic) {
    FUserBookmarks->Clear();
    if (FUserCondition) SharedAccessor().AppendBookmarks(*FUserCondition, nullptr, *FUserBookmarks);
    if (!FUserWordFilter.empty())
      ApplyWordFilter(FUserWordFilter, *FUserBookmarks, FUserCondition != nullptr);
    if (linked) {
      // Only records found by both the filter and the link remain: 2, 5, 9 from the condition and
      // 5, 9, 11 from the link give 5, 9. The link's order is lost in this, so the list is sorted
      // afterwards.
      TQvlBookmarkList both;
      for (int32_t i = FUserBookmarks->FindFirst(); i >= 0; i = FUserBookmarks->FindNext(i))
        if (linkList.Find(FUserBookmarks->GetItem(i)) >= 0) both.Append(FUserBookmarks->GetItem(i));
      FUserBookmarks->CopyFrom(both);
    }
    OrderList(*FUserBookmarks);
  }
  // A static result that was only a former link's is no filter without the link.
  if (!linked && FActiveFilterKind == tfkStatic && !FActiveCondition && FActiveWordFilter.empty())
    FActiveFilterKind = tfkNone;
  if (linked || FActiveFilterKind == tfkStatic) {
    auto list = std::make_unique<TQvlBookmarkList>();
    bool inOrder = false;
    if (FActiveFilterKind == tfkStatic && (FActiveCondition || !FActiveWordFilter.empty())) {
      if (FActiveCondition) SharedAccessor().AppendBookmarks(*FActiveCondition, nullptr, *list);
      if (!FActiveWordFilter.empty())
        ApplyWordFilter(FActiveWordFilter, *list, FActiveCondition != nullptr);
      if (linked) {
        TQvlBookmarkList both;
        for (int32_t i = list->FindFirst(); i >= 0; i = list->FindNext(i))
          if (linkList.Find(list->GetItem(i)) >= 0) both.Append(list->GetItem(i));
        list->CopyFrom(both);
      }
    } else if (linked) {
      list->CopyFrom(linkList);
      // The link's list is taken over whole, and if ComputeLink already delivered it in the wanted
      // order, sorting it again is spared. A list narrowed by a condition or words never counts as
      // ordered.
      inOrder = ordered;
    }
    if (!inOrder) OrderList(*list);
    // Condition and words are taken out first because SetActiveFilter resets both members. It puts
    // the condition back itself, but the words must be restored after the call.
    std::unique_ptr<TQvlCondition> condition = std::move(FActiveCondition);
    const std::string words = FActiveWordFilter;
    SetActiveFilter(tfkStatic, std::move(condition), false, std::move(list));
    FActiveWordFilter = words;
  } else if (FActiveFilterKind == tfkBookmarks) {
    FAccessor->SetAccess(QvlBookmarkAccess, false);
  } else if (!FSorting.empty()) {
    WalkSortIndex(true);
  }
  ApplyUserRange();
  if (remembered <= 0 || FAccessor->GotoRecord(remembered) < 0 || !FAccessor->IsValidRecord())
    if (FAccessor->First() < 0) FAccessor->ToBoT();
  FDirtyFlag = false;
}

// Reapply with its engine error recorded and answered as its negated code.
int16_t TQvlCursor::ReapplyRecorded() {
  try {
    Reapply();
  } catch (const EQvlEngine& e) {
    FSession->Services()->SetLastError(e);
    return int16_t(-e.Code());
  }
  return 0;
}

int16_t TQvlCursor::SetIndex(const std::string& indexName, bool reverse) {
  // The index number -1 yields an empty sort order, which returns the cursor to walking by record
  // number.
  if (indexName.empty()) return SetSortIndex(-1, false);
  const int16_t indexNo = Relation()->GetIndexNo(indexName);
  if (indexNo < 0) return QVL_ERR_NO_INDEX;
  return SetSortIndex(TQvlIndexNo(indexNo), reverse);
}

int16_t TQvlCursor::SetSortIndex(TQvlIndexNo indexNo, bool reverse) {
  TQvlRelation* relation = Relation();
  std::string sorting;
  if (indexNo >= 0) {
    if (!relation->CheckIndexOpen(indexNo, true)) {
      // An index whose file is there but does not open is damaged, not missing: the
      // engine's error says so, naming its table and file.
      TQvlIndexFile* file = relation->GetIndexFile(indexNo);
      if (!file || !file->FileIsThere()) return QVL_ERR_NO_INDEX;
      FSession->Services()->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string());
      return QVL_ERR_ENGINE;
    }
    sorting = relation->GetIndexSpecification(indexNo, true, false, 0, reverse);
  }
  // Choosing the order already in force costs nothing and leaves the position alone. The direction
  // takes part in the comparison, because reverse is passed into the specification.
  if (sorting == FSorting) return 0;
  FSorting = sorting;
  return ReapplyRecorded();
}

int16_t TQvlCursor::SetSortOrder(const std::string& sortOrder) {
  if (sortOrder.empty()) return SetSortIndex(-1, false);
  bool reverse = false;
  TQvlSortNo indexNo = -1;
  try {
    // A suitable index is created if none exists, so this call may take as long as building one.
    // The found number is then translated back to a specification by SetSortIndex, so FSorting
    // holds the index's own wording and not the caller's.
    indexNo = Relation()->FindIndex(sortOrder, tifoCreate, reverse);
  } catch (const EQvlEngine& e) {
    FSession->Services()->SetLastError(e);
    return QVL_ERR_INVALID_INDEX_DEF;
  }
  if (indexNo < 0 || indexNo >= QvlRecordNoAccess) return QVL_ERR_INVALID_INDEX_DEF;
  return SetSortIndex(TQvlIndexNo(indexNo), reverse);
}

std::string TQvlCursor::GetAccessName() const {
  switch (FAccessor->AccessType()) {
  case tatBookmarks:
    return QvlMarksAccessName;
  case tatIndex:
    return IndexNameOf(*Relation(), FAccessor->CurrentIndexNo());
  default:
    return QvlRecordNoAccessName;
  }
}

int16_t TQvlCursor::SetAccess(const std::string& name, bool switchMarks) {
  TQvlRelation* relation = Relation();
  // A relation that reports a negative record count is walked only by its id index, whatever name
  // was asked for.
  if (relation->RecordCount() < 0) {
    FAccessor->SetAccess(TQvlSortNo(relation->IdIndexNo()), false);
    return 0;
  }
  TQvlSortNo access = QvlRecordNoAccess;
  if (name.empty() || DefaultCompareText(name, QvlRecordNoAccessName) == 0) {
    access = QvlRecordNoAccess;
  } else if (DefaultCompareText(name, QvlMarksAccessName) == 0) {
    if (!switchMarks) return QVL_ERR_INVALID_ACCESS;
    access = QvlBookmarkAccess;
  } else {
    access = -1;
    for (TQvlIndexNo i = relation->FirstIndexNo(); i <= relation->LastIndexNo() && access < 0; ++i)
      if (DefaultCompareText(IndexNameOf(*relation, i), name) == 0) access = i;
    if (access < 0) return QVL_ERR_INVALID_ACCESS;
  }
  if (access == QvlBookmarkAccess) {
    // The lists trade places: the user's marks become the list the accessor walks, and its former
    // list is emptied and reused for new marks. Neither pointer is ever left null.
    auto former = FAccessor->ExchangeBookmarks(std::move(FUserBookmarks));
    former->Clear();
    FUserBookmarks = std::move(former);
    FActiveFilterKind = tfkBookmarks;
  } else if (switchMarks && FAccessor->AccessType() == tatBookmarks) {
    // Leaving the marks hands their list back to the user as the pending filter, so switching to
    // marks and away again does not lose them.
    FUserBookmarks = FAccessor->ExchangeBookmarks(std::make_unique<TQvlBookmarkList>());
    FUserFilterKind = tfkBookmarks;
    FActiveFilterKind = tfkNone;
  }
  FAccessor->SetAccess(access, false);
  FAccessor->BookmarksChanged();
  return 0;
}

int16_t TQvlCursor::SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper,
                                 int16_t fieldCountStart, int16_t fieldCountEnd) {
  if (FAccessor->AccessType() != tatIndex) return QVL_ERR_INVALID_ACCESS;
  TQvlRelation* relation = Relation();
  const TQvlIndexNo indexNo = FAccessor->CurrentIndexNo();
  TQvlSortDef* def = FAccessor->CurrentSortDef();
  if (!def) return QVL_ERR_INVALID_ACCESS;
  // The level count of the sort definition is the default number of key fields for both ends. On
  // an index of three levels, a count of 0 means all 3, and a count of 1 limits the range by the
  // first field alone.
  const int32_t levels = def->LevelCount;
  // The buffers were allocated with the size of TQvlLongIndexInfo, which is what lets them be
  // written through this type. Changing KeyBufferSize would break that.
  auto& lower = *reinterpret_cast<TQvlLongIndexInfo*>(FUserRangeLower.data());
  auto& upper = *reinterpret_cast<TQvlLongIndexInfo*>(FUserRangeUpper.data());
  if (relation->CalcIndexInfo(rangeLower, *def, 1, lower) < 0 ||
      relation->CalcIndexInfo(rangeUpper, *def, LargestRecordNo, upper) < 0)
    return QVL_ERR_INVALID_ACCESS;
  relation->CompleteIndexInfo(lower, indexNo, fieldCountStart <= 0 ? levels : fieldCountStart,
                              false);
  relation->CompleteIndexInfo(upper, indexNo, fieldCountEnd <= 0 ? levels : fieldCountEnd, true);
  // Among equal keys the record number decides, so 1 below and the largest number above take in
  // every record with the boundary values. The 1 also marks the range as set for ApplyUserRange
  // and WalksOnlyLink.
  SetKeyRecordNo(FUserRangeLower, 1);
  SetKeyRecordNo(FUserRangeUpper, LargestRecordNo);
  // The index is remembered because the keys make sense only on it. ApplyUserRange compares this
  // number before it uses them.
  FUserRangeIndexNo = indexNo;
  return ApplyUserRange();
}

void TQvlCursor::ClearUserRange() {
  SetKeyRecordNo(FUserRangeLower, 0);
  SetKeyRecordNo(FUserRangeUpper, 0);
  FAccessor->ClearRange();
}

int16_t TQvlCursor::ApplyUserRange() {
  // The range's keys belong to the index it was set on: while another index is walked
  // they limit nothing, and the range holds again once its own index is walked.
  if (KeyRecordNo(FUserRangeLower) > 0 && FAccessor->AccessType() == tatIndex &&
      FAccessor->CurrentIndexNo() == FUserRangeIndexNo)
    FAccessor->SetRange(FUserRangeLower.data(), FUserRangeUpper.data());
  else
    FAccessor->ClearRange();
  // A range without records leaves no record of the former position current.
  if (FAccessor->First() < 0) FAccessor->ToBoT();
  return 0;
}

// ---- search and replace ---------------------------------------------------------------------

// The QuorvelPL machinery of a search and replace: an accessor of its own on the cursor's
// relation in a set, the column scope and context over it, and the compile environment in
// which the relation is the only one available. The condition and the statements read and
// write the accessor's current record.
struct TQvlReplaceScope {
  TQvlReplaceScope(TQvlLocalSession& session, TQvlRltnIdx rltnIdx)
      : Accessors(session.Catalog(), false), Scope(session.Catalog(), &Accessors),
        Context(&QplSystemLibrary(), &Accessors), Environment(&QplSystemLibrary(), &Context),
        Compiler(&Environment) {
    // The accessor belongs to this scope, so running through the table does not move the cursor's
    // own position. The set owns it, and Walker is a plain pointer that is valid as long as the
    // set is.
    auto accessor =
        std::make_unique<TQvlAccessor>(session.Catalog()->GetRelation(rltnIdx), "Replace_Context");
    Walker = accessor.get();
    Accessors.AddAccessor(std::move(accessor));
    Context.SetColumnScope(&Scope);
    IncludeRltnIdx(Available, rltnIdx);
    Environment.SetPrimaryRltnIdx(rltnIdx);
    Environment.SetAvailableRltnIdxs(Available);
  }
  // The statements' token stream; raises the compiler's EQvlEngine.
  std::string CompileStatements(const std::string& replacement) {
    std::string tokens;
    TQvlRltnIdxSet used;
    Compiler.CompileBlock(0, replacement, &Environment, nullptr, tokens, used);
    // The compiled stream is validated before it leaves this method, so both CheckReplacement and
    // SearchAndReplace reject a malformed stream before a statement runs.
    ValidateTokenStream(tokens, QplSystemLibrary(), TQplStreamKind::Statements);
    return tokens;
  }

  // The order of these members matters: each is built with the address of one declared above it
  // and is destroyed before it. Moving one up would hand out the address of an object not yet
  // constructed.
  TQvlAccessorSet Accessors;
  TQvlAccessorScope Scope;
  TQplContext Context;
  TQplScopeEnvironment Environment;
  TQplCompiler Compiler;
  TQvlAccessor* Walker = nullptr;
  TQvlRltnIdxSet Available{};
};

int16_t TQvlCursor::CheckReplacement(const std::string& replacement) {
  TQvlReplaceScope scope(*FSession, FRltnIdx);
  scope.CompileStatements(replacement);
  return 0;
}

int32_t TQvlCursor::SearchAndReplace(const std::string& conditionText,
                                     const std::string& replacement,
                                     TQvlProgressFunc progressFunc) {
  TQvlRelation* relation = Relation();
  TQvlReplaceScope scope(*FSession, FRltnIdx);
  std::unique_ptr<TQvlQplCondition> condition;
  if (!conditionText.empty()) {
    condition =
        std::make_unique<TQvlQplCondition>(conditionText, FSession->QplInterpreter(),
                                           &scope.Compiler, &scope.Context, &scope.Environment);
    condition->Prepare(scope.Available, FRltnIdx, 0);
  }
  // Condition and statements are compiled before the lock is taken, so a mistake in either text
  // raises without blocking other writers and without changing a record.
  const std::string tokens = scope.CompileStatements(replacement);
  TQvlAccessor& walker = *scope.Walker;
  FSession->CtrlU = false;
  const int16_t lock = relation->WaitWrite();
  if (lock < 0) throw EQvlEngine(int16_t(-lock), TQvlArgs{relation->Name()});
  int32_t count = 0;
  // Runs on success and on failure alike. The changes are flushed while the write lock is still
  // held, and the dirty flag makes the next Refresh compute the static lists anew, since the
  // records changed past the cursor's own accessor.
  auto finish = [&] {
    relation->Flush(0);
    FDirtyFlag = true;
    relation->EndWrite();
    FSession->CtrlU = false;
    walker.Reset();
    if (progressFunc) progressFunc(10000, 10000);
  };
  try {
    // The records are chosen first: a changed key must not bring a record round again.
    TQvlBookmarkList chosen;
    if (condition)
      walker.AppendBookmarks(*condition, nullptr, chosen);
    else
      for (int32_t n = relation->GetFirstRecordNo(); n > 0; n = relation->GetNextRecordNo(n))
        chosen.Append(n);
    for (int32_t i = chosen.FindFirst(); i >= 0 && !FSession->CtrlU; i = chosen.FindNext(i)) {
      if (walker.GotoRecord(chosen.GetItem(i)) < 0) continue;
      if (walker.Edit() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      try {
        FSession->QplInterpreter()->EvaluateStatements(0, tokens, &scope.Context);
        if (walker.Post() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      } catch (...) {
        // Only the record in work is cancelled. Those posted before it keep their new values, as
        // nothing in this method takes them back.
        walker.Cancel();
        throw;
      }
      ++count;
      // Reported every 1000 records, with a figure that starts again after 10000: record 12000 is
      // shown as 2000 of 10000. A nonzero answer sets CtrlU, which ends the loop before the next
      // record; the count so far is still returned.
      if (progressFunc && count % 1000 == 0 && progressFunc(count % 10000, 10000) != 0)
        FSession->CtrlU = true;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return count;
}

// ---- the cursor table -------------------------------------------------------------------------

TQvlCursor* CursorOfHandle(int16_t tableHdl) {
  if (tableHdl < 1 || tableHdl > QvlMaxCursors) return nullptr;
  // The acquire load pairs with the release store in RegisterCursor, so whoever sees the pointer
  // also sees the fully opened cursor. The pointer is not kept alive by this call: a handle must
  // not be deleted while another thread still uses its cursor.
  return PublishedCursors()[size_t(tableHdl - 1)].load(std::memory_order_acquire);
}

// The first free slot takes the cursor made for its handle, which is then opened.
static int16_t RegisterCursor(const std::function<std::unique_ptr<TQvlCursor>(int16_t)>& make) {
  // The lock is held while the cursor is made and opened, so the slot cannot be given out twice.
  // The mutex is not recursive: neither make nor Open may create or delete a cursor handle on this
  // thread.
  std::lock_guard<std::mutex> guard(CursorTableSync());
  auto& table = CursorTable();
  size_t slot = 0;
  while (slot < table.size() && table[slot])
    ++slot;
  if (slot == table.size()) return QVL_ERR_OUT_OF_MEMORY;
  // Handles count from 1, so slot 0 is handle 1, and 0 never names a cursor.
  const int16_t hdl = int16_t(slot + 1);
  table[slot] = make(hdl);
  try {
    table[slot]->Open();
  } catch (...) {
    // A cursor that fails to open frees its slot again. It was never published, so no other call
    // can have seen it.
    table[slot].reset();
    throw;
  }
  PublishedCursors()[slot].store(table[slot].get(), std::memory_order_release);
  return hdl;
}

int16_t CreateCursorHandle(TQvlLocalSession& session, TQvlRltnIdx rltnIdx,
                           const std::string& accessName) {
  return RegisterCursor([&](int16_t hdl) {
    return std::make_unique<TQvlCursor>(hdl, &session, rltnIdx, accessName);
  });
}

int16_t CloneCursorHandle(const TQvlCursor& source) {
  return RegisterCursor([&](int16_t hdl) { return std::make_unique<TQvlCursor>(hdl, source); });
}

void DeleteCursorHandle(int16_t tableHdl) {
  if (tableHdl < 1 || tableHdl > QvlMaxCursors) return;
  std::unique_ptr<TQvlCursor> cursor;
  {
    // The pointer is withdrawn first, so that new lookups find nothing, and ownership then moves
    // out of the table. Closing and destroying happen after the lock is released, which keeps
    // other handles usable meanwhile. A second delete of the same handle finds an empty slot and
    // returns.
    std::lock_guard<std::mutex> guard(CursorTableSync());
    PublishedCursors()[size_t(tableHdl - 1)].store(nullptr, std::memory_order_release);
    cursor = std::move(CursorTable()[size_t(tableHdl - 1)]);
  }
  if (!cursor) return;
  try {
    cursor->Close();
  } catch (...) {
    // Closing drops pending work only; the cursor goes either way.
  }
}

void DeleteSessionCursors(const TQvlLocalSession* session, TQvlRltnIdx rltnIdx) {
  // Goes through all handles, with a relation number of 0 standing for every relation of the
  // session. The lookup takes no lock, because DeleteCursorHandle takes it for each cursor and the
  // mutex cannot be locked twice.
  for (int16_t h = 1; h <= QvlMaxCursors; ++h) {
    TQvlCursor* cursor = CursorOfHandle(h);
    if (cursor && cursor->Session() == session && (rltnIdx == 0 || cursor->RltnIdx() == rltnIdx))
      DeleteCursorHandle(h);
  }
}
