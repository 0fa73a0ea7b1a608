// The paged search tree that index files and full-text indexes use without knowing which
// kind they hold: the classic B-tree or the B+tree.
#pragma once

#include <cstdint>
#include <memory>

class TQvlClientStorage;

// The owner's key order: true when Item1 sorts before Item2. Self is the owner's object,
// Param the compare parameter handed to New or Open.
struct TVglFun {
  bool (*Fn)(void* Self, const void* Item1, const void* Item2, void* Param) = nullptr;
  void* Self = nullptr;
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
  virtual void Insert(const void* item, int32_t itemSize) = 0;
  virtual bool Delete(const void* item) = 0;
  virtual void Clear() = 0;
  virtual void BulkInsert() {}

  int32_t Offset() { return GetOffset(); }
  int32_t HeaderSize() { return GetHeaderSize(); }
  int16_t Version() { return GetVersion(); }
  int32_t Height() { return GetHeight(); }
  int64_t ItemCount() { return GetItemCount(); }
  int64_t Size() { return GetSize(); }
  int32_t PageSize() { return GetPageSize(); }
};
