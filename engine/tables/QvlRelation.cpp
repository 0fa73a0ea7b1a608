/*
 * Carries out what the kinds of table have in common and leaves storage to the virtual operations
 * of each kind. Open calls DoOpen, then derives the standard table name, the link targets and the
 * key order; Close calls DoClose and drops the column definitions. UpdateColumnInfo derives the
 * flags and the record-id field number that other methods rely on, so it must follow a change of
 * the definitions. Failures raised as exceptions turn into negative codes in RecordException.
 * Listener notices share one disable counter.
 */
#include "QvlRelation.h"

#include "QvlCommon.h"
#include "QvlIndexFile.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "hvStrUtils.h"

#include <algorithm>

TQvlRelation::TQvlRelation(TQvlServices* services) : FServices(services) {
  // The key order points into this object, one reason a relation must not be copied.
  FKeyOrder.Columns = &FColumnDefs;
}

TQvlRelation::~TQvlRelation() = default;

// ---- lifecycle ------------------------------------------------------------------------------

int16_t TQvlRelation::Open(bool force) {
  IsRelFile = false;
  int16_t r;
  try {
    r = DoOpen(force);
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  if (r < 0) {
    // Close undoes a partial opening; its own result is dropped so the caller sees why DoOpen
    // failed.
    Close();
    return r;
  }
  FStdName = CalcStdTableName(GetFullName());
  for (int32_t i = 0; i < FColumnDefs.Count(); ++i)
    if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(FColumnDefs.GetColumnDef(i)))
      link->LinkedTable = CalcStdTableName(link->LinkedTable);
  UpdateKeyOrder();
  return r;
}

int16_t TQvlRelation::Setup(bool) {
  for (int32_t i = 0; i < GetConstraintCount(); ++i) {
    TQvlCheckDef* check = GetConstraint(i);
    if (!check || !check->Condition()) continue;
    try {
      check->Condition()->Prepare(FBaseRelations, FRltnIdx, 0);
    } catch (const EQvlEngine&) {
      // A constraint that cannot be prepared yet is prepared again when it is evaluated.
    }
  }
  return 0;
}

// ---- records ------------------------------------------------------------------------------

int32_t TQvlRelation::ReadNextRecords(int32_t afterRecNo, int32_t maxCount, uint8_t* buffer,
                                      int32_t* recNos) {
  const int32_t size = GetRecordSize();
  int32_t count = 0;
  // An afterRecNo below 1 starts at the first record. Nothing is locked here, and a maxCount of 0
  // reads nothing.
  for (int32_t recNo = afterRecNo < 1 ? GetFirstRecordNo() : GetNextRecordNo(afterRecNo);
       recNo >= 1 && count < maxCount; recNo = GetNextRecordNo(recNo)) {
    // The offset is computed in 64 bits: 70000 records of 40000 bytes give 2800000000, past the
    // int32_t limit.
    const int16_t r = ReadRecord(recNo, buffer + int64_t(count) * size);
    if (r < 0) return count > 0 ? count : r;
    recNos[count++] = recNo;
  }
  return count;
}

int16_t TQvlRelation::Close() {
  const int16_t r = DoClose();
  // A close that could not write the changes still closes; one that failed otherwise
  // leaves the relation open.
  if (r != 0 && GetActive()) return r;
  ClearDefinitions();
  // Pointers taken from RecBuffer earlier must not be used from here on.
  FRecBuffer.clear();
  FRecBuffer.shrink_to_fit();
  return r;
}

int16_t TQvlRelation::OpenForTranslate() {
  FStdName = CalcStdTableName(GetFullName());
  return 0;
}

// Empties the column list but keeps the FColumnDefs object, which FKeyOrder.Columns still points
// to.
void TQvlRelation::ClearDefinitions() {
  FColumnDefs.Clear();
  FHasMemo = false;
  FHasBlob = false;
  FRecordIdFieldNo = 0;
}

void TQvlRelation::UpdateColumnInfo() {
  FKeyOrder.Refresh();
  FCalculationPurposes = 0;
  FRecordIdFieldNo = 0;
  FHasMemo = false;
  FHasBlob = false;
  for (int32_t i = 0; i < FColumnDefs.Count(); ++i) {
    const TQvlColumnDef* c = FColumnDefs.GetColumnDef(i);
    FCalculationPurposes |= c->CalculationPurposes();
    switch (c->ColumnType()) {
    case qctRecordId:
      // Field numbers are 1-based, so index 0 gives 1 and 0 is left to mean no record id. With
      // several such columns the last one wins.
      FRecordIdFieldNo = int16_t(i + 1);
      break;
    case qctMemo:
      FHasMemo = true;
      break;
    // Wide memos count as blobs: a table whose one large column is a qctWideMemo answers false
    // from HasMemo.
    case qctBlob:
    case qctWideMemo:
      FHasBlob = true;
      break;
    default:
      break;
    }
  }
}

void TQvlRelation::UpdateKeyOrder() {
  FKeyOrder.Columns = &FColumnDefs;
  FKeyOrder.Refresh();
  try {
    // A kind that does not supply GetLevel throws here, and the key order then works with level 6.
    FKeyOrder.Level = GetLevel();
  } catch (const EAbstractError&) {
    FKeyOrder.Level = 6;
  }
}

int16_t TQvlRelation::GetRltnHdl() const {
  return TRelationList::CalcRltnHdl(FServices ? FServices->SessionHdl() : 1, FRltnIdx);
}

// ---- listeners ------------------------------------------------------------------------------

void TQvlRelation::AddAccessor(IRelationListener* listener) {
  // There is no check for duplicates: a listener added twice is told twice and needs two removals.
  FClientAccessors.push_back(listener);
}

void TQvlRelation::RemoveAccessor(IRelationListener* listener) {
  const auto it = std::find(FClientAccessors.begin(), FClientAccessors.end(), listener);
  if (it != FClientAccessors.end()) FClientAccessors.erase(it);
}

// Disabling nests: after two disables the second enable brings notices back. That enable sends one
// RelationChanged to the listeners, whether or not anything was held back; an enable with the
// count at 0 does nothing.
void TQvlRelation::EnableNotifications(bool enabled) {
  if (!enabled) {
    ++FNotificationDisableCount;
  } else if (FNotificationDisableCount > 0 && --FNotificationDisableCount == 0) {
    for (size_t i = 0; i < FClientAccessors.size(); ++i)
      FClientAccessors[i]->RelationChanged();
  }
}

// Listeners may unregister while they are told: the list is walked by index.
void TQvlRelation::NotifyRelationChanged() {
  if (FNotificationDisableCount > 0) return;
  for (size_t i = 0; i < FClientAccessors.size(); ++i)
    FClientAccessors[i]->RelationChanged();
}

void TQvlRelation::NotifyRelationEmptied() {
  if (FNotificationDisableCount > 0) return;
  for (size_t i = 0; i < FClientAccessors.size(); ++i)
    FClientAccessors[i]->RelationEmptied();
}

// While notices are disabled this one is dropped, not queued, so listeners do not learn which
// record moved; they get the single RelationChanged at the end.
void TQvlRelation::NotifyRecordMoved(int32_t deletedRecordNo, int32_t movedRecordNo) {
  if (FNotificationDisableCount > 0) return;
  for (size_t i = 0; i < FClientAccessors.size(); ++i)
    FClientAccessors[i]->RecordDeleted(deletedRecordNo, movedRecordNo);
}

void TQvlRelation::NotifyRecordChanged(int32_t recordNo) {
  if (FNotificationDisableCount > 0) return;
  for (size_t i = 0; i < FClientAccessors.size(); ++i)
    FClientAccessors[i]->RecordChanged(recordNo);
}

// ---- errors ---------------------------------------------------------------------------------

void TQvlRelation::CreateEngineError(int16_t code, const TQvlArgs& args) const {
  throw EQvlEngine(code, args);
}

// For failures whose code is recorded already: RecordException passes this one on without
// overwriting the last error.
void TQvlRelation::CreateInternalError() const {
  throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
}

int16_t TQvlRelation::RecordLastError(int16_t code, const TQvlArgs& args) const {
  if (FServices) FServices->SetLastError(code, args);
  return -QvlSilentErrorCode;
}

int16_t TQvlRelation::RecordException(const std::exception& e) const {
  // Tested before EQvlEngine, its base class: it carries the silent code, so the tests below would
  // lose its Result. A Result of 0 or more still becomes a failure.
  if (const auto* recorded = dynamic_cast<const EQvlRecorded*>(&e))
    return recorded->Result < 0 ? recorded->Result : int16_t(-QvlSilentErrorCode);
  if (const auto* engine = dynamic_cast<const EQvlEngine*>(&e)) {
    if (engine->Code() == QvlSilentErrorCode) return -QvlSilentErrorCode;
    if (FServices) return FServices->SetLastError(*engine);
    return int16_t(-engine->Code());
  }
  if (FServices) return FServices->SetLastError(52, TQvlArgs{e.what()});
  return -52;
}

// ---- names and files ------------------------------------------------------------------------

std::string TQvlRelation::GetDirectory(TQvlIndexKind) {
  return {};
}

ThvFileSystem* TQvlRelation::GetIndexFileSystem(TQvlIndexKind) {
  return FServices ? FServices->LockFileSystem() : nullptr;
}

std::string TQvlRelation::CalcIndexFileName(const std::string& indexName) {
  // The :: picks the free function; without it the name would find this method instead.
  return ::CalcIndexFileName(GetLevel(), GetDirectory(GetIndexKind(indexName)), GetName(),
                             indexName);
}

bool TQvlRelation::IsSameTableName(const std::string& tableName) {
  // FStdName comes from Open or OpenForTranslate, so one of them must have run.
  return DefaultCompareText(CalcStdTableName(tableName), FStdName) == 0;
}

int16_t TQvlRelation::FindColumn(const std::string& name, bool caseSensitive) {
  if (name.empty()) return 0;
  for (int32_t i = 0; i < FColumnDefs.Count(); ++i) {
    const std::string& n = FColumnDefs.GetColumnDef(i)->Name;
    if (caseSensitive ? n == name : DefaultCompareText(n, name) == 0) return int16_t(i + 1);
  }
  return 0;
}

std::string TQvlRelation::CalcRelTableFileName(const std::string& relFieldName) {
  return ::CalcRelTableFileName(FStdName, relFieldName, GetLevel());
}

std::string TQvlRelation::GetPhysicalColumnName(int16_t fieldNo) {
  return Column(fieldNo).Name;
}

std::string TQvlRelation::IdIndexExpression() const {
  if (FRecordIdFieldNo < 1) return {};
  const auto* id =
      dynamic_cast<const TQvlRecordIdColumnDef*>(FColumnDefs.GetColumnDef(FRecordIdFieldNo - 1));
  return id ? id->IndexSpec : std::string();
}

bool TQvlRelation::IdUnique() const {
  return FRecordIdFieldNo > 0 &&
         (FColumnDefs.GetColumnDef(FRecordIdFieldNo - 1)->Options & qcoUniqueIdInfo) != 0;
}

void TQvlRelation::ThrowNoColumn(int16_t fieldNo) {
  throw EQvlEngine(83, {"#" + std::to_string(fieldNo)});
}

TQvlLongIndexInfo& TQvlRelation::ScratchKey(int n) {
  // n must be 0 to 2. Callers of the same n share one buffer, so a key is lost once the next is
  // built under that number.
  auto& key = FScratchKeys[n];
  // Left uncleared, as each use leaves it for the next: a key is built into it before it is
  // read, so only the pages a key reaches are ever touched.
  if (!key) key = std::make_unique_for_overwrite<TQvlLongIndexInfo>();
  return *key;
}

// ---- links ------------------------------------------------------------------------------------

std::string TQvlRelation::GetLinkedTableName(int16_t columnNo) {
  const auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&Column(columnNo));
  return link ? link->LinkedTable : std::string();
}

int16_t TQvlRelation::GetLinkInfo(int16_t fieldNo, int32_t recordId, std::string& linkInfo) {
  linkInfo.clear();
  try {
    const TQvlColumnDef& c = Column(fieldNo);
    const auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&c);
    TQvlRltnIdx target = 0;
    // The two column types keep their target in different members; a column of another type is
    // refused with 162.
    if (link && c.ColumnType() == qctLink)
      target = link->LinkedRltnIdx;
    else if (link && c.ColumnType() == qctRelation)
      target = link->RelatedRltnIdx;
    else
      return RecordLastError(162, {c.Name});
    const int16_t session = FServices ? FServices->SessionHdl() : 1;
    if (!RelationList().IsValidRelation(session, target))
      return RecordLastError(88, {link->LinkedTable});
    TQvlRelation* relation = RelationList().GetSessionRelation(session, target);
    if (!relation->HasRecordId()) return RecordLastError(64, {relation->StdName()});
    relation->DoGetLinkString(recordId, linkInfo);
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// Unlike GetLinkInfo this records no error itself: a column that is no link, or a target that is
// not valid, gives 0. A column number out of range still raises 83 from Column.
int32_t TQvlRelation::LinkRecordNo(int16_t columnNo, int32_t recordId) {
  const auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&Column(columnNo));
  if (!link) return 0;
  const int16_t session = FServices ? FServices->SessionHdl() : 1;
  if (!RelationList().IsValidRelation(session, link->LinkedRltnIdx)) return 0;
  return RelationList().GetSessionRelation(session, link->LinkedRltnIdx)->FindRecordId(recordId);
}

// ---- the native order -----------------------------------------------------------------------

int16_t TQvlRelation::GetNativeSortInfo(int32_t, TQvlLongIndexInfo&) {
  // Answers a code where other unsupplied operations throw EAbstractError, so a caller sees an
  // ordinary failure.
  if (FServices) FServices->SetLastError(187, TQvlArgs{"GetNativeSortInfo"});
  return -187;
}

TQvlSortNo TQvlRelation::FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                                   bool& reverse) {
  reverse = false;
  // Tested first because the base GetNativeSortDef throws. Ordinary indexes are not looked at
  // here.
  if (!(options & tifoIncludeSpecial)) return -1;
  TQvlSortDef* native = GetNativeSortDef();
  if (native && native->Covers(indexDef, !(options & tifoNoReverse), reverse))
    return QvlNativeSortNo;
  // Covers may have changed reverse before it answered no.
  reverse = false;
  return -1;
}
