/*
 * Turns a session handle and relation index into one number that directly indexes a flat pointer
 * array, so a lookup is a bounds check and one read.
 */
#include "QvlRelationList.h"

#include "QvlCommon.h"
#include "QvlRelation.h"

int16_t TRelationList::CalcRltnHdl(int16_t sessHdl, TQvlRltnIdx rltnIdx) {
  if (rltnIdx <= 0) return rltnIdx;
  // Session 2 with index 3 gives 259; the largest handle, session 100 with index 254, is 25598.
  return int16_t(uint16_t((sessHdl - 1) * 256 + rltnIdx));
}

bool TRelationList::IsRltnHdl(int16_t rltnHdl) {
  // 511 lies in range but is refused, as its low byte is 255.
  const int32_t low = rltnHdl & 0xFF;
  return rltnHdl >= 1 && rltnHdl <= (MaxSessionHdl - 1) * 256 + MaxRltnIdx && low >= 1 &&
         low <= MaxRltnIdx;
}

void TRelationList::SetRelation(int16_t rltnHdl, TQvlRelation* relation) {
  if (rltnHdl < 1 || rltnHdl > EntryCount)
    throw EQvlEngine(52, "Relation handle " + std::to_string(rltnHdl) + " is out of range");
  FRelations[size_t(rltnHdl)] = relation;
}

void TRelationList::RemoveRelation(int16_t rltnHdl) {
  if (rltnHdl >= 1 && rltnHdl <= EntryCount) FRelations[size_t(rltnHdl)] = nullptr;
}

TQvlRelation* TRelationList::GetRelation(int16_t rltnHdl) const {
  return rltnHdl >= 1 && rltnHdl <= EntryCount ? FRelations[size_t(rltnHdl)] : nullptr;
}

bool TRelationList::IsValidRltnHdl(int16_t rltnHdl) const {
  // Also bounds the array read below, since passing handles never exceed 25598.
  if (!IsRltnHdl(rltnHdl)) return false;
  TQvlRelation* relation = FRelations[size_t(rltnHdl)];
  return relation != nullptr && relation->Active();
}

TRelationList& RelationList() {
  static TRelationList list;
  return list;
}
