// The paged search tree that index files and full-text indexes use without knowing which
// kind they hold: the classic B-tree or the B+tree.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class TQvlClientStorage;

// The order of keys that are plain byte strings: the first size bytes compared as
// unsigned bytes, as memcmp does, eight at a time.
inline bool ByteKeyLess(const void* a, const void* b, int32_t size) {
  const auto* p = static_cast<const uint8_t*>(a);
  const auto* q = static_cast<const uint8_t*>(b);
  int32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y;
    }
  }
  for (; i < size; ++i)
    if (p[i] != q[i]) return p[i] < q[i];
  return false;
}

// Asks the processor for a whole page before a binary search visits it: the probes of
// the search then wait for one memory access instead of one each.
inline void PrefetchPage(const uint8_t* page, int32_t size) {
  for (int32_t offset = 0; offset < size; offset += 64)
    __builtin_prefetch(page + offset);
}

// The owner's key order: true when Item1 sorts before Item2. Self is the owner's object,
// Param the compare parameter handed to New or Open.
//
// ByteKeySize > 0 says that the order is that of the first ByteKeySize bytes compared as
// unsigned bytes (ByteKeyLess): the trees then compare inline, without a call per
// comparison, and Fn is not called. TVglFun::Bytes makes such an order.
struct TVglFun {
  bool (*Fn)(void* Self, const void* Item1, const void* Item2, void* Param) = nullptr;
  void* Self = nullptr;
  int32_t ByteKeySize = 0;

  static TVglFun Bytes(int32_t size) {
    TVglFun f;
    f.Fn = [](void* self, const void* a, const void* b, void*) {
      return ByteKeyLess(a, b, int32_t(reinterpret_cast<intptr_t>(self)));
    };
    f.Self = reinterpret_cast<void*>(intptr_t(size));
    f.ByteKeySize = size;
    return f;
  }
  bool operator()(const void* a, const void* b, void* param) const {
    return ByteKeySize > 0 ? ByteKeyLess(a, b, ByteKeySize) : Fn(Self, a, b, param);
  }
};

class TQvlTreeBase {
public:
  virtual ~TQvlTreeBase() = default;

  virtual int16_t GetVersion() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int64_t GetItemCount() = 0;
  virtual int32_t GetOffset() = 0;
  virtual int32_t GetHeaderSize() = 0;
  virtual int64_t GetSize() = 0;
  virtual int32_t GetPageSize() = 0;
  virtual int32_t CalcPageSize(int16_t version, int32_t maxKeySize, int64_t capacity) = 0;
  virtual int64_t CalcCapacity(int16_t version, int32_t pageSize, int32_t keySize) = 0;
  virtual std::unique_ptr<TQvlTreeBase> Clone(TQvlClientStorage* storage) = 0;
  virtual void New(int32_t pageSize, void* compareParam) = 0;
  virtual void Open(void* compareParam) = 0;
  virtual void Preload() = 0;
  virtual void Flush() = 0;
  virtual void Undo() = 0;
  virtual void Update() = 0;
  virtual void UpdateDir() = 0;
  virtual void Close() = 0;
  // Walks every item in key order. False when the structure could not be walked.
  virtual bool Check(int32_t& itemCount, int32_t& wrongSortCount) = 0;
  // Results of the searches: 0 found, 1 nothing there, -1 the given item is not in the tree.
  virtual int32_t FindFirst(void* item, int32_t maxSize) = 0;
  virtual int32_t FindLast(void* item, int32_t maxSize) = 0;
  virtual int32_t FindNext(const void* item, void* succItem, int32_t succSize) = 0;
  virtual int32_t FindPrev(const void* item, void* prevItem, int32_t prevSize) = 0;
  virtual int32_t Find(const void* item, void* foundItem, int32_t foundSize) = 0;
  virtual int32_t CalcItemSequenceNo(const void* item) = 0;
  // The item at position (0 the first) in key order: 0 found, 1 nothing there, -1 when the
  // tree finds no position faster than a walk from its first item would.
  virtual int32_t FindAt(int64_t position, void* item, int32_t maxSize) {
    (void)position, (void)item, (void)maxSize;
    return -1;
  }
  // Walks the items in key order from the first: each is copied into item (maxSize bytes
  // at most) and visit is called, until it answers false or the items end. Raises as the
  // searches do on a damaged structure. This default steps with FindFirst and FindNext.
  virtual void WalkItems(void* item, int32_t maxSize, const std::function<bool()>& visit) {
    if (FindFirst(item, maxSize) != 0) return;
    std::vector<uint8_t> previous(static_cast<size_t>(maxSize), 0);
    do {
      if (!visit()) return;
      std::memcpy(previous.data(), item, size_t(maxSize));
    } while (FindNext(previous.data(), item, maxSize) == 0);
  }
  virtual void Insert(const void* item, int32_t itemSize) = 0;
  virtual bool Delete(const void* item) = 0;
  // Puts newItem in oldItem's place, or deletes oldItem and inserts newItem where a tree
  // cannot keep the place. True when oldItem was there.
  virtual bool Replace(const void* oldItem, const void* newItem, int32_t newSize) {
    const bool had = Delete(oldItem);
    Insert(newItem, newSize);
    return had;
  }
  virtual void Clear() = 0;
  virtual void BulkInsert() {}
  // While on, the caller inserts every item after the tree's last one in its order: a tree
  // may then put it at the end without comparing. The caller answers for the order; an
  // item below the last one would leave the tree out of order.
  virtual void SetInsertsInOrder(bool on) { (void)on; }

  int32_t Offset() { return GetOffset(); }
  int32_t HeaderSize() { return GetHeaderSize(); }
  int16_t Version() { return GetVersion(); }
  int32_t Height() { return GetHeight(); }
  int64_t ItemCount() { return GetItemCount(); }
  int64_t Size() { return GetSize(); }
  int32_t PageSize() { return GetPageSize(); }
};
