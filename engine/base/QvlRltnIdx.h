// Relation indexes: a table's slot in a session's catalog, sets and ordered vectors of them.
#pragma once

#include <cstdint>
#include <cstring>

using TQvlRltnIdx = int16_t; // 1..254 a catalog slot, 0 none, negative an error

// A set of the values 0..255, bit n of byte n div 8.
struct TQvlRltnIdxSet {
  uint8_t Bits[32] = {};
  bool operator==(const TQvlRltnIdxSet&) const = default;
};

// 254 relation indexes; a negative entry ends the used part.
// Starts with every entry -1 (unused).
struct TQvlRltnIdxVector {
  // Every byte 0xFF: every entry -1 in one fill (a statement makes three of these).
  TQvlRltnIdxVector() { std::memset(Items, 0xFF, sizeof Items); }
  TQvlRltnIdx Items[254];
};

constexpr int QvlMaxRltnIdx = 254;

// Values outside 0..255 are ignored.
// Inline: a filter marks the relation of every column it reads, row by row.
inline void IncludeRltnIdx(TQvlRltnIdxSet& set, int idx) {
  if (idx >= 0 && idx <= 255) set.Bits[idx / 8] |= static_cast<uint8_t>(1u << (idx % 8));
}
inline void ExcludeRltnIdx(TQvlRltnIdxSet& set, int idx) {
  if (idx >= 0 && idx <= 255) set.Bits[idx / 8] &= static_cast<uint8_t>(~(1u << (idx % 8)));
}
// False for values outside 0..255.
inline bool RltnIdxInSet(const TQvlRltnIdxSet& set, int idx) {
  return idx >= 0 && idx <= 255 && (set.Bits[idx / 8] >> (idx % 8)) & 1;
}
TQvlRltnIdxSet UnionRltnIdxSets(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b);
bool RltnIdxSetIsEmpty(const TQvlRltnIdxSet& set);
// The full set {1..254}.
void FillRltnIdxSet(TQvlRltnIdxSet& set);
const TQvlRltnIdxSet& FullRltnIdxSet();
inline void ClearRltnIdxSet(TQvlRltnIdxSet& set) {
  set = TQvlRltnIdxSet{};
}
TQvlRltnIdxSet RltnIdxSetOf(int idx);
// {1..254} minus set: 0 and 255 are never members.
TQvlRltnIdxSet ComplementRltnIdxSet(const TQvlRltnIdxSet& set);
// a is a subset of b.
bool RltnIdxSetContains(const TQvlRltnIdxSet& a, const TQvlRltnIdxSet& b);

// The position of idx in the used part, or -1.
int FindInRltnIdxVector(const TQvlRltnIdxVector& vector, int idx);
// Stores idx at position count and counts it, unless it is there already or the vector
// is full.
void AddToRltnIdxVector(TQvlRltnIdxVector& vector, int& count, TQvlRltnIdx idx);
// The highest position whose entry is in set; 0 when there is none.
int LastVectorPosInSet(const TQvlRltnIdxVector& vector, const TQvlRltnIdxSet& set);
