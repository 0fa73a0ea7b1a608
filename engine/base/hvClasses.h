// Containers of fixed-size untyped elements, copied in and out byte-wise: a growable
// array with an optional comparison, a stack on top of it, and a doubly linked list with
// a current position and a stable merge sort.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Negative, zero or positive, like a three-way comparison of the two elements.
using TDynArrayCompareProc = std::function<int32_t(const void* item1, const void* item2)>;
enum class TDynArraySortOrder : uint8_t { dasoNone, dasoAscending, dasoDescending };

class TDynArray {
public:
  TDynArray(int32_t capacity, int32_t itemSize);
  virtual ~TDynArray() = default;
  TDynArray(const TDynArray&) = delete;
  TDynArray& operator=(const TDynArray&) = delete;

  // Room for one more element (the capacity doubles when full, at least one element);
  // answers its index, which the caller fills.
  int32_t Append();
  // With a sort order, an element equal to a stored one raises EListError "Duplicates
  // not allowed." unless Duplicates is set; the element is added at the end.
  virtual void Insert(const void* item);
  void InsertAt(int32_t index, const void* item);
  virtual void Delete(int32_t index);
  // The first index whose element compares equal (bytes equal without CompareProc), or -1.
  virtual int32_t IndexOf(const void* item) const;
  // Without a sort order IndexOf (not found: index := Count); with one, a binary search
  // (not found: index := the last middle element probed, 0 when empty).
  bool FindItem(int32_t& index, const void* item) const;
  void GetItem(int32_t index, void* item) const;
  void PutItem(int32_t index, const void* item);
  void* GetItemAddr(int32_t index);
  const void* GetItemAddr(int32_t index) const;
  // Count := 0; the memory is kept.
  void Clear() { FCount = 0; }

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value) { FAutoSize = value; }
  int32_t Capacity() const { return FCapacity; }
  void SetCapacity(int32_t value);
  const TDynArrayCompareProc& CompareProc() const { return FCompareProc; }
  void SetCompareProc(TDynArrayCompareProc value) { FCompareProc = std::move(value); }
  int32_t Count() const { return FCount; }
  bool Duplicates() const { return FDuplicates; }
  void SetDuplicates(bool value) { FDuplicates = value; }
  int32_t ItemSize() const { return FItemSize; }
  uint8_t* List() { return FList.data(); }
  TDynArraySortOrder SortOrder() const { return FSortOrder; }
  void SetSortOrder(TDynArraySortOrder value) { FSortOrder = value; }

protected:
  void Grow();
  void CheckIndex(int32_t index, int32_t limit) const;
  int32_t Compare(const void* a, const void* b) const;

  bool FAutoSize = true;
  int32_t FCapacity = 0;
  TDynArrayCompareProc FCompareProc;
  int32_t FCount = 0;
  bool FDuplicates = false;
  int32_t FItemSize;
  std::vector<uint8_t> FList;
  TDynArraySortOrder FSortOrder = TDynArraySortOrder::dasoNone;
};

class ThvStack : public TDynArray {
public:
  using TDynArray::TDynArray;
  // One more element on top (growing the storage when full); answers its address for
  // the caller to fill.
  void* Push();
  // Removes the top element (nothing when empty).
  void Pop();
  // The top element's address, null when empty.
  void* Top() { return FCount > 0 ? GetItemAddr(FCount - 1) : nullptr; }
};

// true when data1 must come after data2.
using TDoubleLinkedListCompareFunc = std::function<bool(const void* data1, const void* data2)>;

class TDoubleLinkedList {
public:
  explicit TDoubleLinkedList(int32_t itemSize) : FItemSize(itemSize) {}
  ~TDoubleLinkedList() { Clear(); }
  TDoubleLinkedList(const TDoubleLinkedList&) = delete;
  TDoubleLinkedList& operator=(const TDoubleLinkedList&) = delete;

  // A copy of item before the current node (which stays current, Position + 1); without
  // a current node at the end, and the position becomes Count.
  void Insert(const void* item);
  // Frees the current node; its successor becomes current.
  void Delete();
  void Clear();
  void First();
  void Last();
  // After the last node there is no current node (Position = Count); from there Next
  // goes to the first node.
  void Next();
  void Previous();
  // 0..Count; other values are ignored.
  void SetPosition(int32_t value);
  // Stable top-down merge sort; afterwards positioned at the first node.
  void Sort(const TDoubleLinkedListCompareFunc& compareFunc);

  void* Data() { return FCurrent ? FCurrent->Data.data() : nullptr; }
  int32_t ItemSize() const { return FItemSize; }
  bool Empty() const { return FFirst == nullptr; }
  int32_t Count() const { return FCount; }
  int32_t Position() const { return FPosition; }

private:
  struct TNode {
    TNode* Prev = nullptr;
    TNode* Next = nullptr;
    std::vector<uint8_t> Data;
  };
  static TNode* MergeSort(TNode* head, int32_t count, const TDoubleLinkedListCompareFunc& cmp);

  int32_t FItemSize;
  TNode* FFirst = nullptr;
  TNode* FLast = nullptr;
  TNode* FCurrent = nullptr;
  int32_t FCount = 0;
  int32_t FPosition = 0;
};
