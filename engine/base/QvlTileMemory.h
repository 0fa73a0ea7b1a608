// The memory of the page cache's tile buffers. Buffers are carved out of 2 MB blocks that
// the system may back with huge pages: a cache of a hundred megabytes then needs a few dozen
// address translations instead of tens of thousands, and a page visit rarely waits for
// one. Called under the page manager's lock only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class TQvlTileMemory {
public:
  // The size of a block, and its alignment.
  static constexpr size_t BlockSize = size_t(2) << 20;
  // Buffers larger than this are allocated one by one.
  static constexpr int32_t MaxCarvedSize = int32_t(BlockSize / 4);

  TQvlTileMemory() = default;
  ~TQvlTileMemory();
  TQvlTileMemory(const TQvlTileMemory&) = delete;
  TQvlTileMemory& operator=(const TQvlTileMemory&) = delete;

  // A buffer of size bytes (contents undefined), aligned to 64 bytes at least (a buffer of
  // a block: to the largest power of two that divides its size); raises std::bad_alloc.
  uint8_t* Take(int32_t size);
  // Gives back a buffer that Take answered for the same size. Its memory leaves the process
  // at once, so that what is resident stays what the cache holds: a block whose buffers are
  // all back is released, the bytes of a single buffer are returned to the system.
  void Give(uint8_t* buffer, int32_t size);

  // While a batch is open (they nest), the pages of buffers given back leave the process
  // when it closes, neighbours in one call, and those of a block given back whole meanwhile
  // go with the block: a cache emptied at once returns its blocks, not buffer by buffer.
  // A buffer taken again meanwhile keeps its pages.
  void BeginBatch() { ++FBatchDepth; }
  void EndBatch();
  class TBatch {
  public:
    explicit TBatch(TQvlTileMemory& memory) : FMemory(memory) { FMemory.BeginBatch(); }
    ~TBatch() { FMemory.EndBatch(); }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

  private:
    TQvlTileMemory& FMemory;
  };

  // Blocks held now, and whether buffers are carved from blocks at all (not under the
  // address sanitizer, where each is a heap block of its own).
  size_t BlockCount() const { return FBlocks.size(); }
  static bool CarvesBuffers();

private:
  struct TBlock {
    int32_t Size = 0;     // the size of its buffers
    int32_t Used = 0;     // buffers handed out
    int32_t Carved = 0;   // buffers carved so far (from the start)
    std::vector<int32_t> Free; // given back, by index
  };
  static uint8_t* MapBlock(bool huge);
  static void UnmapBlock(uint8_t* base);

  // Returns the whole system pages of a buffer given back: now, or at the batch's end.
  void ReturnPages(uint8_t* buffer, int32_t size);

  std::map<uint8_t*, TBlock> FBlocks; // by base address
  int32_t FBatchDepth = 0;
  // Page ranges [first, second) whose return the open batch holds back.
  std::vector<std::pair<uintptr_t, uintptr_t>> FPendingPages;
  // Per buffer size, the blocks that still have room.
  std::map<int32_t, std::vector<uint8_t*>> FRoomy;
};
