/*
 * Keeps fixed-size elements as raw bytes in two kinds of container. The array holds them back to
 * back in one byte buffer, and the stack is that array used from its end. The linked list gives a
 * node its own buffer and works around a current node. There FCurrent and FPosition must change
 * together: FPosition equal to FCount stands for "no current node".
 */
#include "hvClasses.h"

#include "SysExceptions.h"

#include <algorithm>
#include <cstring>
#include <string>

// ---- TDynArray ----

TDynArray::TDynArray(int32_t capacity, int32_t itemSize) : FItemSize(std::max(itemSize, 0)) {
  SetCapacity(capacity);
}

void TDynArray::SetCapacity(int32_t value) {
  value = std::max(value, 0);
  // The buffer is sized in bytes, so 4 elements of 8 bytes take 32. A resize may move it, which
  // makes element addresses handed out earlier invalid.
  FList.resize(static_cast<size_t>(value) * static_cast<size_t>(FItemSize));
  FCapacity = value;
  // A capacity below the count cuts off the last elements.
  FCount = std::min(FCount, FCapacity);
}

void TDynArray::Grow() {
  SetCapacity(FCapacity > 0 ? FCapacity * 2 : 1);
}

void TDynArray::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int32_t TDynArray::Compare(const void* a, const void* b) const {
  if (FCompareProc) return FCompareProc(a, b);
  // Without a comparison function the order is that of unsigned bytes, not of values: on a
  // little-endian machine the integer 256 (00 01) sorts before 1 (01 00).
  return std::memcmp(a, b, static_cast<size_t>(FItemSize));
}

int32_t TDynArray::Append() {
  if (FCount >= FCapacity) Grow();
  // The new slot is not cleared; after a Clear or Delete it can still hold the bytes of an older
  // element.
  return FCount++;
}

void TDynArray::Insert(const void* item) {
  int32_t index = 0;
  if (FSortOrder != TDynArraySortOrder::dasoNone && FindItem(index, item) && !FDuplicates)
    throw EListError("Duplicates not allowed.");
  InsertAt(FCount, item);
}

void TDynArray::InsertAt(int32_t index, const void* item) {
  // The limit is one more than the count, so index == Count is allowed and appends.
  CheckIndex(index, FCount + 1);
  if (FCount >= FCapacity) Grow();
  // Taken after Grow, because growing may move the buffer.
  uint8_t* base = FList.data();
  const size_t size = static_cast<size_t>(FItemSize);
  // Source and target overlap, hence memmove. With 5 elements of 4 bytes and index 2, 12 bytes
  // move from offset 8 to offset 12.
  std::memmove(base + (index + 1) * size, base + index * size, (FCount - index) * size);
  std::memcpy(base + index * size, item, size);
  ++FCount;
}

void TDynArray::Delete(int32_t index) {
  CheckIndex(index, FCount);
  uint8_t* base = FList.data();
  const size_t size = static_cast<size_t>(FItemSize);
  std::memmove(base + index * size, base + (index + 1) * size, (FCount - index - 1) * size);
  --FCount;
}

int32_t TDynArray::IndexOf(const void* item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (Compare(GetItemAddr(i), item) == 0) return i;
  return -1;
}

bool TDynArray::FindItem(int32_t& index, const void* item) const {
  if (FSortOrder == TDynArraySortOrder::dasoNone) {
    index = IndexOf(item);
    if (index >= 0) return true;
    index = FCount;
    return false;
  }
  // A descending array is searched with the comparison turned round.
  const int sign = FSortOrder == TDynArraySortOrder::dasoDescending ? -1 : 1;
  // For 9, 5, 2 in descending order and the item 2, the first probe is 5; the turned sign makes
  // the result negative, so the search goes right and finds index 2. Among equal elements it may
  // stop at one that is not the first.
  int32_t lo = 0, hi = FCount - 1;
  index = 0;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    index = mid;
    const int32_t c = Compare(GetItemAddr(mid), item) * sign;
    if (c == 0) return true;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

void TDynArray::GetItem(int32_t index, void* item) const {
  std::memcpy(item, GetItemAddr(index), static_cast<size_t>(FItemSize));
}

void TDynArray::PutItem(int32_t index, const void* item) {
  std::memcpy(GetItemAddr(index), item, static_cast<size_t>(FItemSize));
}

void* TDynArray::GetItemAddr(int32_t index) {
  CheckIndex(index, FCount);
  return FList.data() + static_cast<size_t>(index) * static_cast<size_t>(FItemSize);
}

const void* TDynArray::GetItemAddr(int32_t index) const {
  return const_cast<TDynArray*>(this)->GetItemAddr(index);
}

// ---- ThvStack ----

void* ThvStack::Push() {
  // The address holds until the next growth moves the buffer.
  return GetItemAddr(Append());
}

void ThvStack::Pop() {
  if (FCount > 0) --FCount;
}

// ---- TDoubleLinkedList ----

void TDoubleLinkedList::Insert(const void* item) {
  auto* node = new TNode;
  const auto* p = static_cast<const uint8_t*>(item);
  node->Data.assign(p, p + FItemSize);
  if (FCurrent) {
    node->Next = FCurrent;
    node->Prev = FCurrent->Prev;
    (node->Prev ? node->Prev->Next : FFirst) = node;
    FCurrent->Prev = node;
    ++FCount;
    ++FPosition;
  } else {
    node->Prev = FLast;
    (FLast ? FLast->Next : FFirst) = node;
    FLast = node;
    ++FCount;
    // Set after the count was raised, so that the position still means "no current node".
    FPosition = FCount;
  }
}

void TDoubleLinkedList::Delete() {
  TNode* node = FCurrent;
  if (!node) return;
  (node->Prev ? node->Prev->Next : FFirst) = node->Next;
  (node->Next ? node->Next->Prev : FLast) = node->Prev;
  // FPosition stays, as the successor moves into the freed place. After deleting the last node it
  // equals the new count, with no current node.
  FCurrent = node->Next;
  delete node;
  --FCount;
}

void TDoubleLinkedList::Clear() {
  while (FFirst) {
    TNode* next = FFirst->Next;
    delete FFirst;
    FFirst = next;
  }
  FLast = FCurrent = nullptr;
  FCount = FPosition = 0;
}

void TDoubleLinkedList::First() {
  FCurrent = FFirst;
  FPosition = 0;
}

void TDoubleLinkedList::Last() {
  FCurrent = FLast;
  FPosition = FCount > 0 ? FCount - 1 : 0;
}

void TDoubleLinkedList::Next() {
  if (FPosition >= FCount || !FCurrent) {
    First();
    return;
  }
  FCurrent = FCurrent->Next;
  ++FPosition;
}

void TDoubleLinkedList::Previous() {
  if (FPosition >= FCount || !FCurrent) {
    Last();
    return;
  }
  FCurrent = FCurrent->Prev;
  // Stepping back from the first node leaves no current node, which is written as FCount.
  if (--FPosition < 0) FPosition = FCount;
}

void TDoubleLinkedList::SetPosition(int32_t value) {
  if (value < 0 || value > FCount) return;
  if (value == 0) {
    First();
  } else if (value == FCount - 1) {
    Last();
  } else {
    // Each step moves one place and wraps at the ends; at most Count + 1 steps.
    for (int32_t steps = 0; FPosition != value && steps <= FCount + 1; ++steps) {
      if (FPosition < value)
        Next();
      else
        Previous();
    }
  }
}

TDoubleLinkedList::TNode* TDoubleLinkedList::MergeSort(TNode* head, int32_t count,
                                                       const TDoubleLinkedListCompareFunc& cmp) {
  if (count < 2) {
    if (head) head->Next = nullptr;
    return head;
  }
  // Halves are told apart by count, so 5 nodes split into 2 and 3. The start of the second half
  // must be found before the recursion, which rewrites the Next links.
  const int32_t half = count / 2;
  TNode* second = head;
  for (int32_t i = 0; i < half; ++i)
    second = second->Next;
  TNode* a = MergeSort(head, half, cmp);
  TNode* b = MergeSort(second, count - half, cmp);
  TNode* out = nullptr;
  // Points at the link to fill next, so the first node needs no special case.
  TNode** tail = &out;
  while (a && b) {
    // The second half's node first only when the first half's must come after it.
    TNode*& taken = cmp(a->Data.data(), b->Data.data()) ? b : a;
    *tail = taken;
    tail = &taken->Next;
    taken = taken->Next;
  }
  *tail = a ? a : b;
  return out;
}

void TDoubleLinkedList::Sort(const TDoubleLinkedListCompareFunc& compareFunc) {
  // The merge maintains Next alone; the loop below rebuilds Prev and finds the last node.
  FFirst = MergeSort(FFirst, FCount, compareFunc);
  TNode* prev = nullptr;
  for (TNode* n = FFirst; n; n = n->Next) {
    n->Prev = prev;
    prev = n;
  }
  FLast = prev;
  First();
}
