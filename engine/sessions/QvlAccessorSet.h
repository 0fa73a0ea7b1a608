// At most one accessor per relation index of a catalog, the order in which they were
// added and a primary relation: the set of records an expression over several relations
// reads at once. The catalog's default set holds every slot's "Session_Default" accessor;
// conditions, QuorvelPL, SQL and the export loop build sets of their own. A set owns the
// accessors it holds. Session thread only.
#pragma once

#include "QvlRltnIdx.h"
#include "hvBlockPool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TQvlCatalog;
class TQvlAccessor;
class TQvlStack;

class TQvlAccessorSet : public TPooledObject {
public:
  TQvlAccessorSet(TQvlCatalog* catalog, bool isDefault);
  // A non-default set holding one accessor.
  static std::unique_ptr<TQvlAccessorSet>
  CreateWithAccessor(TQvlCatalog* catalog, std::unique_ptr<TQvlAccessor> accessor);
  ~TQvlAccessorSet();
  TQvlAccessorSet(const TQvlAccessorSet&) = delete;
  TQvlAccessorSet& operator=(const TQvlAccessorSet&) = delete;

  TQvlCatalog* Catalog() const { return FCatalog; }
  bool IsDefault() const { return FDefault; }
  int32_t Count() const { return FAccessorCount; }
  TQvlRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  const TQvlRltnIdxVector& Order() const { return FRltnIdxVector; }

  // Stored under its relation's index; whatever was stored there is freed. The first
  // accessor added becomes the primary.
  void AddAccessor(std::unique_ptr<TQvlAccessor> accessor);
  // Removes the index from the order and frees its accessor.
  void DeleteAccessor(TQvlRltnIdx rltnIdx);
  // Frees every accessor; count and primary 0 (the order's entries stay).
  void Clear();
  // Lets go of every accessor without freeing it (their owner frees them); the primary
  // stays.
  void ForgetAll();
  TQvlAccessor* GetAccessor(TQvlRltnIdx rltnIdx) const;
  // The accessor of order entry index (from 0), nil outside the counted entries.
  TQvlAccessor* GetAccessorAt(int32_t index) const;
  TQvlAccessor* GetPrimaryAccessor() const;
  int16_t GetPrimaryRltnHdl() const;
  TQvlRltnIdxSet GetRltnIdxSet() const;
  // The position of the first of the 254 order entries equal to rltnIdx; the count when
  // none is.
  int32_t RltnPosFromRltnIdx(TQvlRltnIdx rltnIdx) const;
  void SetOrder(const TQvlRltnIdxVector& rltnIdxVector) { FRltnIdxVector = rltnIdxVector; }
  void SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) { FPrimaryRltnIdx = rltnIdx; }
  // Every accessor takes over the state of the catalog's default accessor of its relation.
  void Initialize();
  // A new accessor (named accessorTag, on its first record) for every relation with a
  // default accessor in the catalog; then primaryRltnIdx is the primary.
  void Populate(TQvlRltnIdx primaryRltnIdx, const std::string& accessorTag);
  // The column in the set's relations; with deepSearch also a column of any open relation
  // that a relation of the set copies (a virtual relation's column of its base).
  bool FindField(const std::string& fieldName, bool deepSearch, bool caseSensitive,
                 TQvlRltnIdx& rltnIdx, int16_t& fieldNo) const;
  // Save and restore the position of every accessor, the order and the primary.
  void PushEasyState(TQvlStack& stack);
  void PopEasyState(TQvlStack& stack);

private:
  TQvlCatalog* FCatalog;
  bool FDefault;
  // Entry i is the accessor of relation index i (1..254), owned; entries above FTopSlot
  // are empty, so that emptying a set walks only the slots it used.
  std::array<TQvlAccessor*, 256> FAccessors{};
  TQvlRltnIdx FTopSlot = 0;
  TQvlRltnIdxVector FRltnIdxVector;
  int32_t FAccessorCount = 0;
  TQvlRltnIdx FPrimaryRltnIdx = 0;
};
