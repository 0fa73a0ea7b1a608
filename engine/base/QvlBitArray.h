// Record sets: bit arrays (bit i stands for record i + 1, bit i mod 8 of byte i div 8,
// least significant first) and bookmark lists (record numbers in walking order, with
// holes left by deletions).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TQvlBitArray {
public:
  // length bits, all zero, in storage of its own.
  explicit TQvlBitArray(int32_t length, bool autoGrow = false);
  // Wraps data without owning it: bits 0..highestBit, no auto-grow.
  static std::unique_ptr<TQvlBitArray> CreateWrapper(int32_t highestBit, uint8_t* data);
  // Same length and auto-grow flag; a wrapper's copy wraps the same bytes.
  static std::unique_ptr<TQvlBitArray> CreateCopy(const TQvlBitArray& source);
  std::unique_ptr<TQvlBitArray> Clone() const { return CreateCopy(*this); }
  TQvlBitArray(const TQvlBitArray&) = delete;
  TQvlBitArray& operator=(const TQvlBitArray&) = delete;

  int32_t Length() const { return FLength; }
  // Grows the storage (new bytes zero) when needed; storage never shrinks. A wrapper that
  // must grow copies its bytes into storage of its own first.
  void SetLength(int32_t value);
  int32_t MaxBytes() const { return FByteCount; }
  bool AutoGrow() const { return FAutoGrow; }
  bool IsWrapper() const { return FWrapper; }
  uint8_t* Data() { return FData; }
  const uint8_t* Data() const { return FData; }

  // Beyond the length an auto-growing array grows to twice its length (or index + 1);
  // a bit outside the storage of an array that does not grow is ignored.
  void AssignBit(int32_t index, bool value);
  void SetBit(int32_t index) { AssignBit(index, true); }
  void ResetBit(int32_t index) { AssignBit(index, false); }
  // False outside the storage, negative indexes included.
  bool TestBit(int32_t index) const;
  bool GetBit(int32_t index) const { return TestBit(index); }

  void Clear();
  // Exactly the bits 0..length-1 set.
  void Fill();
  // Every byte inverted, the bits beyond the length in the last byte included.
  void InvertBits();
  // Set bits in all bytes held.
  int32_t nBits() const;

  // b1 changed over the first min(byte counts) bytes; answer that byte count.
  static int32_t AndBitArray(TQvlBitArray& b1, const TQvlBitArray& b2);
  static int32_t OrBitArray(TQvlBitArray& b1, const TQvlBitArray& b2);
  static int32_t AndNotBitArray(TQvlBitArray& b1, const TQvlBitArray& b2);
  static int32_t OrNotBitArray(TQvlBitArray& b1, const TQvlBitArray& b2);
  static int32_t AssignBitArray(TQvlBitArray& dest, const TQvlBitArray& src);

  // A process-wide table of 16 saved arrays, slot n mod 16.
  void ToSysBits(int n) const;
  void FromSysBits(int n);

private:
  TQvlBitArray() = default;
  template <class Op> static int32_t Combine(TQvlBitArray& b1, const TQvlBitArray& b2, Op op);

  bool FAutoGrow = false;
  int32_t FLength = 0;
  uint8_t* FData = nullptr;
  int32_t FByteCount = 0;
  bool FWrapper = false;
  std::vector<uint8_t> FStorage; // the bytes when not a wrapper
};

class TQvlBookmarkList {
public:
  // capacity is a hint: the first storage holds 1024 slots.
  explicit TQvlBookmarkList(int32_t capacity = 0);

  int32_t Count() const { return FCount; } // live entries
  int32_t Size() const { return FSize; }   // used slots, live entries and holes
  int32_t Capacity() const { return FCapacity; }
  void SetCapacity(int32_t newCapacity);
  void Shrink();
  void Clear();

  void Append(int32_t recNo);
  // Slots index..Size-1 move up one; an index outside 0..Size is ignored.
  void InsertAt(int32_t index, int32_t recNo);
  // The slot becomes a hole; trailing holes are cut off Size.
  void DeleteAt(int32_t index);
  void Delete(int32_t recNo) { DeleteAt(Find(recNo)); }
  void Flip(int32_t recNo);

  int32_t Find(int32_t recNo) const;
  int32_t FindFirst() const;
  int32_t FindLast() const;
  int32_t FindNext(int32_t index) const;
  int32_t FindPrev(int32_t index) const;
  // Position of recNo among the live entries, or -1.
  int32_t FindSequence(int32_t recNo) const;

  // Direct slot access; Count is not adjusted. Slots outside the storage read as 0 and
  // are not written.
  int32_t GetItem(int32_t index) const;
  void SetItem(int32_t index, int32_t value);

  void Compress();
  // Compress, then ascending by record number.
  void Sort();
  void CopyFrom(const TQvlBookmarkList& bookmarks);
  void CopyFromBitArray(const TQvlBitArray& bitArray);
  void IntersectWithBitArray(const TQvlBitArray& bitArray);
  // The live entries in order as consecutive 32-bit integers (Count of them).
  void WriteTo(int32_t* buffer) const;

private:
  void Grow();
  void QuickSort(int32_t lo, int32_t hi);

  int32_t FCount = 0;
  int32_t FSize = 0;
  int32_t FCapacity = 0;
  std::vector<int32_t> FData;
  // The live entries rise strictly (as a list in record-number order does), so Find can
  // halve: FTop is the largest entry put in since. Lost by InsertAt and SetItem.
  bool FAscending = true;
  int32_t FTop = 0;
};
