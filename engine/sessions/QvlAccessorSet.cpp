/*
 * Keeps accessors in one slot per relation index, next to a list of those indexes in the order of
 * adding and the index of the primary relation. AddAccessor fills slot, list and count together,
 * and Populate builds a whole set through it from the catalog's accessors. Lookups by index go
 * straight to the slot, while walks in order read the list up to FAccessorCount. The slots are raw
 * pointers, so the set frees them itself in DeleteAccessor, Clear and the destructor.
 */
#include "QvlAccessorSet.h"

#include "QvlAccessor.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlStack.h"

#include <algorithm>
#include <utility>

namespace {
bool InSlotRange(TQvlRltnIdx rltnIdx) {
  return rltnIdx >= 1 && rltnIdx <= QvlMaxRltnIdx;
}
} // namespace

TQvlAccessorSet::TQvlAccessorSet(TQvlCatalog* catalog, bool isDefault)
    : FCatalog(catalog), FDefault(isDefault) {
  for (TQvlRltnIdx& entry : FRltnIdxVector.Items)
    entry = 0;
}

std::unique_ptr<TQvlAccessorSet>
TQvlAccessorSet::CreateWithAccessor(TQvlCatalog* catalog, std::unique_ptr<TQvlAccessor> accessor) {
  auto set = std::make_unique<TQvlAccessorSet>(catalog, false);
  set->AddAccessor(std::move(accessor));
  return set;
}

TQvlAccessorSet::~TQvlAccessorSet() {
  Clear();
}

void TQvlAccessorSet::AddAccessor(std::unique_ptr<TQvlAccessor> accessor) {
  const TQvlRltnIdx rltnIdx = accessor->RltnIdx();
  // On refusal the parameter still owns the accessor, so it is freed on return and a pointer the
  // caller kept to it is dead.
  if (!InSlotRange(rltnIdx) || FAccessorCount >= QvlMaxRltnIdx) return;
  delete std::exchange(FAccessors[size_t(rltnIdx)], accessor.release());
  FTopSlot = std::max(FTopSlot, rltnIdx);
  FRltnIdxVector.Items[FAccessorCount] = rltnIdx;
  if (FAccessorCount == 0) FPrimaryRltnIdx = rltnIdx;
  ++FAccessorCount;
}

void TQvlAccessorSet::DeleteAccessor(TQvlRltnIdx rltnIdx) {
  if (!InSlotRange(rltnIdx)) return;
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    if (FRltnIdxVector.Items[i] != rltnIdx) continue;
    // Closes the gap so that the order survives: with 3, 7, 9 and 7 deleted, 9 moves to entry 1,
    // entry 2 becomes 0 and the count 2.
    for (int32_t j = i; j + 1 < FAccessorCount; ++j)
      FRltnIdxVector.Items[j] = FRltnIdxVector.Items[j + 1];
    FRltnIdxVector.Items[FAccessorCount - 1] = 0;
    --FAccessorCount;
    break;
  }
  delete std::exchange(FAccessors[size_t(rltnIdx)], nullptr);
}

void TQvlAccessorSet::Clear() {
  for (size_t i = 1; i <= size_t(FTopSlot); ++i)
    delete std::exchange(FAccessors[i], nullptr);
  FTopSlot = 0;
  FAccessorCount = 0;
  FPrimaryRltnIdx = 0;
}

void TQvlAccessorSet::ForgetAll() {
  for (size_t i = 1; i <= size_t(FTopSlot); ++i)
    FAccessors[i] = nullptr;
  // With the top slot at 0 a later Clear or the destructor finds nothing to free, which leaves the
  // accessors to their owner.
  FTopSlot = 0;
  FAccessorCount = 0;
}

TQvlAccessor* TQvlAccessorSet::GetAccessor(TQvlRltnIdx rltnIdx) const {
  return InSlotRange(rltnIdx) ? FAccessors[size_t(rltnIdx)] : nullptr;
}

TQvlAccessor* TQvlAccessorSet::GetAccessorAt(int32_t index) const {
  if (index < 0 || index >= FAccessorCount) return nullptr;
  return GetAccessor(FRltnIdxVector.Items[index]);
}

TQvlAccessor* TQvlAccessorSet::GetPrimaryAccessor() const {
  return FPrimaryRltnIdx > 0 ? GetAccessor(FPrimaryRltnIdx) : nullptr;
}

int16_t TQvlAccessorSet::GetPrimaryRltnHdl() const {
  return FCatalog->CalcRltnHdl(FPrimaryRltnIdx);
}

TQvlRltnIdxSet TQvlAccessorSet::GetRltnIdxSet() const {
  TQvlRltnIdxSet set;
  for (int32_t i = 0; i < FAccessorCount; ++i)
    IncludeRltnIdx(set, FRltnIdxVector.Items[i]);
  return set;
}

int32_t TQvlAccessorSet::RltnPosFromRltnIdx(TQvlRltnIdx rltnIdx) const {
  for (int32_t i = 0; i < QvlMaxRltnIdx; ++i)
    if (FRltnIdxVector.Items[i] == rltnIdx) return i;
  return FAccessorCount;
}

void TQvlAccessorSet::Initialize() {
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlAccessor* accessor = GetAccessor(i);
    TQvlAccessor* source = FCatalog->GetAccessor(i);
    // The source can be the very accessor held here, as in the default set, and must not take over
    // from itself.
    if (accessor && source && source != accessor) accessor->TakeOver(*source, tomCopy);
  }
}

void TQvlAccessorSet::Populate(TQvlRltnIdx primaryRltnIdx, const std::string& accessorTag) {
  Clear();
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlAccessor* source = FCatalog->GetAccessor(i);
    if (!source) continue;
    auto accessor = std::make_unique<TQvlAccessor>(source->Relation(), accessorTag);
    accessor->SetName(accessorTag);
    accessor->First();
    AddAccessor(std::move(accessor));
  }
  // Set after the loop, because AddAccessor makes the first relation added the primary.
  FPrimaryRltnIdx = primaryRltnIdx;
}

// The catalog first searches only the set's relations. The deep search then looks in all current
// relations and matches the hit against BaseRltnIdx and BaseFieldNo of the set's columns,
// rewriting the outputs to the copy. A false result can leave the outside column in the outputs,
// so callers must test the result first.
bool TQvlAccessorSet::FindField(const std::string& fieldName, bool deepSearch, bool caseSensitive,
                                TQvlRltnIdx& rltnIdx, int16_t& fieldNo) const {
  const bool found =
      FCatalog->FindField(fieldName, GetRltnIdxSet(), caseSensitive, rltnIdx, fieldNo);
  if (found || !deepSearch) return found;
  if (!FCatalog->FindField(fieldName, FCatalog->GetCurrentRltnSet(), caseSensitive, rltnIdx,
                           fieldNo))
    return false;
  // A column of a relation outside the set: look for the set's copy of it.
  for (int32_t i = 0; i < FAccessorCount; ++i) {
    TQvlAccessor* accessor = GetAccessor(FRltnIdxVector.Items[i]);
    if (!accessor) continue;
    TQvlRelation* relation = accessor->Relation();
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
      const TQvlColumnDef* def = relation->GetColumnDef(c);
      if (def->BaseRltnIdx == rltnIdx && def->BaseFieldNo == fieldNo) {
        rltnIdx = accessor->RltnIdx();
        fieldNo = c;
        return true;
      }
    }
  }
  return false;
}

void TQvlAccessorSet::PushEasyState(TQvlStack& stack) {
  stack.Push(&FPrimaryRltnIdx, sizeof FPrimaryRltnIdx);
  stack.Push(FRltnIdxVector.Items, sizeof FRltnIdxVector.Items);
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (TQvlAccessor* accessor = GetAccessor(i)) accessor->Push();
  stack.Push(&FAccessorCount, sizeof FAccessorCount);
}

// Undoes PushEasyState in exactly the reverse order, down to the slot loop. Both loops visit the
// filled slots, so the same slots must be filled at both calls.
void TQvlAccessorSet::PopEasyState(TQvlStack& stack) {
  stack.Pop(&FAccessorCount, sizeof FAccessorCount);
  for (TQvlRltnIdx i = QvlMaxRltnIdx; i >= 1; --i)
    if (TQvlAccessor* accessor = GetAccessor(i)) accessor->Pop();
  stack.Pop(FRltnIdxVector.Items, sizeof FRltnIdxVector.Items);
  stack.Pop(&FPrimaryRltnIdx, sizeof FPrimaryRltnIdx);
}
