/*
 * Copies byte blocks into a linked list, merge-sorts it with the caller's comparison and hands the
 * blocks out in order. A run is InitSort, ToSort for the blocks, SortStart, FromSort until -1,
 * then ExitSort. Two chains link the same elements: sorting rewires Rest, while Next keeps
 * insertion order for freeing. Blocks must be added before SortStart, because appending needs Ende
 * to be last in both chains.
 */
#include "QvlSorter.h"

#include "QvlStack.h"

#include <algorithm>
#include <cstring>

namespace {

// The state of an enclosing sort as it is saved on the value stack.
struct TSavedSort {
  TQvlSorter::TSortList List;
  const void* Var;
  bool Error;
};

struct TMergeSort {
  const TCompareFunction& Less;
  const void* Var;
  uint16_t Options;

  // On a tie this answers false, so the merge takes from a; the unique result is dropped.
  bool SecondFirst(const TQvlSortElement* first, const TQvlSortElement* second) const {
    bool unique = false;
    return Less(second->Inhalt.data(), first->Inhalt.data(), Var, Options, unique);
  }

  // Sorts the chain (linked by Rest) starting at head; answers the new head.
  TQvlSortElement* Sort(TQvlSortElement* head) const {
    if (!head || !head->Rest) return head;
    // Deal the elements alternately into two chains, keeping their relative order.
    TQvlSortElement *a = nullptr, *b = nullptr, **aTail = &a, **bTail = &b;
    bool toA = true;
    for (TQvlSortElement* e = head; e;) {
      TQvlSortElement* next = e->Rest;
      e->Rest = nullptr;
      TQvlSortElement**& tail = toA ? aTail : bTail;
      *tail = e;
      tail = &e->Rest;
      toA = !toA;
      e = next;
    }
    a = Sort(a);
    b = Sort(b);
    TQvlSortElement* out = nullptr;
    TQvlSortElement** tail = &out;
    // taken refers to a or b itself, so advancing it shortens that chain. For 3 1 2 the deal gives
    // 3 2 and 1, and the merge of 2 3 with 1 yields 1 2 3. Equal elements can change places: four
    // of them, dealt as 1 3 and 2 4, come out as 1 3 2 4.
    while (a && b) {
      TQvlSortElement*& taken = SecondFirst(a, b) ? b : a;
      *tail = taken;
      tail = &taken->Rest;
      taken = taken->Rest;
    }
    *tail = a ? a : b;
    return out;
  }
};

} // namespace

TQvlSorter::~TQvlSorter() {
  ClearSort();
}

void TQvlSorter::InitSort() {
  if (FStack) {
    // The saved bytes now hold the only pointers to the outer elements, so this entry must come
    // back through ExitSort.
    const TSavedSort saved{SortList, SortVar, SortError};
    FStack->Push(&saved, sizeof saved);
  } else {
    ClearSort(); // nothing can be restored later: the elements would be lost
  }
  SortList = TSortList{};
  SortError = false;
  SortVar = &SortList;
}

void TQvlSorter::ToSort(const void* v, uint16_t size) {
  auto* e = new TQvlSortElement;
  const auto* p = static_cast<const uint8_t*>(v);
  e->Inhalt.assign(p, p + size);
  if (!SortList.Start) {
    SortList.Start = SortList.Anfang = SortList.Aktuell = e;
  } else {
    SortList.Ende->Rest = e;
    SortList.Ende->Next = e;
  }
  SortList.Ende = e;
}

void TQvlSorter::WStrToSort(const WideString& s) {
  // 32766 characters make 2 + 65532 = 65534 bytes; one more would make 65536, which wraps to 0 in
  // a 16-bit size.
  const auto count = static_cast<uint16_t>(std::min<size_t>(s.size(), 32766));
  std::vector<uint8_t> bytes(2 + 2 * count);
  std::memcpy(bytes.data(), &count, 2);
  if (count) std::memcpy(bytes.data() + 2, s.data(), 2 * count);
  ToSort(bytes.data(), static_cast<uint16_t>(bytes.size()));
}

void TQvlSorter::SortStart(const TCompareFunction& less, uint16_t options) {
  const TMergeSort sorter{less, SortVar, options};
  SortList.Anfang = sorter.Sort(SortList.Anfang);
  SortList.Ende = SortList.Anfang;
  while (SortList.Ende && SortList.Ende->Rest)
    SortList.Ende = SortList.Ende->Rest;
  SortList.Aktuell = SortList.Anfang;
}

const TQvlSortElement* TQvlSorter::NextElement() {
  const TQvlSortElement* e = SortList.Aktuell;
  if (!e) {
    SortError = true;
    return nullptr;
  }
  SortList.Aktuell = e->Rest;
  return e;
}

int32_t TQvlSorter::FromSort(void* v) {
  return FromSort(v, INT32_MAX);
}

int32_t TQvlSorter::FromSort(void* v, int32_t capacity) {
  const TQvlSortElement* e = NextElement();
  if (!e) return -1;
  // The answer is the full size even when less is copied: 10 bytes with capacity 4 copy 4 and
  // return 10.
  const size_t n = std::min<size_t>(e->Inhalt.size(), static_cast<size_t>(std::max(capacity, 0)));
  if (n) std::memcpy(v, e->Inhalt.data(), n);
  return static_cast<int32_t>(e->Inhalt.size());
}

void TQvlSorter::WStrFromSort(WideString& s) {
  const TQvlSortElement* e = NextElement();
  if (!e) return;
  uint16_t count = 0;
  if (e->Inhalt.size() >= 2) std::memcpy(&count, e->Inhalt.data(), 2);
  count = static_cast<uint16_t>(std::min<size_t>(count, (e->Inhalt.size() - 2) / 2));
  s.resize(count);
  if (count) std::memcpy(s.data(), e->Inhalt.data() + 2, 2 * count);
}

void TQvlSorter::ClearSort() {
  for (TQvlSortElement* e = SortList.Start; e;) {
    TQvlSortElement* next = e->Next;
    delete e;
    e = next;
  }
  SortList = TSortList{};
  SortError = false;
}

void TQvlSorter::ExitSort() {
  // Frees the inner elements before the restored state overwrites the pointers to them.
  ClearSort();
  if (FStack && !FStack->IsEmpty()) {
    TSavedSort saved{};
    FStack->Pop(&saved, sizeof saved);
    SortList = saved.List;
    SortVar = saved.Var;
    SortError = saved.Error;
  }
}
