/*
 * Keeps sets of records either as bits or as lists of record numbers, and converts between the
 * two. A bit array works through FData, which points at its own FStorage or at wrapped outside
 * bytes, so each change of the storage must set FData again. A bookmark list marks a deleted slot
 * with 0, so live count and used size differ until Compress closes the holes. While its entries
 * are known to rise, Find halves the range; otherwise it scans. Saved bit arrays sit in one
 * process-wide table behind a mutex.
 */
#include "QvlBitArray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Rounds up to whole bytes: 9 bits give 2. The 64-bit parameter keeps bits + 7 from overflowing
// for lengths near INT32_MAX.
int32_t BytesFor(int64_t bits) {
  return static_cast<int32_t>((bits + 7) / 8);
}

} // namespace

// ---- bit arrays ----

TQvlBitArray::TQvlBitArray(int32_t length, bool autoGrow)
    : FAutoGrow(autoGrow), FLength(std::max(length, 0)) {
  FStorage.assign(static_cast<size_t>(BytesFor(FLength)), 0);
  FData = FStorage.data();
  FByteCount = static_cast<int32_t>(FStorage.size());
}

// A highestBit of 10 gives length 11 and 18 / 8 = 2 bytes; -1 gives an empty array. The caller
// must keep data alive as long as the wrapper uses it.
std::unique_ptr<TQvlBitArray> TQvlBitArray::CreateWrapper(int32_t highestBit, uint8_t* data) {
  std::unique_ptr<TQvlBitArray> a(new TQvlBitArray());
  a->FLength = highestBit + 1;
  a->FByteCount = (highestBit + 8) / 8;
  a->FData = data;
  a->FWrapper = true;
  return a;
}

std::unique_ptr<TQvlBitArray> TQvlBitArray::CreateCopy(const TQvlBitArray& source) {
  if (source.FWrapper) {
    auto a = CreateWrapper(source.FLength - 1, source.FData);
    a->FAutoGrow = source.FAutoGrow;
    return a;
  }
  std::unique_ptr<TQvlBitArray> a(new TQvlBitArray(source.FLength, source.FAutoGrow));
  // The source may hold more bytes than its length needs after a shrink, so storage and byte count
  // are taken over whole. FData is set afterwards because the assignment can move the vector's
  // bytes.
  a->FStorage = source.FStorage;
  a->FData = a->FStorage.data();
  a->FByteCount = source.FByteCount;
  return a;
}

void TQvlBitArray::SetLength(int32_t value) {
  value = std::max(value, 0);
  const int32_t needed = BytesFor(value);
  if (needed > FByteCount) {
    if (FWrapper) {
      // The wrapped bytes are copied before FData moves to the new storage. From here on, changes
      // no longer reach the outside memory.
      FStorage.assign(FData, FData + FByteCount);
      FWrapper = false;
    }
    FStorage.resize(static_cast<size_t>(needed), 0);
    FData = FStorage.data();
    FByteCount = needed;
  }
  // Shrinking changes the length alone, so bits beyond it stay stored and reappear if the array is
  // lengthened again.
  FLength = value;
}

void TQvlBitArray::AssignBit(int32_t index, bool value) {
  if (index < 0) return;
  // With length 100, index 120 grows the array to 200 and index 250 to 251.
  if (index >= FLength && FAutoGrow)
    SetLength(static_cast<int32_t>(std::max<int64_t>(int64_t{FLength} * 2, int64_t{index} + 1)));
  // The test is on bytes held, not on the length: an array of 10 bits without growth holds 2
  // bytes, so bits 10 to 15 can still be written.
  if (index / 8 >= FByteCount) return;
  const auto mask = static_cast<uint8_t>(1u << (index % 8));
  if (value)
    FData[index / 8] |= mask;
  else
    FData[index / 8] &= static_cast<uint8_t>(~mask);
}

bool TQvlBitArray::TestBit(int32_t index) const {
  if (index < 0 || index / 8 >= FByteCount) return false;
  return (FData[index / 8] >> (index % 8)) & 1;
}

void TQvlBitArray::Clear() {
  // An empty array may have a null FData, which memset must not get even for zero bytes.
  if (FByteCount) std::memset(FData, 0, static_cast<size_t>(FByteCount));
}

void TQvlBitArray::Fill() {
  if (FByteCount) std::memset(FData, 0xFF, static_cast<size_t>(FByteCount));
  const int32_t full = FLength / 8;
  // Cuts the last partly used byte down to the length: for 11 bits, byte 1 becomes 0xFF >> 5 =
  // 0x07.
  if (FLength % 8 != 0 && full < FByteCount)
    FData[full] = static_cast<uint8_t>(0xFF >> (8 - FLength % 8));
  // Bytes held beyond the length (after a shrinking SetLength) stay clear.
  for (int32_t i = BytesFor(FLength); i < FByteCount; ++i)
    FData[i] = 0;
}

void TQvlBitArray::InvertBits() {
  for (int32_t i = 0; i < FByteCount; ++i)
    FData[i] = static_cast<uint8_t>(~FData[i]);
}

int32_t TQvlBitArray::nBits() const {
  int32_t n = 0;
  for (int32_t i = 0; i < FByteCount; ++i)
    n += std::popcount(FData[i]);
  return n;
}

// Bytes of b1 past the shorter array keep their bits, so an And with a shorter array does not
// clear the tail. The operators work on int, and the cast drops the high bits that ~ sets.
template <class Op> int32_t TQvlBitArray::Combine(TQvlBitArray& b1, const TQvlBitArray& b2, Op op) {
  const int32_t n = std::min(b1.FByteCount, b2.FByteCount);
  for (int32_t i = 0; i < n; ++i)
    b1.FData[i] = static_cast<uint8_t>(op(b1.FData[i], b2.FData[i]));
  return n;
}

int32_t TQvlBitArray::AndBitArray(TQvlBitArray& b1, const TQvlBitArray& b2) {
  return Combine(b1, b2, [](uint8_t a, uint8_t b) { return a & b; });
}
int32_t TQvlBitArray::OrBitArray(TQvlBitArray& b1, const TQvlBitArray& b2) {
  return Combine(b1, b2, [](uint8_t a, uint8_t b) { return a | b; });
}
int32_t TQvlBitArray::AndNotBitArray(TQvlBitArray& b1, const TQvlBitArray& b2) {
  return Combine(b1, b2, [](uint8_t a, uint8_t b) { return a & ~b; });
}
int32_t TQvlBitArray::OrNotBitArray(TQvlBitArray& b1, const TQvlBitArray& b2) {
  return Combine(b1, b2, [](uint8_t a, uint8_t b) { return a | ~b; });
}
int32_t TQvlBitArray::AssignBitArray(TQvlBitArray& dest, const TQvlBitArray& src) {
  return Combine(dest, src, [](uint8_t, uint8_t b) { return b; });
}

namespace {

struct TSysBits {
  std::mutex Lock;
  std::array<std::unique_ptr<TQvlBitArray>, 16> Slots;
};

TSysBits& SysBits() {
  static TSysBits table;
  return table;
}

// Keeps the slot in 0..15 for negative n too: -1 gives -1 + 16 = 15.
size_t SysSlot(int n) {
  return static_cast<size_t>(((n % 16) + 16) % 16);
}

} // namespace

void TQvlBitArray::ToSysBits(int n) const {
  // The copy owns its bytes even when this array is a wrapper, so the slot does not depend on
  // outside memory. It is built before locking to keep the lock short.
  auto copy = std::make_unique<TQvlBitArray>(FLength, FAutoGrow);
  AssignBitArray(*copy, *this);
  std::lock_guard guard(SysBits().Lock);
  SysBits().Slots[SysSlot(n)] = std::move(copy);
}

void TQvlBitArray::FromSysBits(int n) {
  std::lock_guard guard(SysBits().Lock);
  // An empty slot changes nothing. Otherwise only the bytes both arrays hold are copied, and this
  // array keeps its length.
  if (const auto& saved = SysBits().Slots[SysSlot(n)]) AssignBitArray(*this, *saved);
}

// ---- bookmark lists ----

TQvlBookmarkList::TQvlBookmarkList(int32_t) {}

void TQvlBookmarkList::SetCapacity(int32_t newCapacity) {
  if (newCapacity <= FCapacity) return;
  // A first storage holds at least 1024 slots.
  FCapacity = FCapacity == 0 ? std::max(newCapacity, 1024) : newCapacity;
  // The vector's size must equal FCapacity, since GetItem and SetItem check their index against
  // FCapacity alone.
  FData.resize(static_cast<size_t>(FCapacity), 0);
}

void TQvlBookmarkList::Grow() {
  SetCapacity(FCapacity == 0 ? 1024 : FCapacity * 2);
}

// Frees the spare slots only; holes within the used size stay, so indexes remain valid.
void TQvlBookmarkList::Shrink() {
  FCapacity = FSize;
  FData.resize(static_cast<size_t>(FSize));
  FData.shrink_to_fit();
}

void TQvlBookmarkList::Clear() {
  FCount = FSize = 0;
  FAscending = true;
  FTop = 0;
}

void TQvlBookmarkList::Append(int32_t recNo) {
  if (FSize >= FCapacity) Grow();
  // After 5 and 9, appending 7 ends the rising order. FTop does not fall when an entry is deleted,
  // so the test may give up halving early but never keeps it wrongly.
  if (recNo <= FTop || recNo <= 0) FAscending = false;
  FTop = std::max(FTop, recNo);
  FData[static_cast<size_t>(FSize++)] = recNo;
  ++FCount;
}

void TQvlBookmarkList::InsertAt(int32_t index, int32_t recNo) {
  if (index < 0 || index > FSize) return;
  if (FSize >= FCapacity) Grow();
  std::copy_backward(FData.begin() + index, FData.begin() + FSize, FData.begin() + FSize + 1);
  FData[static_cast<size_t>(index)] = recNo;
  // The new entry is not compared with its neighbours, so halving is given up until Clear or Sort;
  // both also set FTop afresh.
  FAscending = false;
  ++FSize;
  ++FCount;
}

void TQvlBookmarkList::DeleteAt(int32_t index) {
  // An index of -1 from Find ends here, so deleting a record that is not listed does nothing.
  if (index < 0 || index >= FSize || FData[static_cast<size_t>(index)] == 0) return;
  // A hole instead of a shift keeps the other indexes and the rising order valid. Deleting 9 from
  // [3, 5, 0, 9] then cuts the size to 2.
  FData[static_cast<size_t>(index)] = 0;
  --FCount;
  while (FSize > 0 && FData[static_cast<size_t>(FSize - 1)] == 0)
    --FSize;
}

void TQvlBookmarkList::Flip(int32_t recNo) {
  const int32_t slot = Find(recNo);
  if (slot < 0)
    Append(recNo);
  else
    DeleteAt(slot);
}

int32_t TQvlBookmarkList::Find(int32_t recNo) const {
  // Without this test a search for 0 would match a hole.
  if (recNo <= 0) return -1;
  if (FAscending) {
    // Halving over [lo, hi); a hole at the middle stands for the next live entry after it.
    int32_t lo = 0, hi = FSize;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      int32_t at = mid;
      while (at < hi && FData[static_cast<size_t>(at)] == 0)
        ++at;
      // Only holes from mid up to hi, so the search goes on below. For 2 in [2, 0, 0, 7]: mid 2
      // meets 7 and sets hi to 2, mid 1 finds only a hole and sets hi to 1, mid 0 matches.
      if (at == hi) {
        hi = mid;
        continue;
      }
      const int32_t v = FData[static_cast<size_t>(at)];
      if (v == recNo) return at;
      if (v < recNo)
        lo = at + 1;
      else
        hi = mid;
    }
    return -1;
  }
  for (int32_t i = 0; i < FSize; ++i)
    if (FData[static_cast<size_t>(i)] == recNo) return i;
  return -1;
}

int32_t TQvlBookmarkList::FindNext(int32_t index) const {
  if (index < 0 || index >= FSize) return -1;
  for (int32_t i = index + 1; i < FSize; ++i)
    if (FData[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

int32_t TQvlBookmarkList::FindPrev(int32_t index) const {
  if (index < 0 || index >= FSize) return -1;
  for (int32_t i = index - 1; i >= 0; --i)
    if (FData[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

int32_t TQvlBookmarkList::FindFirst() const {
  if (FSize == 0) return -1;
  return FData[0] != 0 ? 0 : FindNext(0);
}

int32_t TQvlBookmarkList::FindLast() const {
  if (FSize == 0) return -1;
  // DeleteAt trims trailing holes, but IntersectWithBitArray and SetItem can leave some, hence the
  // walk back.
  return FData[static_cast<size_t>(FSize - 1)] != 0 ? FSize - 1 : FindPrev(FSize - 1);
}

int32_t TQvlBookmarkList::FindSequence(int32_t recNo) const {
  if (recNo <= 0) return -1;
  int32_t live = 0;
  for (int32_t i = 0; i < FSize; ++i) {
    const int32_t v = FData[static_cast<size_t>(i)];
    if (v == recNo) return live;
    if (v != 0) ++live;
  }
  return -1;
}

int32_t TQvlBookmarkList::GetItem(int32_t index) const {
  return index >= 0 && index < FCapacity ? FData[static_cast<size_t>(index)] : 0;
}

void TQvlBookmarkList::SetItem(int32_t index, int32_t value) {
  if (index >= 0 && index < FCapacity) {
    FData[static_cast<size_t>(index)] = value;
    FAscending = false;
  }
}

void TQvlBookmarkList::Compress() {
  if (FSize == FCount) return;
  // Closing up keeps the order of the live entries, so FAscending stays true if it was: [4, 0, 9]
  // becomes [4, 9].
  const auto end = std::remove(FData.begin(), FData.begin() + FSize, 0);
  FSize = static_cast<int32_t>(end - FData.begin());
  FCount = FSize;
}

void TQvlBookmarkList::QuickSort(int32_t lo, int32_t hi) {
  while (lo < hi) {
    const int32_t a = FData[static_cast<size_t>(lo)], b = FData[static_cast<size_t>(hi)],
                  c = FData[static_cast<size_t>((lo + hi + 1) / 2)];
    // The median of first, last and middle entry: 9, 2 and 5 give max(2, min(9, 5)) = 5. Being a
    // value of the range, it stops both scans inside it.
    const int32_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    int32_t i = lo - 1, j = hi + 1;
    for (;;) {
      do
        ++i;
      while (FData[static_cast<size_t>(i)] < pivot);
      do
        --j;
      while (FData[static_cast<size_t>(j)] > pivot);
      if (i >= j) break;
      std::swap(FData[static_cast<size_t>(i)], FData[static_cast<size_t>(j)]);
    }
    // Entries up to p are not above the pivot and those after it not below. Taking lo when i never
    // moved keeps both parts non-empty, so each round shrinks the range.
    const int32_t p = i > lo ? i - 1 : lo;
    // The smaller part recursively, the larger one in this loop: bounded depth.
    if (p - lo < hi - p) {
      QuickSort(lo, p);
      lo = p + 1;
    } else {
      QuickSort(p + 1, hi);
      hi = p;
    }
  }
}

void TQvlBookmarkList::Sort() {
  // Holes must go first, or their zeros would sort to the front.
  Compress();
  QuickSort(0, FSize - 1);
  // Rising strictly unless a record is listed twice.
  FAscending = std::adjacent_find(FData.begin(), FData.begin() + FSize,
                                  std::greater_equal<int32_t>()) == FData.begin() + FSize &&
               (FSize == 0 || FData[0] > 0);
  FTop = FSize > 0 ? FData[static_cast<size_t>(FSize - 1)] : 0;
}

void TQvlBookmarkList::CopyFrom(const TQvlBookmarkList& bookmarks) {
  // Clear would empty the source of a self-copy, so that case only closes the holes.
  if (&bookmarks == this) {
    Compress();
    return;
  }
  Clear();
  for (int32_t i = 0; i < bookmarks.FSize; ++i)
    if (const int32_t v = bookmarks.FData[static_cast<size_t>(i)]) Append(v);
}

void TQvlBookmarkList::CopyFromBitArray(const TQvlBitArray& bitArray) {
  Clear();
  for (int32_t i = 0; i < bitArray.Length(); ++i)
    if (bitArray.TestBit(i)) Append(i + 1);
}

void TQvlBookmarkList::IntersectWithBitArray(const TQvlBitArray& bitArray) {
  for (int32_t i = 0; i < FSize; ++i) {
    int32_t& v = FData[static_cast<size_t>(i)];
    // Bit v - 1 stands for record v. Records beyond the bit array's storage test false and are
    // dropped as well; the holes stay in place.
    if (v != 0 && !bitArray.TestBit(v - 1)) {
      v = 0;
      --FCount;
    }
  }
}

void TQvlBookmarkList::WriteTo(int32_t* buffer) const {
  for (int32_t i = 0; i < FSize; ++i)
    if (const int32_t v = FData[static_cast<size_t>(i)]) *buffer++ = v;
}
