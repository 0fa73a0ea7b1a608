// The link model's tree over the catalog's relations (see the header).
#include "QvlAdlModel.h"

#include "QvlAliasRelation.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlRelation.h"
#include "QvlServices.h"

#include <algorithm>

namespace {
// The option of a Link column that has no index of its own (the bit RecordId columns use
// for their unique id information).
constexpr uint32_t LinkWithoutIndex = 64;
} // namespace

TQvlAdlModel::TQvlAdlModel(TQvlCatalog* catalog) : FCatalog(catalog) {}

TQvlAdlModel::~TQvlAdlModel() = default;

int16_t TQvlAdlModel::SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) {
  FPrimaryRltnIdx = rltnIdx;
  return Recalc();
}

// The set given here is only a start: Recalc adds the parents of its members.
int16_t TQvlAdlModel::SetOuterRelations(const TQvlRltnIdxSet& outerRelations) {
  FShowFiles = outerRelations;
  ++FStamp;
  return Recalc();
}

// An index without a relation counts as not virtual, since dynamic_cast of a null pointer gives
// null.
bool TQvlAdlModel::IsVirtual(TQvlRltnIdx rltnIdx) const {
  return dynamic_cast<TQvlVirtualRelation*>(FCatalog->GetRelation(rltnIdx)) != nullptr;
}

// ---- static links ------------------------------------------------------------------------------

int16_t TQvlAdlModel::SetStaticLink(const std::string& staticLink, bool test) {
  return AddStaticLink(staticLink, test, false);
}

// Checks the limit, the syntax and the column types before it stores anything, so a test call
// reports the same errors as a real one and changes nothing. A temporary link leaves FStamp as it
// is, but the tree is rebuilt either way.
int16_t TQvlAdlModel::AddStaticLink(const std::string& staticLink, bool test, bool temporary) {
  if (FLastLink >= MaxStaticLinks) return FCatalog->Services()->SetLastError(99, TQvlArgs{});
  auto link = std::make_unique<TStaticLink>();
  int16_t r = FCatalog->ParseLink(staticLink, link->LeftRltnIdx, link->RightRltnIdx,
                                  link->LeftIndexDef, link->RightIndexDef);
  if (r < 0) return r;
  const TQvlSortDef& left = *link->LeftIndexDef;
  const TQvlSortDef& right = *link->RightIndexDef;
  bool compatible = left.LevelCount == right.LevelCount;
  for (int16_t i = 1; compatible && i <= left.LevelCount; ++i) {
    const int16_t a = left.Items[size_t(i)].ColumnType, b = right.Items[size_t(i)].ColumnType;
    // Asked in both directions because either side of the link may become the child in TrySide.
    compatible =
        TQvlRelation::ColumnTypesCompatible(a, b) && TQvlRelation::ColumnTypesCompatible(b, a);
  }
  if (!compatible) return FCatalog->Services()->SetLastError(146, TQvlArgs{staticLink});
  if (test) return 0;
  FStaticLinks.push_back(std::move(link));
  FLastLink = uint16_t(FStaticLinks.size());
  if (!temporary) ++FStamp;
  return Recalc();
}

// FAppender counts the temporary links. They are freed from the end of the list, so they must stay
// behind the permanent ones.
int16_t TQvlAdlModel::AppendStaticLink(const std::string& staticLink) {
  const uint16_t before = FLastLink;
  const int16_t r = AddStaticLink(staticLink, false, true);
  if (r >= 0 && FLastLink > before) ++FAppender;
  return r;
}

void TQvlAdlModel::FreeLink(int index) {
  FStaticLinks.erase(FStaticLinks.begin() + (index - 1));
  FLastLink = uint16_t(FStaticLinks.size());
}

void TQvlAdlModel::RemoveTemporaryStaticLinks() {
  while (FMarker < FAppender && FLastLink > 0) {
    FreeLink(FLastLink);
    --FAppender;
  }
}

// The mark is the number of temporary links to keep: with FAppender 3 and mark 1, the last two
// links go and FAppender ends at 1. The tree is not rebuilt here.
void TQvlAdlModel::ReleaseLinks(uint16_t mark) {
  FMarker = mark;
  RemoveTemporaryStaticLinks();
  FMarker = 0;
}

void TQvlAdlModel::ClearStaticLinks() {
  RemoveTemporaryStaticLinks();
  ++FStamp;
  FStaticLinks.clear();
  FLastLink = 0;
  FAppender = 0;
}

void TQvlAdlModel::DeleteStaticLinks(TQvlRltnIdx rltnIdx) {
  ++FStamp;
  // Runs from the last link down, because FreeLink shifts the later links one place forward and so
  // only numbers already visited change.
  for (int i = FLastLink; i >= 1; --i) {
    const TStaticLink& link = *FStaticLinks[size_t(i - 1)];
    if (link.LeftRltnIdx == rltnIdx || link.RightRltnIdx == rltnIdx) FreeLink(i);
  }
  FAppender = std::min(FAppender, FLastLink);
  if (FPrimaryRltnIdx < 1) {
    // Without a primary relation the tree links nothing (no parent is active): the tree
    // Recalc would make is the empty one it has, now sized to the open relations.
    FModel.assign(size_t(std::max<TQvlRltnIdx>(FCatalog->GetMaxRltnIdx(), 0)), TEntry{});
    ExcludeRltnIdx(FToLink, rltnIdx);
    ExcludeRltnIdx(FVirtual, rltnIdx);
    FActiveRelations = {};
    IncludeRltnIdx(FActiveRelations, FPrimaryRltnIdx);
    return;
  }
  Recalc();
}

void TQvlAdlModel::DropInvalidStaticLinks() {
  for (int i = FLastLink; i >= 1; --i) {
    const TStaticLink& link = *FStaticLinks[size_t(i - 1)];
    if (FCatalog->IsValidRltnIdx(link.LeftRltnIdx) && FCatalog->IsValidRltnIdx(link.RightRltnIdx))
      continue;
    FreeLink(i);
    ++FStamp;
    if (FAppender > 0) --FAppender;
  }
}

// Link numbers run from 1, as stored in the tree's ltJoin entries. Any other number gives nil,
// which the index getters test for.
PStaticLink TQvlAdlModel::GetStaticLink(int index) const {
  if (index < 1 || index > FLastLink) return nullptr;
  return FStaticLinks[size_t(index - 1)].get();
}

std::string TQvlAdlModel::GetStaticLinkStr(int index) const {
  const TStaticLink* link = GetStaticLink(index);
  TQvlRelation* left = link ? FCatalog->GetRelation(link->LeftRltnIdx) : nullptr;
  TQvlRelation* right = link ? FCatalog->GetRelation(link->RightRltnIdx) : nullptr;
  if (!left || !right) return {};
  return "$" + left->GetName() + "[" +
         left->CalcIndexSpecification(*link->LeftIndexDef, true, false, 0, false) + "]=$" +
         right->GetName() + "[" +
         right->CalcIndexSpecification(*link->RightIndexDef, true, false, 0, false) + "]";
}

// ---- the tree
// ------------------------------------------------------------------------------------

void TQvlAdlModel::Link(TQvlRltnIdx child, TQvlRltnIdx parent, TQvlAdlLinkType type, int16_t data) {
  ExcludeRltnIdx(FToLink, child);
  IncludeRltnIdx(FActiveRelations, child);
  if (child >= 1 && size_t(child) <= FModel.size())
    FModel[size_t(child - 1)] = TEntry{parent, type, data};
}

// One try of a static link: true when it settles the link.
bool TQvlAdlModel::TrySide(int number, bool leftIsChild) {
  TStaticLink& link = *FStaticLinks[size_t(number - 1)];
  const TQvlRltnIdx child = leftIsChild ? link.LeftRltnIdx : link.RightRltnIdx;
  const TQvlRltnIdx parent = leftIsChild ? link.RightRltnIdx : link.LeftRltnIdx;
  if (RltnIdxSetIsEmpty(FToLink)) return true;
  // A side fits only when its child still waits and its parent is already in the tree. With 3
  // active and 5 waiting, a link numbered 2 from 5 to 3 puts 5 below 3 with data 2.
  if (!RltnIdxInSet(FToLink, child) || !RltnIdxInSet(FActiveRelations, parent)) return false;
  TQvlRelation* relation = FCatalog->GetRelation(child);
  const TQvlSortDef& own = leftIsChild ? *link.LeftIndexDef : *link.RightIndexDef;
  const TQvlSortNo index =
      relation ? relation->FindIndex(own, TQvlIndexFindOptions(tifoCreate | tifoNoReverse)) : -1;
  // Without a usable index nothing is linked, yet the link counts as settled and is not tried
  // again until the next Recalc.
  if (index >= 0) Link(child, parent, ltJoin, int16_t(number));
  return true;
}

// Repeats its walk because a link can only hang a relation below an active one. With primary 1,
// link 1 joining 1 and 2, and link 2 joining 2 and 3, the first walk meets link 2 too early and
// places just 2; the second places 3. Each useful walk places at least one relation, so the number
// of valid relations is limit enough.
void TQvlAdlModel::StaticLinkPass() {
  int occupied = 0;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (FCatalog->IsValidRltnIdx(i)) ++occupied;
  for (int walk = 0; walk < occupied && !RltnIdxSetIsEmpty(FToLink); ++walk) {
    bool linked = false;
    for (int n = FLastLink; n >= 1 && !RltnIdxSetIsEmpty(FToLink); --n) {
      TStaticLink& link = *FStaticLinks[size_t(n - 1)];
      if (!link.Untested || RltnIdxInSet(FVirtual, link.LeftRltnIdx) ||
          RltnIdxInSet(FVirtual, link.RightRltnIdx))
        continue;
      // TrySide also returns true when it linked nothing, so only a change in the active set shows
      // that another walk may help.
      const TQvlRltnIdxSet active = FActiveRelations;
      if (TrySide(n, true) || TrySide(n, false)) {
        link.Untested = false;
        if (!(active == FActiveRelations)) linked = true;
      }
    }
    if (!linked) break;
  }
}

// Depth first below the relations a pass linked, the last first.
void TQvlAdlModel::Descend(const std::vector<TQvlRltnIdx>& linked) {
  for (auto it = linked.rbegin(); it != linked.rend() && !RltnIdxSetIsEmpty(FToLink); ++it) {
    RelationColumnPass(*it);
    BackLinkPass(*it);
  }
}

// A qctRelation column brings in two relations at once, the link table below this relation and the
// related one below the link table. For relation 4 with link table 9 and related relation 6, the
// parent of 9 is 4 and the parent of 6 is 9. Both must still be waiting, or the column is skipped.
void TQvlAdlModel::RelationColumnPass(TQvlRltnIdx rltnIdx) {
  TQvlRelation* relation = FCatalog->GetRelation(rltnIdx);
  if (!relation) return;
  std::vector<TQvlRltnIdx> remembered;
  for (int16_t c = 1; c <= relation->ColumnCount() && !RltnIdxSetIsEmpty(FToLink); ++c) {
    if (relation->GetDataType(c) != qctRelation) continue;
    auto* def = dynamic_cast<TQvlAdlColumnDef*>(relation->GetColumnDef(c));
    if (!def) continue;
    const TQvlRltnIdx linkTable = def->LinkedRltnIdx, related = def->RelatedRltnIdx;
    if (linkTable < 1 || related < 1 || !RltnIdxInSet(FToLink, linkTable) ||
        !RltnIdxInSet(FToLink, related))
      continue;
    // Data 2 and 1 are both columns of the link table, which is the parent in the first call and
    // the child in the second.
    Link(related, linkTable, ltBackLink, 2);
    Link(linkTable, rltnIdx, ltLink, 1);
    remembered.push_back(related);
  }
  Descend(remembered);
}

// Places the relations that this one's Link columns point to. If columns 3 and 5 both point to
// relation 8, column 3 wins, since 8 no longer waits when 5 is reached.
void TQvlAdlModel::BackLinkPass(TQvlRltnIdx rltnIdx) {
  TQvlRelation* relation = FCatalog->GetRelation(rltnIdx);
  if (!relation) return;
  std::vector<TQvlRltnIdx> remembered;
  for (int16_t c = 1; c <= relation->ColumnCount() && !RltnIdxSetIsEmpty(FToLink); ++c) {
    if (relation->GetDataType(c) != qctLink) continue;
    auto* def = dynamic_cast<TQvlAdlColumnDef*>(relation->GetColumnDef(c));
    if (!def || def->LinkedRltnIdx < 1 || !RltnIdxInSet(FToLink, def->LinkedRltnIdx)) continue;
    Link(def->LinkedRltnIdx, rltnIdx, ltBackLink, c);
    remembered.push_back(def->LinkedRltnIdx);
  }
  Descend(remembered);
}

// Works the other way round from BackLinkPass: a waiting relation is placed below the one its own
// Link column points to. With anyActive false only the primary will do as parent, otherwise any
// active relation. Rounds repeat until one links nothing, since each placement can offer a new
// parent.
void TQvlAdlModel::ForwardPass(bool anyActive) {
  bool linked = true;
  while (linked && !RltnIdxSetIsEmpty(FToLink)) {
    linked = false;
    for (TQvlRltnIdx x = 1; x <= QvlMaxRltnIdx && !RltnIdxSetIsEmpty(FToLink); ++x) {
      if (!RltnIdxInSet(FToLink, x) || IsVirtual(x)) continue;
      TQvlRelation* relation = FCatalog->GetRelation(x);
      if (!relation || !relation->HasLinkField) continue;
      for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
        // The child is reached through the index of its Link column, so a column without one
        // cannot carry the link.
        if (relation->GetDataType(c) != qctLink || relation->IsOptionSet(c, LinkWithoutIndex))
          continue;
        auto* def = dynamic_cast<TQvlAdlColumnDef*>(relation->GetColumnDef(c));
        if (!def || def->LinkedRltnIdx < 1) continue;
        const bool toPrimary = def->LinkedRltnIdx == FPrimaryRltnIdx;
        if (!toPrimary && !(anyActive && RltnIdxInSet(FActiveRelations, def->LinkedRltnIdx)))
          continue;
        if (!RltnIdxInSet(FToLink, x) || def->LinkIndexNo < 0) continue;
        Link(x, def->LinkedRltnIdx, ltLink, c);
        linked = true;
        RelationColumnPass(x);
        BackLinkPass(x);
        // The relation has its parent now, so its other columns must not be tried.
        break;
      }
    }
  }
}

// Rebuilds the tree from nothing, and the order of passes decides which parent wins, since a
// placed relation is not moved. Static links come first, then the columns of the primary and what
// hangs below it, then links towards the primary, and last links towards any active relation.
// Without a primary that is open and not virtual, only the first static pass runs.
int16_t TQvlAdlModel::Recalc() {
  FToLink = {};
  FVirtual = {};
  FActiveRelations = {};
  FModel.assign(size_t(std::max<TQvlRltnIdx>(FCatalog->GetMaxRltnIdx(), 0)), TEntry{});
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    if (i == FPrimaryRltnIdx || !FCatalog->IsActiveRltnIdx(i)) continue;
    IncludeRltnIdx(IsVirtual(i) ? FVirtual : FToLink, i);
  }
  IncludeRltnIdx(FActiveRelations, FPrimaryRltnIdx);
  for (auto& link : FStaticLinks)
    link->Untested = true;
  StaticLinkPass();
  TQvlRelation* primary = FCatalog->GetRelation(FPrimaryRltnIdx);
  if (FPrimaryRltnIdx >= 1 && primary && !IsVirtual(FPrimaryRltnIdx)) {
    if (primary->IsRelFile) {
      BackLinkPass(FPrimaryRltnIdx);
      RelationColumnPass(FPrimaryRltnIdx);
    } else {
      RelationColumnPass(FPrimaryRltnIdx);
      BackLinkPass(FPrimaryRltnIdx);
    }
    // Static links that touch a virtual relation were passed over so far, so the others had first
    // choice. From here the virtual ones wait with the rest.
    FToLink = UnionRltnIdxSets(FToLink, FVirtual);
    FVirtual = {};
    StaticLinkPass();
    ForwardPass(false);
    ForwardPass(true);
    StaticLinkPass();
  }
  // The outer relations are closed upwards: every parent of a member is a member.
  for (bool changed = true; changed;) {
    changed = false;
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      if (!RltnIdxInSet(FShowFiles, i)) continue;
      const TQvlRltnIdx parent = GetParentRltnIdx(i);
      if (parent >= 1 && !RltnIdxInSet(FShowFiles, parent)) {
        IncludeRltnIdx(FShowFiles, parent);
        changed = true;
      }
    }
  }
  return 0;
}

// Entries start at 0 while relation indexes start at 1. The result is 0 for the primary, for an
// unlinked relation and for an index outside the tree.
TQvlRltnIdx TQvlAdlModel::GetParentRltnIdx(TQvlRltnIdx rltnIdx) const {
  return rltnIdx >= 1 && size_t(rltnIdx) <= FModel.size()
             ? FModel[size_t(rltnIdx - 1)].ParentRltnIdx
             : TQvlRltnIdx(0);
}

TQvlAdlLinkType TQvlAdlModel::GetLinkType(TQvlRltnIdx rltnIdx) const {
  return rltnIdx >= 1 && size_t(rltnIdx) <= FModel.size() ? FModel[size_t(rltnIdx - 1)].LinkType
                                                          : ltNone;
}

int16_t TQvlAdlModel::GetLinkData(TQvlRltnIdx rltnIdx) const {
  return rltnIdx >= 1 && size_t(rltnIdx) <= FModel.size() ? FModel[size_t(rltnIdx - 1)].LinkData
                                                          : int16_t(0);
}

// ---- link indexes
// ----------------------------------------------------------------------------------

int16_t TQvlAdlModel::GetOwnLinkIndexNo(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* relation = FCatalog->GetRelation(rltnIdx);
  if (!relation) return -1;
  switch (GetLinkType(rltnIdx)) {
  case ltJoin: {
    const TStaticLink* link = GetStaticLink(GetLinkData(rltnIdx));
    if (!link) return -1;
    const TQvlSortDef& own =
        link->LeftRltnIdx == rltnIdx ? *link->LeftIndexDef : *link->RightIndexDef;
    return int16_t(relation->FindIndex(own, TQvlIndexFindOptions(tifoCreate | tifoNoReverse)));
  }
  case ltLink: {
    auto* def = dynamic_cast<TQvlAdlColumnDef*>(relation->GetColumnDef(GetLinkData(rltnIdx)));
    return def ? int16_t(def->LinkIndexNo) : int16_t(-1);
  }
  case ltBackLink:
    return relation->InrIndexNo();
  default:
    return -1;
  }
}

// Returns a copy that the caller owns. It is not nil even without a link or index: the definition
// is then a fresh one with no levels added here.
std::unique_ptr<TQvlSortDef> TQvlAdlModel::GetOwnLinkIndexVector(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* relation = FCatalog->GetRelation(rltnIdx);
  const TQvlAdlLinkType type = relation ? GetLinkType(rltnIdx) : ltNone;
  if (type == ltJoin) {
    const TStaticLink* link = GetStaticLink(GetLinkData(rltnIdx));
    if (link)
      return std::make_unique<TQvlSortDef>(link->LeftRltnIdx == rltnIdx ? *link->LeftIndexDef
                                                                        : *link->RightIndexDef);
  } else if (type == ltLink || type == ltBackLink) {
    const int16_t index = GetOwnLinkIndexNo(rltnIdx);
    TQvlIndexFile* file = index >= 0 ? relation->GetIndexFile(index) : nullptr;
    if (file) return std::make_unique<TQvlSortDef>(file->IndexDef());
  }
  return std::make_unique<TQvlSortDef>("OwnLinkSortDef");
}

std::unique_ptr<TQvlSortDef> TQvlAdlModel::GetParentLinkIndexVector(TQvlRltnIdx rltnIdx) const {
  const TQvlRltnIdx parentIdx = GetParentRltnIdx(rltnIdx);
  TQvlRelation* parent = FCatalog->GetRelation(parentIdx);
  const TQvlAdlLinkType type = parent ? GetLinkType(rltnIdx) : ltNone;
  if (type == ltJoin) {
    const TStaticLink* link = GetStaticLink(GetLinkData(rltnIdx));
    // The sides are swapped against GetOwnLinkIndexVector, as the parent is the other end of the
    // link.
    if (link)
      return std::make_unique<TQvlSortDef>(link->LeftRltnIdx == rltnIdx ? *link->RightIndexDef
                                                                        : *link->LeftIndexDef);
  } else if (type == ltLink) {
    TQvlIndexFile* file =
        parent->InrIndexNo() >= 0 ? parent->GetIndexFile(parent->InrIndexNo()) : nullptr;
    if (file) return std::make_unique<TQvlSortDef>(file->IndexDef());
  } else if (type == ltBackLink) {
    const int16_t column = GetLinkData(rltnIdx);
    auto def = std::make_unique<TQvlSortDef>("ParentBackLinkSortDef");
    const TQvlColumnDef* c = parent->GetColumnDef(column);
    // A back link starts from a plain column of the parent, so the definition is built from that
    // column as a single level and not taken from an index.
    def->AddLevel(uint8_t(c->ColumnType()), column, int16_t(c->Size), false);
    return def;
  }
  return std::make_unique<TQvlSortDef>("ParentLinkSortDef");
}

// Returns 1 with spec filled, 0 with spec empty when parent is not the direct parent in the tree,
// and -95 when the child's index is missing or does not open. The child's index is checked even
// when the parent's side is asked for.
int16_t TQvlAdlModel::IndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent, bool child,
                                std::string& spec) const {
  spec.clear();
  if (parent < 1 || GetParentRltnIdx(rltnIdx) != parent) return 0;
  TQvlRelation* relation = FCatalog->GetRelation(rltnIdx);
  const int16_t own = GetOwnLinkIndexNo(rltnIdx);
  if (!relation || own < 0 || !relation->CheckIndexOpen(TQvlIndexNo(own), false)) return -95;
  if (child) {
    spec = relation->CalcIndexSpecification(*GetOwnLinkIndexVector(rltnIdx), true, false, 0, false);
  } else {
    TQvlRelation* p = FCatalog->GetRelation(parent);
    spec = p->CalcIndexSpecification(*GetParentLinkIndexVector(rltnIdx), true, false, 0, false);
  }
  return 1;
}

int16_t TQvlAdlModel::GetChildIndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent,
                                        std::string& spec) const {
  return IndexDesc(rltnIdx, parent, true, spec);
}

int16_t TQvlAdlModel::GetParentIndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent,
                                         std::string& spec) const {
  return IndexDesc(rltnIdx, parent, false, spec);
}

// Success returns 0, and so does a pair that is not linked, so callers tell them apart by str,
// which is empty in the second case. The text names the child first, then the parent.
int16_t TQvlAdlModel::GetEquateJoinStr(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent,
                                       std::string& str) const {
  str.clear();
  std::string childSpec, parentSpec;
  int16_t r = IndexDesc(rltnIdx, parent, true, childSpec);
  if (r <= 0) return r;
  r = IndexDesc(rltnIdx, parent, false, parentSpec);
  if (r <= 0) return r;
  str = " " + FCatalog->GetRelation(rltnIdx)->StdName() + "[" + childSpec +
        "]= " + FCatalog->GetRelation(parent)->StdName() + "[" + parentSpec + "]";
  return 0;
}
