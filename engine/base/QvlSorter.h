// Sorts byte blocks (index keys as a rule, or wide strings) in memory with a comparison
// given by the caller and hands them back in order. Sorts nest: InitSort saves the state
// of the enclosing sort on the value stack and ExitSort restores it.
#pragma once

#include "hvTexts.h"

#include <cstdint>
#include <functional>
#include <vector>

class TQvlStack;

// Less(x, y, z, options, unique): whether the bytes x sort before the bytes y; z is the
// sorter's SortVar, options the word given to SortStart.
using TCompareFunction = std::function<bool(const uint8_t* x, const uint8_t* y, const void* z,
                                            uint16_t options, bool& unique)>;

struct TQvlSortElement {
  std::vector<uint8_t> Inhalt;
  TQvlSortElement* Rest = nullptr; // next in sorted order (before sorting: insertion order)
  TQvlSortElement* Next = nullptr; // next in insertion order, never changed by sorting
};

class TQvlSorter {
public:
  struct TSortList {
    TQvlSortElement* Start = nullptr;   // first in insertion order
    TQvlSortElement* Anfang = nullptr;  // first in sorted order
    TQvlSortElement* Aktuell = nullptr; // next to hand out
    TQvlSortElement* Ende = nullptr;    // last
  };

  // stack may be null: then sorts cannot nest.
  explicit TQvlSorter(TQvlStack* stack) : FStack(stack) {}
  // Frees the elements of the current sort.
  ~TQvlSorter();
  TQvlSorter(const TQvlSorter&) = delete;
  TQvlSorter& operator=(const TQvlSorter&) = delete;

  void InitSort();
  void InitSortVar(const void* v) { SortVar = v; }
  // Adds a copy of size bytes of v at the end.
  void ToSort(const void* v, uint16_t size);
  // An element of a 16-bit character count and the UTF-16 characters (at most 32766).
  void WStrToSort(const WideString& s);
  void SortStart(const TCompareFunction& less, uint16_t options);
  // Copies the next element into v and answers its size; -1 (and SortError) after the
  // last. The variant with a capacity never copies more than capacity bytes.
  int32_t FromSort(void* v);
  int32_t FromSort(void* v, int32_t capacity);
  void WStrFromSort(WideString& s);
  bool SortEmpty() const { return SortList.Aktuell == nullptr; }
  void ToStart() { SortList.Aktuell = SortList.Anfang; }
  void ClearSort();
  void ExitSort();

  TSortList SortList;
  const void* SortVar = &SortList;
  bool SortError = false;
  int32_t SortReserve = 20000;

private:
  const TQvlSortElement* NextElement();

  TQvlStack* FStack;
};
