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
#include "QvlIndexDefs.h"
#include "QvlIndexKeys.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"

#include <set>

namespace {

// The record number of a range's upper key: the largest 32-bit value.
constexpr int32_t LargestRecordNo = 2147483647;
constexpr size_t KeyBufferSize = sizeof(TQvlLongIndexInfo);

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
bool CopyLinkValues(TQvlRelation& parent, const uint8_t* parentRecord, const TQvlSortDef& parentDef,
                    TQvlRelation& child, uint8_t* childRecord, const TQvlSortDef& ownDef,
                    bool stopAtNull) {
  const int16_t levels = std::min(parentDef.LevelCount, ownDef.LevelCount);
  if (levels < 1) return false;
  for (int16_t i = 1; i <= levels; ++i) {
    WideString value;
    if (parent.GetAsStringW(parentRecord, parentDef.Items[i].ColumnNo, value) <= 0) {
      if (stopAtNull) return false;
      continue;
    }
    if (child.SetAsStringW(childRecord, ownDef.Items[i].ColumnNo, &value, false) < 0) return false;
  }
  return true;
}

// The records of child linked to any of the parent's records, in parent order and then in
// the order of child's own link index, each once.
std::vector<int32_t> LinkedRecords(TQvlCatalog& catalog, TQvlRltnIdx childIdx,
                                   TQvlRltnIdx parentIdx,
                                   const std::vector<int32_t>& parentRecords) {
  std::vector<int32_t> out;
  TQvlAdlModel& model = catalog.AdlModel();
  TQvlRelation* child = catalog.GetRelation(childIdx);
  TQvlRelation* parent = catalog.GetRelation(parentIdx);
  const int16_t indexNo = model.GetOwnLinkIndexNo(childIdx);
  if (!child || !parent || indexNo < 0 || !child->CheckIndexOpen(TQvlIndexNo(indexNo), true))
    return out;
  const std::unique_ptr<TQvlSortDef> own = model.GetOwnLinkIndexVector(childIdx);
  const std::unique_ptr<TQvlSortDef> up = model.GetParentLinkIndexVector(childIdx);
  if (!own || !up) return out;
  const int16_t levels = std::min(own->LevelCount, up->LevelCount);
  TQvlAccessor walker(child, "LinkWalk");
  walker.SetAccess(TQvlSortNo(indexNo), false);
  TQvlSortDef* indexDef = walker.CurrentSortDef();
  if (!indexDef || levels < 1) return out;
  std::vector<uint8_t> parentRecord(size_t(parent->RecordSize()));
  std::vector<uint8_t> keyRecord(size_t(child->RecordSize()));
  std::vector<uint8_t> lower(KeyBufferSize), upper(KeyBufferSize);
  auto& lowerKey = *reinterpret_cast<TQvlLongIndexInfo*>(lower.data());
  auto& upperKey = *reinterpret_cast<TQvlLongIndexInfo*>(upper.data());
  std::set<int32_t> seen;
  for (const int32_t parentRecNo : parentRecords) {
    if (parent->ReadRecord(parentRecNo, parentRecord.data()) < 0) continue;
    std::fill(keyRecord.begin(), keyRecord.end(), 0);
    if (!CopyLinkValues(*parent, parentRecord.data(), *up, *child, keyRecord.data(), *own, true))
      continue;
    if (child->CalcIndexInfo(keyRecord.data(), *indexDef, 1, lowerKey) < 0 ||
        child->CalcIndexInfo(keyRecord.data(), *indexDef, LargestRecordNo, upperKey) < 0)
      continue;
    child->CompleteIndexInfo(lowerKey, TQvlIndexNo(indexNo), levels, false);
    child->CompleteIndexInfo(upperKey, TQvlIndexNo(indexNo), levels, true);
    lowerKey.DateiVerweis = 1;
    upperKey.DateiVerweis = LargestRecordNo;
    walker.SetRange(lower.data(), upper.data());
    for (int16_t r = walker.First(); r >= 0 && walker.RecordNo() > 0; r = walker.Next())
      if (seen.insert(walker.RecordNo()).second) out.push_back(walker.RecordNo());
  }
  return out;
}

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

int16_t TQvlCursor::ComputeLink(int16_t parentHdl, int32_t parentRecNo, const std::string& sortBy,
                                const std::string& staticLink, TQvlBookmarkList& result,
                                bool& linked) {
  linked = false;
  TQvlCursor* master = CursorOfHandle(parentHdl);
  if (!master) return QVL_ERR_INVALID_TABLE_HANDLE;
  TQvlRelation* relation = Relation();
  if (master->Session() != FSession) {
    FSession->Services()->SetLastError(
        16, TQvlArgs{relation->Name() + "<->" + master->Relation()->Name()});
    return QVL_ERR_NO_INDEX;
  }
  TQvlCatalog& catalog = *Catalog();
  TQvlAdlModel& model = catalog.AdlModel();
  const std::string text = EquateJoinOf(staticLink);
  std::string leftTable = relation->Name(), rightTable = master->Relation()->Name();
  std::string leftSpec, rightSpec;
  if (!text.empty()) {
    const int16_t r = catalog.SplitLink(text, leftTable, rightTable, leftSpec, rightSpec);
    if (r < 0) return r;
  }
  TLinkScope scope(catalog);
  TQvlRltnIdx right = master->RltnIdx();
  if (right == FRltnIdx) {
    // The master walks this relation too: its side is a second name of the relation.
    const std::string alias = catalog.CalcTemporaryTableName("Alias");
    const TQvlRltnIdx aliasIdx = catalog.OpenVirtualRelation(alias, FRltnIdx);
    if (aliasIdx < 0) return aliasIdx;
    scope.Alias = right = aliasIdx;
    rightTable = alias;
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
  const TQvlRltnIdx parent = model.GetParentRltnIdx(FRltnIdx);
  if (parent == 0) return 0;
  FPrimaryTableHdl = parent == right ? parentHdl : int16_t(0);
  linked = true;
  if (parentRecNo <= 0) return 0;
  // The chain from this relation up to the master's side.
  std::vector<TQvlRltnIdx> chain;
  for (TQvlRltnIdx x = FRltnIdx; x != right; x = model.GetParentRltnIdx(x)) {
    if (x < 1 || chain.size() >= size_t(QvlMaxRltnIdx)) return 0;
    chain.push_back(x);
  }
  // Read locks for the computation only; a refused one leaves the list empty.
  std::vector<std::unique_ptr<TQvlRelationLock>> locks;
  std::vector<TQvlRltnIdx> locked = chain;
  locked.push_back(right);
  for (const TQvlRltnIdx x : locked) {
    locks.push_back(std::make_unique<TQvlRelationLock>(catalog.GetRelation(x)));
    if (locks.back()->Code() < 0) return 0;
  }
  std::vector<int32_t> records{parentRecNo};
  for (size_t i = chain.size(); i-- > 0 && !records.empty();)
    records =
        LinkedRecords(catalog, chain[i], i + 1 < chain.size() ? chain[i + 1] : right, records);
  for (const int32_t n : records)
    result.Append(n);
  if (!sortBy.empty()) relation->SortBookmarks(sortBy, result);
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
