/*
 * Does set algebra on relation indexes and searches ordered vectors of them. Sets are bitmaps
 * combined byte by byte; FullRltnIdxSet supplies {1..254} both to fill a set and to bound a
 * complement. Adding to a vector first searches up to its first negative entry, so a duplicate
 * leaves the count alone.
 */
#include "QvlRltnIdx.h"

TQvlRltnIdxSet UnionRltnIdxSets(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b) {
  TQvlRltnIdxSet r;
  for (int i = 0; i < 32; ++i)
    r.Bits[i] = a.Bits[i] | b.Bits[i];
  return r;
}

bool RltnIdxSetIsEmpty(const TQvlRltnIdxSet& set) {
  uint64_t words[sizeof set.Bits / 8];
  std::memcpy(words, set.Bits, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}

const TQvlRltnIdxSet& FullRltnIdxSet() {
  // Built once, on first use; C++ guards the initialisation of a local static, so threads may race
  // to it.
  static const TQvlRltnIdxSet full = [] {
    TQvlRltnIdxSet s;
    for (int i = 1; i <= QvlMaxRltnIdx; ++i)
      IncludeRltnIdx(s, i);
    return s;
  }();
  return full;
}

void FillRltnIdxSet(TQvlRltnIdxSet& set) {
  set = FullRltnIdxSet();
}

TQvlRltnIdxSet RltnIdxSetOf(int idx) {
  TQvlRltnIdxSet s;
  IncludeRltnIdx(s, idx);
  return s;
}

TQvlRltnIdxSet ComplementRltnIdxSet(const TQvlRltnIdxSet& set) {
  TQvlRltnIdxSet r;
  for (int i = 0; i < 32; ++i)
    r.Bits[i] = FullRltnIdxSet().Bits[i] & ~set.Bits[i];
  return r;
}

bool RltnIdxSetContains(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b) {
  for (int i = 0; i < 32; ++i)
    if (a.Bits[i] & ~b.Bits[i]) return false;
  return true;
}

int FindInRltnIdxVector(const TQvlRltnIdxVector& vector, int idx) {
  for (int i = 0; i < QvlMaxRltnIdx && vector.Items[i] >= 0; ++i)
    if (vector.Items[i] == idx) return i;
  return -1;
}

void AddToRltnIdxVector(TQvlRltnIdxVector& vector, int& count, TQvlRltnIdx idx) {
  if (count < 0 || count >= QvlMaxRltnIdx) return;
  if (FindInRltnIdxVector(vector, idx) >= 0) return;
  vector.Items[count++] = idx;
}

int LastVectorPosInSet(const TQvlRltnIdxVector& vector, const TQvlRltnIdxSet& set) {
  // Runs through the unused tail too: its -1 entries lie outside 0..255 and match no set.
  for (int i = QvlMaxRltnIdx - 1; i >= 0; --i)
    if (RltnIdxInSet(set, vector.Items[i])) return i;
  return 0;
}
