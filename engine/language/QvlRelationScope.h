// A column scope over relations and record buffers, for conditions and calculations that
// are evaluated without record accessors: the base table hands its CHECK constraints,
// calculated columns and expression indexes a record buffer, and the index choice reads
// the relation's indexes. Each relation of the scope has one current record buffer
// (none before the first record: its columns read as null).
#pragma once

#include "QvlColumnAccess.h"

#include <functional>
#include <memory>
#include <vector>

class TQvlRelation;

// Finds the relation of a relation index (the catalog's slot), or none.
using TQvlRelationFinder = std::function<TQvlRelation*(TQvlRltnIdx rltnIdx)>;

class TQvlRelationScope : public TQvlColumnScope {
public:
  TQvlRelationScope();
  TQvlRelationScope(const TQvlRelationScope&) = delete;
  TQvlRelationScope& operator=(const TQvlRelationScope&) = delete;
  ~TQvlRelationScope() override;

  // Adds a relation under its index (a relation already held under it is replaced); the
  // first one added becomes the primary relation. Its record access.
  TQvlRecordAccess* AddRelation(TQvlRelation* relation, TQvlRltnIdx rltnIdx,
                                uint8_t* recBuffer = nullptr);
  void Clear();
  int32_t Count() const { return int32_t(FEntries.size()); }
  TQvlRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  // The current record buffer of a relation of the scope (it is not owned).
  void SetRecordBuffer(TQvlRltnIdx rltnIdx, uint8_t* recBuffer);

  TQvlCatalog* GetCatalog() override { return nullptr; }
  // Plain names: the primary relation first, then the others in the order they were
  // added. Qualified names: the relation whose table name is the qualifier.
  bool FindColumn(const std::string& name, TQvlRecordAccess*& access, int16_t& rltnPos,
                  int16_t& fieldNo) override;
  TQvlRecordAccess* GetRecordAccess(TQvlRltnIdx rltnIdx) override;
  TQvlRltnIdx SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) override;
  // The relations' session's decimal separator.
  char GetDecimalChar() override;

private:
  class TEntry;
  TEntry* Find(TQvlRltnIdx rltnIdx) const;

  std::vector<std::unique_ptr<TEntry>> FEntries;
  TQvlRltnIdx FPrimaryRltnIdx = 0;
};
