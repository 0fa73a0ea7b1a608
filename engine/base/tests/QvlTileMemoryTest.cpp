// The tile buffers' memory: buffers carved from blocks never overlap, blocks go back to the
// system with their last buffer, and a buffer given back leaves the process's resident memory.
#include "QvlTileMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace {

// Resident memory of this process in bytes.
int64_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  int64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * 4096;
}

struct TBuffer {
  uint8_t* Memory;
  int32_t Size;
};

} // namespace

TEST(TileMemoryTest, BuffersOfMixedSizesKeepTheirBytesAndBlocksLeaveWithTheirLastBuffer) {
  TQvlTileMemory memory;
  std::vector<TBuffer> buffers;
  std::mt19937 rng(5);
  // Sizes of one and of several tiles, and one above the carved sizes.
  const int32_t sizes[] = {4096, 8192, 512, 65536, TQvlTileMemory::MaxCarvedSize + 4096};
  auto fill = [](const TBuffer& b) {
    std::memset(b.Memory, int(uintptr_t(b.Memory) >> 9 & 0xff), size_t(b.Size));
  };
  auto intact = [](const TBuffer& b) {
    const auto v = uint8_t(uintptr_t(b.Memory) >> 9 & 0xff);
    for (int32_t i = 0; i < b.Size; ++i)
      if (b.Memory[i] != v) return false;
    return true;
  };
  for (int round = 0; round < 6000; ++round) {
    if (buffers.empty() || rng() % 3 != 0) {
      const int32_t size = sizes[rng() % (round % 500 == 0 ? 5 : 4)];
      buffers.push_back({memory.Take(size), size});
      fill(buffers.back());
    } else {
      const size_t k = rng() % buffers.size();
      ASSERT_TRUE(intact(buffers[k])) << "size " << buffers[k].Size;
      memory.Give(buffers[k].Memory, buffers[k].Size);
      buffers[k] = buffers.back();
      buffers.pop_back();
    }
  }
  for (const TBuffer& b : buffers)
    ASSERT_TRUE(intact(b)) << "size " << b.Size;
  if (TQvlTileMemory::CarvesBuffers()) {
    // Every block holds buffers of one size: no more blocks than the buffers need, plus one
    // partly used block per size.
    size_t bytes = 0;
    for (const TBuffer& b : buffers)
      if (b.Size <= TQvlTileMemory::MaxCarvedSize) bytes += size_t(b.Size);
    EXPECT_GE(memory.BlockCount(), (bytes + TQvlTileMemory::BlockSize - 1) / TQvlTileMemory::BlockSize);
  } else {
    EXPECT_EQ(memory.BlockCount(), 0u);
  }
  for (const TBuffer& b : buffers)
    memory.Give(b.Memory, b.Size);
  EXPECT_EQ(memory.BlockCount(), 0u);
}

TEST(TileMemoryTest, BuffersGivenBackLeaveTheResidentMemory) {
  if (!TQvlTileMemory::CarvesBuffers()) GTEST_SKIP() << "buffers are heap blocks here";
  TQvlTileMemory memory;
  std::vector<uint8_t*> buffers;
  constexpr int32_t Size = 4096, Count = 4096; // 16 MB: eight blocks
  for (int32_t i = 0; i < Count; ++i) {
    buffers.push_back(memory.Take(Size));
    std::memset(buffers.back(), 1, Size);
  }
  EXPECT_EQ(memory.BlockCount(), size_t(Count) * Size / TQvlTileMemory::BlockSize);
  const int64_t before = ResidentBytes();
  // Every other buffer back: no block is empty, yet half the bytes leave.
  for (int32_t i = 0; i < Count; i += 2)
    memory.Give(buffers[size_t(i)], Size);
  EXPECT_EQ(memory.BlockCount(), size_t(Count) * Size / TQvlTileMemory::BlockSize);
  EXPECT_LT(ResidentBytes(), before - int64_t(Count / 2) * Size * 3 / 4);
  // Taken again, the same blocks serve.
  for (int32_t i = 0; i < Count; i += 2)
    buffers[size_t(i)] = memory.Take(Size);
  EXPECT_EQ(memory.BlockCount(), size_t(Count) * Size / TQvlTileMemory::BlockSize);
  for (uint8_t* b : buffers)
    memory.Give(b, Size);
  EXPECT_EQ(memory.BlockCount(), 0u);
}

// A batch holds back the return of given-back pages to its end: then they leave, but for a
// buffer taken again meanwhile, whose bytes stay, and a block given back whole goes as one.
TEST(TileMemoryTest, ABatchReturnsThePagesOfGivenBuffersAtItsEnd) {
  if (!TQvlTileMemory::CarvesBuffers()) GTEST_SKIP() << "buffers are heap blocks here";
  TQvlTileMemory memory;
  constexpr int32_t Size = 8192, PerBlock = int32_t(TQvlTileMemory::BlockSize / Size);
  std::vector<uint8_t*> buffers;
  for (int32_t i = 0; i < 2 * PerBlock; ++i) {
    buffers.push_back(memory.Take(Size));
    std::memset(buffers.back(), 1, Size);
  }
  ASSERT_EQ(memory.BlockCount(), 2u);
  const int64_t before = ResidentBytes();
  memory.BeginBatch();
  for (int32_t i = 0; i < PerBlock; i += 2)
    memory.Give(buffers[size_t(i)], Size);
  for (int32_t i = PerBlock; i < 2 * PerBlock; ++i)
    memory.Give(buffers[size_t(i)], Size);
  EXPECT_EQ(memory.BlockCount(), 1u);
  uint8_t* again = memory.Take(Size);
  std::memset(again, 7, Size);
  memory.EndBatch();
  EXPECT_EQ(again[0], 7);
  EXPECT_EQ(again[Size - 1], 7);
  EXPECT_LT(ResidentBytes(), before - int64_t(TQvlTileMemory::BlockSize) * 5 / 4);
  memory.Give(again, Size);
  for (int32_t i = 1; i < PerBlock; i += 2)
    memory.Give(buffers[size_t(i)], Size);
  EXPECT_EQ(memory.BlockCount(), 0u);
}
