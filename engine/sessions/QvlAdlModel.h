// The link model of a catalog: given a primary relation and the other active relations, it
// decides for every other relation its parent and the kind of link by which its rows follow
// the parent's current row. Links come from static links (equate joins), Link columns (a
// record id of another table) and Relation columns (an n:m relation in a link table).
//
// The tree: a relation's rows are those of its own link index (GetOwnLinkIndexNo /
// GetOwnLinkIndexVector) whose key equals the parent row's link key
// (GetParentLinkIndexVector). Session thread only.
#pragma once

#include "QvlNamedDefs.h"
#include "QvlRltnIdx.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlSortDef;

enum TQvlAdlLinkType : uint8_t { ltNone, ltJoin, ltLink, ltBackLink };

struct TStaticLink {
  bool Untested = true;
  TQvlRltnIdx LeftRltnIdx = 0;
  TQvlRltnIdx RightRltnIdx = 0;
  std::unique_ptr<TQvlSortDef> LeftIndexDef;
  std::unique_ptr<TQvlSortDef> RightIndexDef;
};
using PStaticLink = TStaticLink*;

class TQvlAdlModel {
public:
  static constexpr int MaxStaticLinks = 254;

  explicit TQvlAdlModel(TQvlCatalog* catalog);
  ~TQvlAdlModel();
  TQvlAdlModel(const TQvlAdlModel&) = delete;
  TQvlAdlModel& operator=(const TQvlAdlModel&) = delete;

  TQvlRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  int16_t SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx);
  int16_t SetOuterRelations(const TQvlRltnIdxSet& outerRelations);
  const TQvlRltnIdxSet& ShowFiles() const { return FShowFiles; }
  const TQvlRltnIdxSet& ActiveRelations() const { return FActiveRelations; }

  // 0 or a negative code: -99 with 254 links held, -146 for key parts that differ in
  // number or type, ParseLink's codes. With test the link is checked and not kept.
  int16_t SetStaticLink(const std::string& staticLink, bool test);
  // The same, the link counted as removable (dropped back to a mark by ReleaseLinks).
  int16_t AppendStaticLink(const std::string& staticLink);
  uint16_t MarkStaticLinks() const { return FAppender; }
  void ReleaseLinks(uint16_t mark);
  void RemoveTemporaryStaticLinks();
  void DeleteStaticLinks(TQvlRltnIdx rltnIdx);
  void ClearStaticLinks();
  // Drops the links whose relations are no longer open.
  void DropInvalidStaticLinks();
  uint16_t LastLink() const { return FLastLink; }
  // 1-based; null outside 1..LastLink.
  PStaticLink GetStaticLink(int index) const;
  std::string GetStaticLinkStr(int index) const;

  int16_t Recalc();

  // Grows with every change of what the tree is computed from, other than the primary
  // relation and the temporary static links: the kept static links, the outer relations
  // and (through RelationsChanged, called by the catalog) the open relations. A result
  // worked out from the tree stays good while the stamp stays and no temporary link is
  // held (MarkStaticLinks() is 0).
  uint32_t Stamp() const { return FStamp; }
  void RelationsChanged() { ++FStamp; }

  TQvlRltnIdx GetParentRltnIdx(TQvlRltnIdx rltnIdx) const;
  TQvlAdlLinkType GetLinkType(TQvlRltnIdx rltnIdx) const;
  int16_t GetLinkData(TQvlRltnIdx rltnIdx) const;
  // The index of the relation's own link index; -1 for ltNone (or none to be had).
  int16_t GetOwnLinkIndexNo(TQvlRltnIdx rltnIdx) const;
  std::unique_ptr<TQvlSortDef> GetOwnLinkIndexVector(TQvlRltnIdx rltnIdx) const;
  std::unique_ptr<TQvlSortDef> GetParentLinkIndexVector(TQvlRltnIdx rltnIdx) const;
  // 0 when parent is not the relation's parent, -95 when the own link index cannot be
  // opened, else 1 with the index description in readable form.
  int16_t GetChildIndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent, std::string& spec) const;
  int16_t GetParentIndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent, std::string& spec) const;
  // " child[spec]= parent[spec]" and 0 on success; 0 and an empty text when parent is not
  // the relation's parent; -95 as above.
  int16_t GetEquateJoinStr(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent, std::string& str) const;

private:
  struct TEntry {
    TQvlRltnIdx ParentRltnIdx = 0;
    TQvlAdlLinkType LinkType = ltNone;
    int16_t LinkData = 0;
  };
  void Link(TQvlRltnIdx child, TQvlRltnIdx parent, TQvlAdlLinkType type, int16_t data);
  bool TrySide(int number, bool leftIsChild);
  void StaticLinkPass();
  void RelationColumnPass(TQvlRltnIdx rltnIdx);
  void BackLinkPass(TQvlRltnIdx rltnIdx);
  void Descend(const std::vector<TQvlRltnIdx>& linked);
  void ForwardPass(bool anyActive);
  bool IsVirtual(TQvlRltnIdx rltnIdx) const;
  void FreeLink(int index);
  int16_t IndexDesc(TQvlRltnIdx rltnIdx, TQvlRltnIdx parent, bool child, std::string& spec) const;
  int16_t AddStaticLink(const std::string& staticLink, bool test, bool temporary);

  TQvlCatalog* FCatalog;
  TQvlRltnIdx FPrimaryRltnIdx = 0;
  TQvlRltnIdxSet FShowFiles{};
  std::vector<std::unique_ptr<TStaticLink>> FStaticLinks; // link i at i - 1
  uint16_t FLastLink = 0;
  uint16_t FAppender = 0;
  uint16_t FMarker = 0;
  uint32_t FStamp = 0;
  std::vector<TEntry> FModel; // entry i - 1 for relation index i
  TQvlRltnIdxSet FActiveRelations{};
  // Relations still to be linked, and the virtual relations kept apart at first.
  TQvlRltnIdxSet FToLink{};
  TQvlRltnIdxSet FVirtual{};
};
