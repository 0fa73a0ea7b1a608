/*
 * Resolves column names over a list of relations and gives access to the current record of each.
 * AddRelation registers a relation with its record buffer under an index, FindColumn turns a name
 * into an access object and field number, and values are then read or written through that object.
 * Relations and buffers are borrowed: the scope owns just its entries, so both must outlive their
 * use here.
 */
#include "QvlRelationScope.h"

#include "QvlRelation.h"
#include "hvStrUtils.h"

class TQvlRelationScope::TEntry : public TQvlRecordAccess {
public:
  TEntry(TQvlRelation* relation, TQvlRltnIdx rltnIdx, uint8_t* recBuffer)
      : FRelation(relation), FRltnIdx(rltnIdx), FRecBuffer(recBuffer) {}

  TQvlRltnIdx GetRltnIdx() override { return FRltnIdx; }
  TQvlRelation* GetRelation() override { return FRelation; }
  const TQvlDataType* GetColumnType(int16_t fieldNo) override {
    return FRelation->GetColumnDef(fieldNo)->DataType;
  }
  void GetColumnValue(int16_t fieldNo, TQvlDataValue& value,
                      const TQvlDataType* dataType) override {
    // With no current record a column reads as null, in the requested type or else the column's
    // own.
    if (!FRecBuffer) {
      const TQvlDataType* type = dataType ? dataType : GetColumnType(fieldNo);
      type->SetNull(value);
      return;
    }
    // A value that cannot be read (a damaged memo or blob) is the relation's recorded
    // error, never an empty value.
    if (FRelation->GetValue(FRecBuffer, fieldNo, value, dataType) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }
  // On success the value points into the record buffer, so it must not be used after that buffer
  // is gone. False means the column has to be read through GetColumnValue.
  bool GetColumnReference(int16_t fieldNo, TQvlDataValue& value,
                          const TQvlDataType* dataType) override {
    if (!FRecBuffer) return false;
    const int32_t position = ColumnPosition(fieldNo, dataType);
    if (position < 0) return false;
    dataType->SetReference(value, FRecBuffer + position);
    return true;
  }
  int32_t ColumnPosition(int16_t fieldNo, const TQvlDataType* dataType) override {
    return InPlacePosition(FRelation, fieldNo, dataType);
  }
  const uint8_t* CurrentRecordBytes(const TQvlRelation*& relation) override {
    relation = FRelation;
    return FRecBuffer;
  }
  int16_t PutColumnValue(int16_t fieldNo, const TQvlDataValue& value,
                         const TQvlDataType* dataType) override {
    if (!FRecBuffer) throw EQvlEngine(52, {"no record to write into"});
    return FRelation->PutValue(FRecBuffer, fieldNo, value, dataType);
  }
  // Hands back the old buffer so that a caller can restore it later.
  uint8_t* SwitchRecordBuffer(uint8_t* buffer) override {
    uint8_t* previous = FRecBuffer;
    FRecBuffer = buffer;
    return previous;
  }

  TQvlRelation* FRelation;
  TQvlRltnIdx FRltnIdx;
  uint8_t* FRecBuffer;
};

// Defined here because destroying the entries needs the full TEntry type.
TQvlRelationScope::TQvlRelationScope() = default;
TQvlRelationScope::~TQvlRelationScope() = default;

TQvlRecordAccess* TQvlRelationScope::AddRelation(TQvlRelation* relation, TQvlRltnIdx rltnIdx,
                                                 uint8_t* recBuffer) {
  if (!relation) throw EQvlEngine(52, {"no relation for the scope"});
  if (FEntries.empty()) FPrimaryRltnIdx = rltnIdx;
  // A known index is updated in place, so access pointers handed out earlier stay valid and now
  // see the new relation and buffer.
  if (TEntry* entry = Find(rltnIdx)) {
    entry->FRelation = relation;
    entry->FRecBuffer = recBuffer;
    return entry;
  }
  FEntries.push_back(std::make_unique<TEntry>(relation, rltnIdx, recBuffer));
  return FEntries.back().get();
}

void TQvlRelationScope::Clear() {
  FEntries.clear();
  FPrimaryRltnIdx = 0;
}

void TQvlRelationScope::SetRecordBuffer(TQvlRltnIdx rltnIdx, uint8_t* recBuffer) {
  if (TEntry* entry = Find(rltnIdx)) entry->FRecBuffer = recBuffer;
}

TQvlRelationScope::TEntry* TQvlRelationScope::Find(TQvlRltnIdx rltnIdx) const {
  for (const auto& entry : FEntries)
    if (entry->FRltnIdx == rltnIdx) return entry.get();
  return nullptr;
}

// rltnPos is the position in the list, not the relation index: with relations added under 5 and 9,
// a column found in the second gives rltnPos 1. Field numbers start at 1.
bool TQvlRelationScope::FindColumn(const std::string& name, TQvlRecordAccess*& access,
                                   int16_t& rltnPos, int16_t& fieldNo) {
  access = nullptr;
  rltnPos = 0;
  fieldNo = 0;
  const size_t dot = name.find('.');
  auto tryEntry = [&](size_t pos, const std::string& column) {
    TEntry& entry = *FEntries[pos];
    const int16_t found = entry.FRelation->FindColumn(column, false);
    if (found < 1) return false;
    access = &entry;
    rltnPos = int16_t(pos);
    fieldNo = found;
    return true;
  };
  if (dot != std::string::npos) {
    const std::string table = name.substr(0, dot);
    for (size_t i = 0; i < FEntries.size(); ++i) {
      TQvlRelation& relation = *FEntries[i]->FRelation;
      // The first relation with a matching table name decides, even if it lacks the column.
      if (relation.IsSameTableName(table)) return tryEntry(i, name.substr(dot + 1));
    }
    return false;
  }
  // An unqualified name held by several relations goes to the primary one, then to the earliest
  // added.
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i]->FRltnIdx == FPrimaryRltnIdx && tryEntry(i, name)) return true;
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i]->FRltnIdx != FPrimaryRltnIdx && tryEntry(i, name)) return true;
  return false;
}

TQvlRecordAccess* TQvlRelationScope::GetRecordAccess(TQvlRltnIdx rltnIdx) {
  return Find(rltnIdx);
}

// The index is not checked; if no entry has it, FindColumn searches them all in list order.
TQvlRltnIdx TQvlRelationScope::SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) {
  const TQvlRltnIdx previous = FPrimaryRltnIdx;
  FPrimaryRltnIdx = rltnIdx;
  return previous;
}

// Taken from the first relation that has services.
char TQvlRelationScope::GetDecimalChar() {
  for (const auto& entry : FEntries)
    if (TQvlServices* services = entry->FRelation->Services()) return services->DecimalChar;
  return '.';
}
