// The classic B-tree of fixed-size unique keys behind index files: keys live in inner
// pages and leaves, the root is always page 1, page 0 holds the tree header after the
// owner's own header, and freed pages are chained for reuse (level 3 and above).
#pragma once

#include "QvlTreeBase.h"

#include <array>
#include <functional>
#include <vector>

class TQvlStoragePageSite;

class TQvlBTree : public TQvlTreeBase {
public:
  TQvlBTree(TQvlClientStorage* storage, int16_t version, int32_t offset, TVglFun less);
  static std::unique_ptr<TQvlBTree> CreateCopy(const TQvlBTree& tree, TQvlClientStorage* storage);
  ~TQvlBTree() override;

  void SetItemSize(int32_t keySize) { FKeySize = keySize; }

  int16_t GetVersion() override { return FVersion; }
  int32_t GetHeight() override;
  int64_t GetItemCount() override { return MaxItemCount(); }
  int32_t GetOffset() override { return FOffset; }
  int32_t GetHeaderSize() override { return HeaderSizeOf(FVersion); }
  int64_t GetSize() override;
  int32_t GetPageSize() override { return FPageSize; }
  int32_t CalcPageSize(int16_t version, int32_t maxKeySize, int64_t capacity) override {
    return CalcPageSizeFor(version, maxKeySize, capacity);
  }
  int64_t CalcCapacity(int16_t version, int32_t pageSize, int32_t keySize) override {
    return CalcCapacityFor(version, pageSize, keySize);
  }
  static int32_t CalcPageSizeFor(int16_t version, int32_t maxKeySize, int64_t capacity);
  static int64_t CalcCapacityFor(int16_t version, int32_t pageSize, int32_t keySize);
  static int32_t HeaderSizeOf(int16_t version) { return version >= 4 ? 24 : 14; }

  std::unique_ptr<TQvlTreeBase> Clone(TQvlClientStorage* storage) override;
  void New(int32_t pageSize, void* compareParam) override;
  void Open(void* compareParam) override;
  void Preload() override;
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;
  bool Check(int32_t& itemCount, int32_t& wrongSortCount) override;
  int32_t FindFirst(void* item, int32_t maxSize) override;
  int32_t FindLast(void* item, int32_t maxSize) override;
  int32_t FindNext(const void* item, void* succItem, int32_t succSize) override;
  int32_t FindPrev(const void* item, void* prevItem, int32_t prevSize) override;
  int32_t Find(const void* item, void* foundItem, int32_t foundSize) override;
  int32_t CalcItemSequenceNo(const void* item) override;
  void Insert(const void* item, int32_t itemSize) override;
  // The caller's inserts come after every key (until it says otherwise): each goes to the
  // end of the rightmost leaf without a comparison.
  void SetInsertsInOrder(bool on) override { FInOrder = on; }
  bool Delete(const void* item) override;
  bool Replace(const void* oldItem, const void* newItem, int32_t newSize) override;
  void Clear() override;

  void ReadUserData(int32_t offset, void* data, int32_t size);
  void WriteUserData(int32_t offset, const void* data, int32_t size);

  bool IsOpen() const;
  int32_t TreeError() const { return FTreeError; }
  int32_t Order() const { return FOrder; }
  int32_t PageCapacity() const { return FPageCapacity; }
  int32_t KeySize() const { return FKeySize; }
  int64_t MaxItemCount();

private:
  static constexpr int32_t MaxDepth = 30;
  // A full page shares with a neighbour that has at least capacity / this free slots.
  static constexpr int32_t SpillRoomDivisor = 32;

  bool Small() const { return FVersion < 4; }
  int32_t ChildSize() const { return Small() ? 2 : 4; }
  int32_t MaxPageCount() const { return Small() ? 32766 : 1073741822; }
  bool Less(const void* a, const void* b) const { return FLess(a, b, FCompareParam); }
  // Whether every path page above depth is the last (right) or first (left) child.
  bool OnEdge(int32_t depth, bool right);

  // Header fields in page 0.
  int32_t HeaderInt(int32_t offset, int32_t size);
  void SetHeaderInt(int32_t offset, int32_t size, int32_t value);
  int32_t TreePageCount();
  void SetTreePageCount(int32_t n);
  void SetHeight(int32_t h);
  int32_t FreeListHead();
  void SetFreeListHead(int32_t p);
  void ComputeLayout();

  // A tree page in memory.
  int32_t Count(const uint8_t* m) const;
  void SetCount(uint8_t* m, int32_t n) const;
  int32_t ChildAt(const uint8_t* p) const;
  void SetChildAt(uint8_t* p, int32_t child) const;
  uint8_t* ItemPtr(uint8_t* m, int32_t k) const { return m + FDataOffset + (k - 1) * FItemSize; }
  int32_t Child(uint8_t* m, int32_t k) const {
    return k == 0 ? ChildAt(m) : ChildAt(ItemPtr(m, k));
  }
  uint8_t* KeyPtr(uint8_t* m, int32_t k) const { return ItemPtr(m, k) + ChildSize(); }

  // The page at its place on the path; prefetched whole unless only its end is read.
  uint8_t* LoadAt(int32_t depth, int32_t pageNo, bool prefetch = true);
  bool OnPath(int32_t depth, int32_t pageNo) const;
  uint8_t* PathPage(int32_t depth);
  int32_t SearchPage(uint8_t* m, const void* key, bool& found);
  bool Locate(const void* key, bool& found);
  // The path to the place after the last key.
  void LocateEnd();
  int32_t AllocPage();
  void FreePage(int32_t pageNo);
  void CopyPage(int32_t fromPage, int32_t toPage);
  void InsertAt(int32_t depth, int32_t index, const uint8_t* item);
  // How a full page that is not the root took the carried item with a neighbour.
  enum class TSpill { None, Shared, Split };
  TSpill Spill(int32_t depth, int32_t index, int32_t& parentIndex);
  void RemoveAt(uint8_t* m, int32_t k);
  void RemoveLocated();
  void Underflow(int32_t depth);
  void CopyKey(const uint8_t* key, void* dest, int32_t size) const;
  int32_t NextOnPath(int32_t depth, void* dest, int32_t size);
  // The key after the path's end (the place kept on it), or nullptr at the tree's end.
  uint8_t* NextKeyOnPath(int32_t depth);
  // The key a search answered lies at the end of the path: depth, its index there.
  void KeepPlace(int32_t depth, int32_t index);
  // Whether the path still ends on item: nothing changed since the place was kept and the
  // key there is item's bytes. A step from item then starts there without a descent.
  bool AtPlace(const void* item);
  // Locate for a key that lies inside the leaf the kept place is on: false (nothing done)
  // when there is no such leaf or the key is not strictly between its first and last key.
  bool LocateInKeptLeaf(const void* key, bool& found);
  int32_t Leftmost(int32_t depth, int32_t pageNo, bool last);
  bool Walk(int32_t depth, int32_t pageNo, int32_t& pagesLeft,
            const std::function<bool(const uint8_t*)>& visit);
  void WalkAll(const std::function<bool(const uint8_t*)>& visit);
  void ReleasePath();
  [[noreturn]] void Fail(int32_t treeError, const char* text);

  TQvlClientStorage* FStorage;
  int16_t FVersion;
  int32_t FOffset;
  TVglFun FLess;
  bool FInOrder = false;
  void* FCompareParam = nullptr;
  int32_t FHeightOffset = 0, FPageCountOffset = 0, FNextPageOffset = 0;
  int32_t FPageSize = 0, FKeySize = 0, FItemSize = 0, FOrder = 0, FPageCapacity = 0;
  int32_t FTreeError = 0;
  int32_t FCountOffset = 0, FDataOffset = 0;
  std::unique_ptr<TQvlStoragePageSite> FHeaderPage;
  std::unique_ptr<TQvlStoragePageSite> FWork;
  std::array<std::unique_ptr<TQvlStoragePageSite>, MaxDepth + 2> FPathSites;
  std::array<int32_t, MaxDepth + 2> FPathIndex{};
  int32_t FDepth = 0;
  // The path ends on the key the last Find or FindNext answered, and the storage's change
  // count then (changes through any tree object of the file, or seen from other processes,
  // raise it). Any page loaded onto the path since forgets it.
  bool FPlaceKept = false;
  uint64_t FPlaceChanges = 0;
  std::vector<uint8_t> FItem, FMoving, FScratch, FCarry, FCombined;
};
