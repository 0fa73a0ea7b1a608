#include "QvlTileMemory.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace {

// Under the address sanitizer every buffer is a heap block of its own, so that a read past
// a tile's end is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool CarveBuffers = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool CarveBuffers = false;
#else
constexpr bool CarveBuffers = true;
#endif
#else
constexpr bool CarveBuffers = true;
#endif

constexpr uintptr_t SystemPage = 4096;
// Buffers not carved from a block still start on a cache line (tiles are aligned so).
constexpr std::align_val_t BufferAlignment{64};

bool Carved(int32_t size) {
  return CarveBuffers && size > 0 && size <= TQvlTileMemory::MaxCarvedSize;
}

} // namespace

bool TQvlTileMemory::CarvesBuffers() {
  return CarveBuffers;
}

TQvlTileMemory::~TQvlTileMemory() {
  for (auto& [base, block] : FBlocks)
    UnmapBlock(base);
}

uint8_t* TQvlTileMemory::MapBlock(bool huge) {
  // Blocks are aligned to their size: a buffer finds its block by masking its address, and
  // huge pages need the alignment. A system that places mappings of this size aligned
  // (Linux does, with transparent huge pages) gives one at the first try; else twice the
  // size is mapped and cut down to one aligned block.
  const auto map = [](size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
  };
  uint8_t* base = map(BlockSize);
  if ((reinterpret_cast<uintptr_t>(base) & (BlockSize - 1)) != 0) {
    ::munmap(base, BlockSize);
    uint8_t* start = map(2 * BlockSize);
    base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + BlockSize - 1) &
                                      ~uintptr_t(BlockSize - 1));
    if (base > start) ::munmap(start, size_t(base - start));
    if (uint8_t* end = start + 2 * BlockSize; base + BlockSize < end)
      ::munmap(base + BlockSize, size_t(end - (base + BlockSize)));
  }
  // Only advice: without huge pages the block works the same.
  if (huge) ::madvise(base, BlockSize, MADV_HUGEPAGE);
  return base;
}

void TQvlTileMemory::UnmapBlock(uint8_t* base) {
  ::munmap(base, BlockSize);
}

uint8_t* TQvlTileMemory::Take(int32_t size) {
  if (!Carved(size))
    return static_cast<uint8_t*>(::operator new(size_t(std::max(size, 1)), BufferAlignment));
  const int32_t capacity = int32_t(BlockSize / size_t(size));
  std::vector<uint8_t*>& roomy = FRoomy[size];
  if (roomy.empty()) {
    // A huge page is cleared whole at its first touch: the first block of a size stays in
    // small pages, so that a short session with a few dozen pages of a size clears only
    // those, and a cache that grows past it gets huge pages.
    const bool grown = std::any_of(FBlocks.begin(), FBlocks.end(),
                                   [size](const auto& entry) { return entry.second.Size == size; });
    uint8_t* base = MapBlock(grown);
    try {
      FBlocks.emplace(base, TBlock{size, 0, 0, {}});
      roomy.push_back(base);
    } catch (...) {
      FBlocks.erase(base);
      UnmapBlock(base);
      throw;
    }
  }
  uint8_t* base = roomy.back();
  TBlock& block = FBlocks.at(base);
  int32_t index;
  if (!block.Free.empty()) {
    index = block.Free.back();
    block.Free.pop_back();
  } else {
    index = block.Carved++;
  }
  if (++block.Used == capacity) roomy.pop_back();
  uint8_t* buffer = base + size_t(index) * size_t(size);
  if (!FPendingPages.empty()) {
    // Its pages, if their return is pending, stay: the buffer is in use again.
    const auto from = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t to = from + size_t(size);
    std::erase_if(FPendingPages, [&](const auto& r) { return r.first < to && r.second > from; });
  }
  return buffer;
}

void TQvlTileMemory::Give(uint8_t* buffer, int32_t size) {
  if (!buffer) return;
  if (!Carved(size)) {
    ::operator delete(buffer, BufferAlignment);
    return;
  }
  auto* base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(buffer) &
                                          ~uintptr_t(BlockSize - 1));
  auto it = FBlocks.find(base);
  if (it == FBlocks.end()) return; // not ours: nothing to give back
  TBlock& block = it->second;
  const int32_t capacity = int32_t(BlockSize / size_t(size));
  std::vector<uint8_t*>& roomy = FRoomy[size];
  const bool wasFull = block.Used == capacity;
  if (--block.Used == 0) {
    if (!wasFull) roomy.erase(std::find(roomy.begin(), roomy.end(), base));
    FBlocks.erase(it);
    UnmapBlock(base);
    const auto first = reinterpret_cast<uintptr_t>(base);
    std::erase_if(FPendingPages,
                  [&](const auto& r) { return r.first >= first && r.first < first + BlockSize; });
    return;
  }
  block.Free.push_back(int32_t(size_t(buffer - base) / size_t(size)));
  if (wasFull) roomy.push_back(base);
  ReturnPages(buffer, size);
}

void TQvlTileMemory::ReturnPages(uint8_t* buffer, int32_t size) {
  // The buffer's whole system pages go back to the system; touched again, they come back
  // zeroed.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(buffer) + SystemPage - 1) & ~(SystemPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(buffer) + size_t(size)) & ~(SystemPage - 1);
  if (to <= from) return;
  if (FBatchDepth > 0)
    FPendingPages.emplace_back(from, to);
  else
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void TQvlTileMemory::EndBatch() {
  if (FBatchDepth == 0 || --FBatchDepth > 0) return;
  std::sort(FPendingPages.begin(), FPendingPages.end());
  for (size_t i = 0; i < FPendingPages.size();) {
    const uintptr_t from = FPendingPages[i].first;
    uintptr_t to = FPendingPages[i].second;
    while (++i < FPendingPages.size() && FPendingPages[i].first <= to)
      to = std::max(to, FPendingPages[i].second);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  FPendingPages.clear();
}
