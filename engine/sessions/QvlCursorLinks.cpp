// Master-detail links of a cursor. The link text is added to the catalog's link model for
// the time of the computation; the model, with the master's relation as its primary, gives
// the chain of relations from this relation up to the master's. The master's record is
// followed down the chain level by level: the records of a level are those of its own link
// index whose key equals the link key of a record of the level above.
#include "QvlCursor.h"

#include "QvlAccessor.h"
#include "QvlAdlModel.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexDefs.h"
#include "QvlIndexKeys.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"

#include <cstring>
#include <optional>
#include <set>

namespace {

// The record number of a range's upper key: the largest 32-bit value.
constexpr int32_t RangeUpperRecordNo = 2147483647;
constexpr size_t RangeKeyBufferSize = sizeof(TQvlLongIndexInfo);

std::string Trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// One side of the older link form "Table.Column;Column": "Table[Column, Column]".
bool BracketSide(const std::string& side, std::string& out) {
  const std::string text = Trim(side);
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string columns;
  const std::string rest = text.substr(dot + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    const size_t end = rest.find_first_of(";,", start);
    std::string column = Trim(rest.substr(start, end == std::string::npos ? end : end - start));
    const size_t inner = column.find('.');
    if (inner != std::string::npos) column = column.substr(inner + 1);
    if (column.empty()) return false;
    columns += (columns.empty() ? "" : ", ") + column;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out = Trim(text.substr(0, dot)) + "[" + columns + "]";
  return true;
}

// A link text in the catalog's equate-join form; the older form "Detail.Column =
// Master.Column" (";" between several columns) is turned into it, any other text is kept.
std::string EquateJoinOf(const std::string& link) {
  if (link.find('[') != std::string::npos) return link;
  const size_t eq = link.find('=');
  std::string left, right;
  if (eq == std::string::npos || !BracketSide(link.substr(0, eq), left) ||
      !BracketSide(link.substr(eq + 1), right))
    return link;
  return left + "=" + right;
}

std::string ColumnSpec(TQvlRelation& relation, int16_t column) {
  return "${" + relation.GetFieldName(column) + "}";
}

// Writes the link key of a parent record (the parent definition's columns) into the child
// record's columns of the own definition, level by level, converting each value to the
// child column's type. With stopAtNull a null parent value ends it with false (a null key
// links nothing); otherwise that level is left alone.
// A whole number or a date stored alike in both relations (type, size, indicator, table
// level): its bytes are the child's value as they stand, indicator included.
bool StoredAlike(TQvlRelation& parent, const TQvlColumnDef& from, TQvlRelation& child,
                 const TQvlColumnDef& to) {
  switch (from.ColumnType()) {
  case qctLongInt:
  case qctInt16:
  case qctInt64:
  case qctByte:
  case qctDate:
    break;
  default:
    return false;
  }
  return to.ColumnType() == from.ColumnType() && to.Size == from.Size &&
         to.HasNullByte() == from.HasNullByte() && !to.Calculation() &&
         parent.Level() == child.Level();
}

bool CopyLinkValues(TQvlRelation& parent, const uint8_t* parentRecord, const TQvlSortDef& parentDef,
                    TQvlRelation& child, uint8_t* childRecord, const TQvlSortDef& ownDef,
                    bool stopAtNull) {
  const int16_t levels = std::min(parentDef.LevelCount, ownDef.LevelCount);
  if (levels < 1) return false;
  for (int16_t i = 1; i <= levels; ++i) {
    const TQvlColumnDef* from = parent.GetColumnDef(parentDef.Items[i].ColumnNo);
    const TQvlColumnDef* to = child.GetColumnDef(ownDef.Items[i].ColumnNo);
    if (from && to && StoredAlike(parent, *from, child, *to) &&
        !FieldIsNull(parentRecord, from->ColumnType(), from->Position, parent.Level(),
                     from->HasNullByte(), from->Size)) {
      std::memcpy(childRecord + to->Position, parentRecord + from->Position, size_t(from->Size));
      continue;
    }
    WideString value;
    if (parent.GetAsStringW(parentRecord, parentDef.Items[i].ColumnNo, value) <= 0) {
      if (stopAtNull) return false;
      continue;
    }
    if (child.SetAsStringW(childRecord, ownDef.Items[i].ColumnNo, &value, false) < 0) return false;
  }
  return true;
}

} // namespace

// One level of a link's chain: the child's records are those of its own link index whose
// key equals a parent record's link key.
struct TQvlLinkPlan {
  struct TLevel {
    TQvlRltnIdx Child = 0, Parent = 0;
    int16_t IndexNo = -1;
    TQvlIndexFile* IndexFile = nullptr;
    std::unique_ptr<TQvlSortDef> Own, Up;
    int16_t Levels = 0;
  };
  // What the plan was made for.
  int16_t ParentHdl = 0;
  TQvlRltnIdx MasterRltnIdx = 0;
  std::string StaticLink, SortBy;
  uint32_t Stamp = 0;
  // A self-link's second name or temporary links of others in the model: made for one use.
  bool Kept = true;
  // What it found: whether the model gives this relation a parent, the master's handle
  // when that parent is the master's relation, the chain from this relation (level 0) up
  // to the master's, and whether a one-level walk already gives the sort order.
  bool Linked = false;
  int16_t PrimaryTableHdl = 0;
  TQvlRltnIdx Right = 0;
  std::vector<TLevel> Levels;
  bool InSortOrder = false;
  // The walk of level 0 (this relation, open as long as the cursor) and its key buffers.
  std::unique_ptr<TQvlAccessor> Walker;
  std::vector<uint8_t> Lower, Upper, ParentRecord, KeyRecord;
  // The records of a level and of the level above, and the relations read-locked.
  std::vector<int32_t> Records, Above;
  std::vector<TQvlRelation*> Locked;

  bool Fits(int16_t parentHdl, TQvlRltnIdx masterRltnIdx, const std::string& staticLink,
            const std::string& sortBy, const TQvlAdlModel& model, TQvlCatalog& catalog) const {
    if (!Kept || parentHdl != ParentHdl || masterRltnIdx != MasterRltnIdx ||
        model.Stamp() != Stamp || model.MarkStaticLinks() != 0 || staticLink != StaticLink ||
        sortBy != SortBy)
      return false;
    for (const TLevel& level : Levels) {
      TQvlRelation* child = catalog.GetRelation(level.Child);
      if (!child || child->GetIndexFile(level.IndexNo) != level.IndexFile) return false;
    }
    return true;
  }
};

void TQvlCursor::TLinkPlanDeleter::operator()(TQvlLinkPlan* plan) const {
  delete plan;
}

namespace {

// The records of a level's child linked to any of the parent's records, in parent order and
// then in the order of the child's own link index, each once, into out. walker: an
// accessor on the child, or none (one is made for the call).
void LinkedRecords(TQvlCatalog& catalog, const TQvlLinkPlan::TLevel& level,
                   const std::vector<int32_t>& parentRecords, TQvlLinkPlan& plan,
                   TQvlAccessor* walker, std::vector<int32_t>& out) {
  out.clear();
  TQvlRelation* child = catalog.GetRelation(level.Child);
  TQvlRelation* parent = catalog.GetRelation(level.Parent);
  if (!child || !parent || level.IndexNo < 0 ||
      !child->CheckIndexOpen(TQvlIndexNo(level.IndexNo), true))
    return;
  std::unique_ptr<TQvlAccessor> own;
  if (!walker) {
    own = std::make_unique<TQvlAccessor>(child, "LinkWalk");
    own->SetAccess(TQvlSortNo(level.IndexNo), false);
    walker = own.get();
  }
  TQvlSortDef* indexDef = walker->CurrentSortDef();
  if (!indexDef || level.Levels < 1) return;
  plan.ParentRecord.resize(size_t(parent->RecordSize()));
  plan.KeyRecord.resize(size_t(child->RecordSize()));
  plan.Lower.resize(RangeKeyBufferSize);
  plan.Upper.resize(RangeKeyBufferSize);
  auto& lowerKey = *reinterpret_cast<TQvlLongIndexInfo*>(plan.Lower.data());
  auto& upperKey = *reinterpret_cast<TQvlLongIndexInfo*>(plan.Upper.data());
  // One parent record cannot reach a record twice through one range.
  const bool single = parentRecords.size() == 1;
  std::set<int32_t> seen;
  for (const int32_t parentRecNo : parentRecords) {
    if (parent->ReadRecord(parentRecNo, plan.ParentRecord.data()) < 0) continue;
    std::fill(plan.KeyRecord.begin(), plan.KeyRecord.end(), 0);
    if (!CopyLinkValues(*parent, plan.ParentRecord.data(), *level.Up, *child, plan.KeyRecord.data(),
                        *level.Own, true))
      continue;
    if (child->CalcIndexInfo(plan.KeyRecord.data(), *indexDef, 1, lowerKey) < 0 ||
        child->CalcIndexInfo(plan.KeyRecord.data(), *indexDef, RangeUpperRecordNo, upperKey) < 0)
      continue;
    // A link over fewer levels than the index has bounds the others by their least and
    // greatest values; a link over all of them has its keys already.
    if (level.Levels < indexDef->LevelCount) {
      child->CompleteIndexInfo(lowerKey, TQvlIndexNo(level.IndexNo), level.Levels, false);
      child->CompleteIndexInfo(upperKey, TQvlIndexNo(level.IndexNo), level.Levels, true);
    }
    lowerKey.DateiVerweis = 1;
    upperKey.DateiVerweis = RangeUpperRecordNo;
    walker->SetRange(plan.Lower.data(), plan.Upper.data());
    for (int16_t r = walker->First(); r >= 0 && walker->RecordNo() > 0; r = walker->Next())
      if (single || seen.insert(walker->RecordNo()).second) out.push_back(walker->RecordNo());
  }
}

// Read locks on relations for the time of a link computation, given back in reverse order.
class TLinkReadLocks {
public:
  explicit TLinkReadLocks(std::vector<TQvlRelation*>& held) : FHeld(held) { FHeld.clear(); }
  ~TLinkReadLocks() {
    for (auto it = FHeld.rbegin(); it != FHeld.rend(); ++it)
      (*it)->EndRead();
    FHeld.clear();
  }
  TLinkReadLocks(const TLinkReadLocks&) = delete;
  TLinkReadLocks& operator=(const TLinkReadLocks&) = delete;
  // False when the lock is refused.
  bool Take(TQvlRelation* relation) {
    if (!relation || relation->WaitRead() < 0) return false;
    FHeld.push_back(relation);
    return true;
  }

private:
  std::vector<TQvlRelation*>& FHeld;
};

// Takes back what a link computation put into the catalog: the temporary static links, the
// link model's primary relation and the alias of a self-link.
class TLinkScope {
public:
  explicit TLinkScope(TQvlCatalog& catalog)
      : FCatalog(catalog), FSavedPrimary(catalog.AdlModel().PrimaryRltnIdx()) {}
  ~TLinkScope() {
    TQvlAdlModel& model = FCatalog.AdlModel();
    model.RemoveTemporaryStaticLinks();
    if (model.PrimaryRltnIdx() != FSavedPrimary) model.SetPrimaryRltnIdx(FSavedPrimary);
    if (Alias > 0) FCatalog.TryCloseRelation(Alias, false, true);
  }
  TLinkScope(const TLinkScope&) = delete;
  TLinkScope& operator=(const TLinkScope&) = delete;
  TQvlRltnIdx Alias = 0;

private:
  TQvlCatalog& FCatalog;
  TQvlRltnIdx FSavedPrimary;
};

} // namespace

void QvlRelationColumnTables(TQvlCatalog& catalog, TQvlRltnIdx owner, int16_t column,
                             TQvlRltnIdx& linkIdx, TQvlRltnIdx& relatedIdx) {
  linkIdx = relatedIdx = 0;
  TQvlRelation* relation = catalog.GetRelation(owner);
  if (!relation || relation->GetDataType(column) != qctRelation) return;
  // The catalog binds the column to its open link table and the table that one links to.
  const auto* def = dynamic_cast<const TQvlAdlColumnDef*>(relation->GetColumnDef(column));
  if (!def || def->LinkedRltnIdx < 1 || def->RelatedRltnIdx < 1 ||
      def->RelatedRltnIdx == def->LinkedRltnIdx)
    return;
  TQvlRelation* linkTable = catalog.GetRelation(def->LinkedRltnIdx);
  if (!linkTable || linkTable->ColumnCount() < 2 || !catalog.GetRelation(def->RelatedRltnIdx))
    return;
  linkIdx = def->LinkedRltnIdx;
  relatedIdx = def->RelatedRltnIdx;
}

// An n:m link through a Relation column: (owner, record id) = (link table, column 1) and
// (link table, column 2) = (related table, record id).
int16_t TQvlCursor::AppendRelationColumnLinks(TQvlRltnIdx owner, const std::string& columnText) {
  TQvlCatalog& catalog = *Catalog();
  TQvlRelation* relation = catalog.GetRelation(owner);
  std::string name = Trim(columnText);
  if (!name.empty() && name[0] == '$') name = name.substr(1);
  if (name.size() > 2 && name.front() == '{' && name.back() == '}')
    name = name.substr(1, name.size() - 2);
  const int16_t column = relation ? relation->FindColumn(name, false) : int16_t(-1);
  TQvlRltnIdx linkIdx = 0, relatedIdx = 0;
  if (column >= 1 && relation->GetDataType(column) == qctRelation)
    QvlRelationColumnTables(catalog, owner, column, linkIdx, relatedIdx);
  TQvlRelation* linkTable = catalog.GetRelation(linkIdx);
  TQvlRelation* related = catalog.GetRelation(relatedIdx);
  if (!linkTable || !related || !relation->HasRecordId() || !related->HasRecordId() ||
      linkTable->ColumnCount() < 2) {
    FSession->Services()->SetLastError(154, TQvlArgs{columnText});
    return -154;
  }
  TQvlAdlModel& model = catalog.AdlModel();
  // Standard names: a link table's keeps its extension (".rel"), by which it is found.
  int16_t r = model.AppendStaticLink(TQvlCatalog::ComposeLink(
      relation->StdName(), linkTable->StdName(), ColumnSpec(*relation, relation->RecordIdFieldNo()),
      ColumnSpec(*linkTable, 1)));
  if (r >= 0)
    r = model.AppendStaticLink(TQvlCatalog::ComposeLink(
        linkTable->StdName(), related->StdName(), ColumnSpec(*linkTable, 2),
        ColumnSpec(*related, related->RecordIdFieldNo())));
  return r;
}

int16_t TQvlCursor::PlanLink(const TQvlCursor& master, int16_t parentHdl, const std::string& sortBy,
                             const std::string& staticLink, TQvlLinkPlan& plan,
                             TQvlRltnIdx& alias) {
  TQvlRelation* relation = Relation();
  TQvlCatalog& catalog = *Catalog();
  TQvlAdlModel& model = catalog.AdlModel();
  plan.ParentHdl = parentHdl;
  plan.MasterRltnIdx = master.RltnIdx();
  plan.StaticLink = staticLink;
  plan.SortBy = sortBy;
  plan.Kept = model.MarkStaticLinks() == 0;
  const std::string text = EquateJoinOf(staticLink);
  std::string leftTable = relation->Name(), rightTable = master.Relation()->Name();
  std::string leftSpec, rightSpec;
  if (!text.empty()) {
    const int16_t r = catalog.SplitLink(text, leftTable, rightTable, leftSpec, rightSpec);
    if (r < 0) return r;
  }
  TQvlRltnIdx right = master.RltnIdx();
  if (right == FRltnIdx) {
    // The master walks this relation too: its side is a second name of the relation.
    const std::string aliasName = catalog.CalcTemporaryTableName("Alias");
    const TQvlRltnIdx aliasIdx = catalog.OpenVirtualRelation(aliasName, FRltnIdx);
    if (aliasIdx < 0) return aliasIdx;
    alias = right = aliasIdx;
    rightTable = aliasName;
    plan.Kept = false;
  }
  if (!text.empty()) {
    int16_t r = 0;
    if (text.find("[]") == std::string::npos)
      r = model.AppendStaticLink(
          TQvlCatalog::ComposeLink(leftTable, rightTable, leftSpec, rightSpec));
    else if (leftSpec.empty() && !rightSpec.empty())
      r = AppendRelationColumnLinks(right, rightSpec);
    else if (rightSpec.empty() && !leftSpec.empty())
      r = AppendRelationColumnLinks(FRltnIdx, leftSpec);
    if (r < 0) return r;
  }
  model.SetPrimaryRltnIdx(right);
  plan.Right = right;
  const TQvlRltnIdx parent = model.GetParentRltnIdx(FRltnIdx);
  plan.Stamp = model.Stamp();
  if (parent == 0) return 0;
  plan.Linked = true;
  plan.PrimaryTableHdl = parent == right ? parentHdl : int16_t(0);
  // The chain from this relation up to the master's side; none when it does not get there.
  for (TQvlRltnIdx x = FRltnIdx; x != right; x = model.GetParentRltnIdx(x)) {
    if (x < 1 || plan.Levels.size() >= size_t(QvlMaxRltnIdx)) {
      plan.Levels.clear();
      return 0;
    }
    TQvlLinkPlan::TLevel level;
    level.Child = x;
    level.Parent = model.GetParentRltnIdx(x);
    level.IndexNo = model.GetOwnLinkIndexNo(x);
    level.Own = model.GetOwnLinkIndexVector(x);
    level.Up = model.GetParentLinkIndexVector(x);
    TQvlRelation* child = catalog.GetRelation(x);
    if (!level.Own || !level.Up || !child) {
      level.IndexNo = -1;
    } else {
      level.Levels = std::min(level.Own->LevelCount, level.Up->LevelCount);
      if (level.IndexNo >= 0) level.IndexFile = child->GetIndexFile(TQvlIndexNo(level.IndexNo));
    }
    plan.Levels.push_back(std::move(level));
  }
  if (plan.Levels.empty()) return 0;
  const TQvlLinkPlan::TLevel& first = plan.Levels.front();
  if (first.IndexNo >= 0 && relation->CheckIndexOpen(TQvlIndexNo(first.IndexNo), true)) {
    plan.Walker = std::make_unique<TQvlAccessor>(relation, "LinkWalk");
    plan.Walker->SetAccess(TQvlSortNo(first.IndexNo), false);
    // One master record's records come out of the link index in its key order (ties by
    // record number, as a sort does): no sort is needed when that is the cursor's order.
    if (plan.Levels.size() == 1 && !sortBy.empty())
      for (const bool readable : {false, true})
        if (relation->GetIndexSpecification(TQvlIndexNo(first.IndexNo), readable, false, 0,
                                            false) == sortBy)
          plan.InSortOrder = true;
  }
  return 0;
}

int16_t TQvlCursor::ComputeLink(int16_t parentHdl, int32_t parentRecNo, const std::string& sortBy,
                                const std::string& staticLink, TQvlBookmarkList& result,
                                bool& linked, bool& ordered) {
  linked = ordered = false;
  TQvlCursor* master = CursorOfHandle(parentHdl);
  if (!master) return QVL_ERR_INVALID_TABLE_HANDLE;
  TQvlRelation* relation = Relation();
  if (master->Session() != FSession) {
    FSession->Services()->SetLastError(
        16, TQvlArgs{relation->Name() + "<->" + master->Relation()->Name()});
    return QVL_ERR_NO_INDEX;
  }
  TQvlCatalog& catalog = *Catalog();
  // A plan of before serves while it fits; a new one is worked out in the link model, which
  // takes back afterwards what it lent for it.
  std::unique_ptr<TQvlLinkPlan, TLinkPlanDeleter> fresh;
  std::optional<TLinkScope> scope;
  TQvlLinkPlan* plan = FLinkPlan.get();
  if (!plan ||
      !plan->Fits(parentHdl, master->RltnIdx(), staticLink, sortBy, catalog.AdlModel(), catalog)) {
    FLinkPlan.reset();
    fresh.reset(new TQvlLinkPlan);
    scope.emplace(catalog);
    const int16_t r = PlanLink(*master, parentHdl, sortBy, staticLink, *fresh, scope->Alias);
    if (r < 0) return r;
    plan = fresh.get();
  }
  if (!plan->Linked) {
    if (fresh && fresh->Kept) FLinkPlan = std::move(fresh);
    return 0;
  }
  FPrimaryTableHdl = plan->PrimaryTableHdl;
  linked = true;
  if (parentRecNo > 0 && !plan->Levels.empty()) {
    // Read locks for the computation only; a refused one leaves the list empty.
    TLinkReadLocks locks(plan->Locked);
    bool taken = true;
    for (size_t i = 0; i < plan->Levels.size() && taken; ++i)
      taken = locks.Take(catalog.GetRelation(plan->Levels[i].Child));
    if (taken && locks.Take(catalog.GetRelation(plan->Right))) {
      plan->Records.assign(1, parentRecNo);
      for (size_t i = plan->Levels.size(); i-- > 0 && !plan->Records.empty();) {
        std::swap(plan->Records, plan->Above);
        LinkedRecords(catalog, plan->Levels[i], plan->Above, *plan,
                      i == 0 ? plan->Walker.get() : nullptr, plan->Records);
      }
      for (const int32_t n : plan->Records)
        result.Append(n);
      ordered = plan->InSortOrder;
    }
  }
  if (fresh && fresh->Kept) FLinkPlan = std::move(fresh);
  return 0;
}

int16_t TQvlCursor::AppendLinked(int16_t primaryHdl) {
  if (FAccessor->Append() < 0) return QVL_ERR_WRITE_RECORD;
  TQvlCursor* master = CursorOfHandle(primaryHdl);
  TQvlRelation* relation = Relation();
  uint8_t* record = FAccessor->RecordPtrExc();
  int32_t masterId = 0;
  if (master && master->Session() == FSession && master->RecordNo() > 0 && IsRelTable &&
      relation->ColumnCount() >= 2 &&
      master->Relation()->GetRecordId(master->Accessor().RecordPtrExc(), masterId) >= 0) {
    // A link table's rows begin with the primary record's id.
    relation->SetLink(record, 1, masterId, false);
  } else if (master && master->Session() == FSession && master->RecordNo() > 0) {
    TQvlCatalog& catalog = *Catalog();
    TQvlAdlModel& model = catalog.AdlModel();
    TLinkScope scope(catalog);
    const std::string text = EquateJoinOf(FStaticLink);
    if (!text.empty() && text.find("[]") == std::string::npos) model.AppendStaticLink(text);
    model.SetPrimaryRltnIdx(master->RltnIdx());
    const int16_t indexNo = model.GetOwnLinkIndexNo(FRltnIdx);
    if (model.GetParentRltnIdx(FRltnIdx) == master->RltnIdx() && indexNo >= 0 &&
        relation->CheckIndexOpen(TQvlIndexNo(indexNo), true)) {
      const std::unique_ptr<TQvlSortDef> own = model.GetOwnLinkIndexVector(FRltnIdx);
      const std::unique_ptr<TQvlSortDef> up = model.GetParentLinkIndexVector(FRltnIdx);
      if (own && up)
        CopyLinkValues(*master->Relation(), master->Accessor().RecordPtrExc(), *up, *relation,
                       record, *own, false);
    }
  }
  relation->BerechneFormeln(record, clpAppending | clpUpdating);
  return 0;
}
