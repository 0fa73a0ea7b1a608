/*
 * Holds the parts of the alias relation that carry state, and the relaying of notifications. From
 * constructor to destructor the object is an accessor of its base relation. Opening copies the
 * base's column definitions, rights and index numbers, and each notification that arrives is
 * handed to the alias's own accessors in list order.
 */
#include "QvlAliasRelation.h"

TQvlVirtualRelation::TQvlVirtualRelation(TQvlServices* services, std::string name,
                                         TQvlRelation* baseRelation)
    : TQvlRelation(services), FName(std::move(name)), FBaseRelation(baseRelation) {
  FBaseRelation->AddAccessor(this);
}

TQvlVirtualRelation::~TQvlVirtualRelation() {
  FBaseRelation->RemoveAccessor(this);
}

int16_t TQvlVirtualRelation::DoOpen(bool) {
  // Cleared first, so that opening again does not list each column twice.
  FColumnDefs.Clear();
  TQvlColumnDefs& base = FBaseRelation->ColumnDefs();
  FColumnDefs.Reserve(base.Count());
  for (int32_t i = 0; i < base.Count(); ++i)
    FColumnDefs.Add(base.GetColumnDef(i)->Clone());
  FRights = FBaseRelation->Rights();
  FRecordIdFieldNo = FBaseRelation->RecordIdFieldNo();
  FIdIndexNo = FBaseRelation->IdIndexNo();
  FInrIndexNo = FBaseRelation->InrIndexNo();
  FPrimIndexNo = FBaseRelation->PrimIndexNo();
  // At least one byte, so the buffer exists even for a record size of 0.
  FRecBuffer.assign(size_t(std::max(FBaseRelation->GetRecordSize(), 1)), 0);
  FIsOpen = true;
  return 0;
}

int16_t TQvlVirtualRelation::Close() {
  const int16_t r = TQvlRelation::Close();
  // If the inherited Close reports an error, FIsOpen stays true and GetActive keeps saying open.
  if (r == 0) FIsOpen = false;
  return r;
}

// Listeners may leave the list while they are told: it is walked by index.
void TQvlVirtualRelation::RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->RecordDeleted(deletedRecordNo, movedRecordNo);
}

void TQvlVirtualRelation::RecordChanged(int32_t recordNo) {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->RecordChanged(recordNo);
}

void TQvlVirtualRelation::RelationChanged() {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->RelationChanged();
}

void TQvlVirtualRelation::RelationEmptied() {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->RelationEmptied();
}

// All accessors share the one allowed flag, and the loop goes on after a refusal.
void TQvlVirtualRelation::CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->CanRemoveIndex(indexNo, allowed);
}

void TQvlVirtualRelation::IndexRemoved(TQvlIndexNo indexNo) {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    GetClientAccessor(i)->IndexRemoved(indexNo);
}

// Stops at the first accessor that is editing the record; without accessors the answer is false.
bool TQvlVirtualRelation::IsEditing(int32_t recordNo) {
  for (int32_t i = 0; i < GetCountAccessors(); ++i)
    if (GetClientAccessor(i)->IsEditing(recordNo)) return true;
  return false;
}
