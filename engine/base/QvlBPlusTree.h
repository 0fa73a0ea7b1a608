// The paged B+tree behind variable-size index files and B+tree data files: all items
// live in chained leaves, inner pages hold separator keys, items have variable sizes and
// are ordered by the owner's comparison. Duplicates are kept, a new one after the equal
// ones.
#pragma once

#include "QvlTreeBase.h"

#include <algorithm>
#include <functional>
#include <vector>

class TQvlStoragePageSite;

class TQvlBPlusTree : public TQvlTreeBase {
public:
  TQvlBPlusTree(TQvlClientStorage* storage, int16_t version, int32_t offset, TVglFun less);
  TQvlBPlusTree(TQvlClientStorage* storage, const TQvlBPlusTree& source);
  ~TQvlBPlusTree() override;

  static constexpr int32_t HeaderSize = 22;

  int16_t GetVersion() override { return 6; }
  int32_t GetHeight() override;
  int64_t GetItemCount() override;
  int32_t GetOffset() override { return FOffset; }
  int32_t GetHeaderSize() override { return HeaderSize; }
  int64_t GetSize() override { return 0; }
  int32_t GetPageSize() override;
  int32_t CalcPageSize(int16_t, int32_t, int64_t) override { return 4096; }
  int64_t CalcCapacity(int16_t, int32_t, int32_t) override { return 2147483647; }
  std::unique_ptr<TQvlTreeBase> Clone(TQvlClientStorage* storage) override;
  void New(int32_t pageSize, void* compareParam) override;
  void Open(void* compareParam) override;
  void Preload() override;
  // Walks the leaves from the first, item by item, without a search per step.
  void WalkItems(void* item, int32_t maxSize, const std::function<bool()>& visit) override;
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;
  bool Check(int32_t& itemCount, int32_t& wrongSortCount) override;
  int32_t FindFirst(void* item, int32_t maxSize) override;
  int32_t FindLast(void* item, int32_t maxSize) override;
  int32_t FindAt(int64_t position, void* item, int32_t maxSize) override;
  int32_t FindNext(const void* item, void* succItem, int32_t succSize) override;
  int32_t FindPrev(const void* item, void* prevItem, int32_t prevSize) override;
  int32_t Find(const void* item, void* foundItem, int32_t foundSize) override;
  int32_t CalcItemSequenceNo(const void* item) override;
  void Insert(const void* item, int32_t itemSize) override;
  bool Delete(const void* item) override;
  bool Replace(const void* oldItem, const void* newItem, int32_t newSize) override;
  void Clear() override;
  void SetInsertsInOrder(bool on) override { FInOrder = on; }

  bool IsOpen() const { return FHeaderPageSite != nullptr; }
  bool IsEmpty() { return GetHeight() == 0; }
  int32_t PageCount();
  // The largest item a page of this tree takes: a full page always splits into two
  // halves that can take one more.
  int32_t MaxItemSize();
  // The most bytes the order reads from an item it compares: an index key's full size,
  // where the key parts' own lengths say where a stored item ends. 0 (the default, unless
  // the order compares fixed byte keys) for an order that reads only an item's own bytes.
  void SetItemReach(int32_t reach) { FItemReach = std::max(reach, 0); }
  // Whether no two items of a sound tree compare equal (an index's items end in the number
  // of their record): a step from the place then takes the neighbour without comparing it.
  void SetDistinctItems(bool distinct) { FDistinctItems = distinct; }
  // Whether every item of a leaf begins with a number that is never 0 (an index key's
  // record number): a leaf read from the file with an item that begins with four zero bytes
  // (a run of zeros written over the page) is then a damaged page.
  void SetItemsNumbered(bool numbered) { FItemsNumbered = numbered; }

private:
  struct TPath {
    std::unique_ptr<TQvlStoragePageSite> Site;
    int32_t Index = 0; // inner levels: the child taken
  };

  bool Less(const void* a, const void* b) const { return FOnIsLess(a, b, FIsLessParam); }
  // The item at p (size bytes, within its page) as the order may read it: itself, or a copy
  // padded with zeros when it is shorter than the order's reach.
  const uint8_t* Bounded(const uint8_t* p, int32_t size) const {
    return size >= FItemReach ? p : PaddedCopy(p, size);
  }
  const uint8_t* PaddedCopy(const uint8_t* p, int32_t size) const;
  // Whether every path page above level is the last (right) or first (left) child.
  bool OnEdge(int32_t level, bool right);
  // Loads pageNo into site and checks its item table once per reading from the file.
  uint8_t* LoadChecked(TQvlStoragePageSite& site, int32_t pageNo, bool leaf);
  int32_t HeaderInt(int32_t offset, int32_t size);
  void SetHeaderInt(int32_t offset, int32_t size, int32_t value);
  void SetHeight(int32_t h) { SetHeaderInt(4, 2, h); }
  int32_t Root() { return HeaderInt(6, 4); }
  void SetRoot(int32_t p) { SetHeaderInt(6, 4, p); }

  // Page layout helpers.
  int32_t PS() const { return FPageSize; }
  int32_t Count(const uint8_t* m) const;
  int32_t End(const uint8_t* m, int32_t k) const;
  int32_t Start(const uint8_t* m, int32_t prefix, int32_t k) const;
  void SetEnd(uint8_t* m, int32_t k, int32_t end) const;
  void SetCount(uint8_t* m, int32_t n) const;
  int32_t Used(const uint8_t* m, int32_t prefix) const;
  int32_t FreeSpace(const uint8_t* m, int32_t prefix) const;
  void CheckPage(const uint8_t* m, int32_t prefix) const;
  void CheckNumbered(const uint8_t* m) const;
  void CheckItem(const uint8_t* m, int32_t prefix, int32_t k) const;
  const uint8_t* ItemAt(const uint8_t* m, int32_t prefix, int32_t k, int32_t& size) const;
  // Leaf item k, checked and Bounded for a comparison.
  const uint8_t* LeafItem(const uint8_t* m, int32_t k) const;
  // Whether item has the very bytes of leaf item k as the order reads them: then the two
  // are equal without a comparison (a step from the place is given the item found there).
  bool SameBytes(const void* item, const uint8_t* m, int32_t k) const;
  int32_t ChildOf(const uint8_t* m, int32_t k) const;
  void InsertBytes(uint8_t* m, int32_t prefix, int32_t index, const uint8_t* data, int32_t size);
  void RemoveItem(uint8_t* m, int32_t prefix, int32_t index);
  int32_t Bound(const uint8_t* m, bool leaf, const void* key, bool upper) const;
  int32_t UpperBound(const uint8_t* m, bool leaf, const void* key) const {
    return Bound(m, leaf, key, true);
  }
  int32_t LowerBound(const uint8_t* m, bool leaf, const void* key) const {
    return Bound(m, leaf, key, false);
  }

  TPath& Level(int32_t level);
  uint8_t* LoadLevel(int32_t level, int32_t pageNo);
  // The same with the header's page count and height, read once by the caller.
  uint8_t* LoadLevel(int32_t level, int32_t pageNo, int32_t pageCount, int32_t height);
  bool OnPath(int32_t level, int32_t pageNo) const;
  uint8_t* Mem(int32_t level);
  // rightmost: the last child of every page is taken, without a comparison.
  void Descend(const void* key, bool lowerBound = false, bool rightmost = false);
  // Whether the key is not below the page's last item (false for an empty page).
  bool AtOrAfterLast(const uint8_t* m, bool leaf, const void* key) const;
  int32_t NewPage(TQvlStoragePageSite& site);
  void ReleasePage(int32_t pageNo);
  void InsertAt(int32_t level, int32_t index, const uint8_t* data, int32_t size);
  // A full page's neighbour with at least 1/ShareRoom of a page free takes part of its items
  // instead of a split.
  static constexpr int32_t ShareRoom = 8;
  bool Share(int32_t level, int32_t index, const uint8_t* data, int32_t size);
  int32_t Locate(const void* item);
  void RemoveLocated(int32_t k);
  void Rebalance(int32_t level);
  bool Merge(int32_t level, int32_t left);
  int32_t Fill(const uint8_t* m, int32_t prefix) const;
  bool Edge(int32_t fromLevel, bool next);
  int32_t CopyOut(int32_t level, int32_t k, void* dest, int32_t size);
  // FindNext and FindPrev: the item stepped from, and the step's direction (1 next, -1
  // previous, 0 none). In a tree of distinct items CopyOut then refuses an answer that
  // does not lie beyond the item: a walk must move on at every step, or it would go round.
  const void* FStepFrom = nullptr;
  int32_t FStepDir = 0;
  bool Walk(int32_t level, int32_t pageNo, int32_t& pagesLeft,
            const std::function<bool(const uint8_t*, int32_t)>& visit);
  void WalkAll(const std::function<bool(const uint8_t*, int32_t)>& visit);
  void AddItemCount(int32_t delta);
  void UnloadPath();
  // A step from the place of the last item a search answered, without a descent: 0 when
  // it answered, 2 when only a descent can (the place is stale, the step leaves the
  // leaves' chain, or the item is not the one at the place).
  int32_t StepFromPlace(const void* item, bool next, void* dest, int32_t size);
  void ForgetPlace() { FPlacePage = -1; }

  TQvlClientStorage* FStorage;
  int32_t FOffset;
  TVglFun FOnIsLess;
  void* FIsLessParam = nullptr;
  std::unique_ptr<TQvlStoragePageSite> FHeaderPageSite;
  std::unique_ptr<TQvlStoragePageSite> FWorkPageSite;
  std::unique_ptr<TQvlStoragePageSite> FSiblingSite;
  int16_t FValueSize = 0;
  int32_t FPageSize = 0;
  std::vector<TPath> FPages;
  std::vector<uint8_t> FScratch;
  std::vector<int32_t> FShareEnds; // Share's item ends in FScratch
  int32_t FItemReach = 0;
  bool FDistinctItems = false;
  bool FItemsNumbered = false;
  // Zeros beyond the first FPaddedUsed bytes.
  mutable std::vector<uint8_t> FPadded;
  mutable int32_t FPaddedUsed = 0;
  // The last insert went to the right edge of every level: the next one tries it first.
  bool FAscending = false;
  // Every insert comes after the last item (SetInsertsInOrder): no comparison is made.
  bool FInOrder = false;
  // The pages of the path the last insert in order took along the right edge, and the
  // storage's change count after it: while the count stays and the path's sites hold those
  // pages with the last child taken, the next insert in order takes the path without a
  // descent. Empty when no path is kept.
  std::vector<int32_t> FEdgePages;
  uint64_t FEdgeChanges = 0;
  bool EdgeKept(uint64_t changes);
  // The leaf and slot of the last item a search answered, and the storage's change count
  // then: a next or prior step starts there while no change happened since.
  int32_t FPlacePage = -1;
  int32_t FPlaceSlot = 0;
  uint64_t FPlaceChanges = 0;
  // An empty leaf beside other leaves: sound when the leaves hold the items the header
  // counts (a leaf that could not merge under a parent without separators, later moved
  // beside others by a merge or share of its parent), else a leaf that lost its items.
  // Raises for the second; the storage's change count of the last walk that found the
  // count whole spares a walk per descent.
  void CheckEmptyLeaf();
  uint64_t FLeavesWholeAt = ~uint64_t(0);
};
