#include "QvlAccessorScope.h"

#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlCatalog.h"
#include "QvlServices.h"
#include "hvStrUtils.h"

#include <algorithm>

// One accessor seen as a record access. A switched record buffer (the record-buffer
// forms of conditions) is read in place of the accessor's current record.
class TQvlAccessorScope::TAccess : public TQvlRecordAccess {
public:
  explicit TAccess(TQvlAccessor* accessor) : FAccessor(accessor) {}

  TQvlRltnIdx GetRltnIdx() override { return FAccessor->RltnIdx(); }
  TQvlRelation* GetRelation() override { return FAccessor->Relation(); }
  const TQvlDataType* GetColumnType(int16_t fieldNo) override {
    const TQvlColumnDef* c = FAccessor->Relation()->GetColumnDef(fieldNo);
    if (!c) throw EQvlEngine(83, {IntText(fieldNo)});
    // Before its first record an accessor reads every column as null (the missing side of
    // an outer join), so the trees read even a NOT NULL column as nullable.
    return c->DataType->GetNullableType(true);
  }
  void GetColumnValue(int16_t fieldNo, TQvlDataValue& value,
                      const TQvlDataType* dataType) override {
    if (FSwitched) {
      if (FAccessor->Relation()->GetValue(FSwitched, fieldNo, value, dataType) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      return;
    }
    // Before the first record (the missing side of an outer join) every column is null.
    if (FAccessor->RecordNo() < 0) {
      dataType->SetNull(value);
      return;
    }
    const int16_t r = FAccessor->GetValue(fieldNo, value, dataType);
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }
  bool GetColumnReference(int16_t fieldNo, TQvlDataValue& value,
                          const TQvlDataType* dataType) override {
    const int32_t position = ColumnPosition(fieldNo, dataType);
    if (position < 0) return false;
    const TQvlRelation* relation = nullptr;
    const uint8_t* record = CurrentRecordBytes(relation);
    if (!record) return false;
    dataType->SetReference(value, const_cast<uint8_t*>(record) + position);
    return true;
  }
  int32_t ColumnPosition(int16_t fieldNo, const TQvlDataType* dataType) override {
    return InPlacePosition(FAccessor->Relation(), fieldNo, dataType);
  }
  // A switched buffer is a record of the accessor's relation, read in place like the
  // accessor's own current record.
  const uint8_t* CurrentRecordBytes(const TQvlRelation*& relation) override {
    relation = FAccessor->Relation();
    if (FSwitched) return FSwitched;
    if (FAccessor->RecordNo() < 0) return nullptr;
    return FAccessor->RecordPtr();
  }
  int16_t PutColumnValue(int16_t fieldNo, const TQvlDataValue& value,
                         const TQvlDataType* dataType) override {
    return FAccessor->PutFieldValue(fieldNo, value, dataType);
  }
  uint8_t* SwitchRecordBuffer(uint8_t* buffer) override {
    uint8_t* previous = FSwitched;
    FSwitched = buffer;
    return previous;
  }

  TQvlAccessor* FAccessor;
  uint8_t* FSwitched = nullptr;
};

TQvlAccessorScope::TQvlAccessorScope(TQvlCatalog* catalog, TQvlAccessorSet* accessors)
    : FCatalog(catalog), FAccessors(accessors) {}

TQvlAccessorScope::~TQvlAccessorScope() {
  for (size_t i = 0; i <= FTopSlot; ++i)
    delete FAccesses[i];
}

TQvlAccessorScope::TAccess* TQvlAccessorScope::AccessOf(TQvlAccessor* accessor) {
  if (!accessor) return nullptr;
  const auto slotNo = size_t(uint8_t(accessor->RltnIdx()));
  TAccess*& slot = FAccesses[slotNo];
  if (!slot || slot->FAccessor != accessor) {
    auto made = std::make_unique<TAccess>(accessor);
    delete slot;
    slot = made.release();
    FTopSlot = std::max(FTopSlot, slotNo);
  }
  return slot;
}

bool TQvlAccessorScope::FindColumn(const std::string& name, TQvlRecordAccess*& access,
                                   int16_t& rltnPos, int16_t& fieldNo) {
  access = nullptr;
  rltnPos = 0;
  fieldNo = 0;
  if (!FAccessors) return false;
  TQvlRltnIdx rltnIdx = 0;
  int16_t found = 0;
  const TQvlRltnIdx primary = FAccessors->PrimaryRltnIdx();
  // A plain name is looked up in the primary relation first.
  if (primary > 0 && name.find('.') == std::string::npos) {
    if (TQvlAccessor* a = FAccessors->GetAccessor(primary)) {
      const int16_t f = a->Relation()->FindColumn(name, false);
      if (f >= 1) {
        rltnIdx = primary;
        found = f;
      }
    }
  }
  if (found < 1 && !FAccessors->FindField(name, false, false, rltnIdx, found)) return false;
  if (found < 1) return false;
  access = AccessOf(FAccessors->GetAccessor(rltnIdx));
  if (!access) return false;
  rltnPos = int16_t(FAccessors->RltnPosFromRltnIdx(rltnIdx));
  fieldNo = found;
  return true;
}

TQvlRecordAccess* TQvlAccessorScope::GetRecordAccess(TQvlRltnIdx rltnIdx) {
  if (!FAccessors || rltnIdx < 1 || rltnIdx > 255) return nullptr;
  return AccessOf(FAccessors->GetAccessor(rltnIdx));
}

TQvlRltnIdx TQvlAccessorScope::SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) {
  if (!FAccessors) return 0;
  const TQvlRltnIdx previous = FAccessors->PrimaryRltnIdx();
  FAccessors->SetPrimaryRltnIdx(rltnIdx);
  return previous;
}

char TQvlAccessorScope::GetDecimalChar() {
  return CatalogDecimalChar(FCatalog);
}
