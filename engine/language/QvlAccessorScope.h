// The column scope of an accessor set: expression trees read and write the current
// records of the set's accessors through it. A context over an accessor set (SQL
// commands, the cursor's filters, record loops) sets one of these as its column scope.
// Each accessor of the set is reached through one record access made on first use and
// kept for the scope's life; an accessor that the set replaces under the same relation
// index is picked up at the next look-up.
#pragma once

#include "QvlColumnAccess.h"
#include "hvBlockPool.h"

#include <array>
#include <memory>

class TQvlAccessor;
class TQvlAccessorSet;

class TQvlAccessorScope : public TQvlColumnScope, public TPooledObject {
public:
  TQvlAccessorScope(TQvlCatalog* catalog, TQvlAccessorSet* accessors);
  ~TQvlAccessorScope() override;
  TQvlAccessorScope(const TQvlAccessorScope&) = delete;
  TQvlAccessorScope& operator=(const TQvlAccessorScope&) = delete;

  TQvlAccessorSet* Accessors() const { return FAccessors; }

  TQvlCatalog* GetCatalog() override { return FCatalog; }
  // Plain names: the primary relation first, then the set's relations in index order
  // (the catalog's FindField); qualified names: the relation of that table name.
  bool FindColumn(const std::string& name, TQvlRecordAccess*& access, int16_t& rltnPos,
                  int16_t& fieldNo) override;
  TQvlRecordAccess* GetRecordAccess(TQvlRltnIdx rltnIdx) override;
  TQvlRltnIdx SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) override;
  char GetDecimalChar() override;

private:
  class TAccess;
  TAccess* AccessOf(TQvlAccessor* accessor);

  TQvlCatalog* FCatalog;
  TQvlAccessorSet* FAccessors;
  // Owned; the entries above FTopSlot are empty, so the scope's end walks only those used.
  std::array<TAccess*, 256> FAccesses{};
  size_t FTopSlot = 0;
};
