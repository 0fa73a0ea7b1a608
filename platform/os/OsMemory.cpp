#include "OsMemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {
// The heap grows by this much beyond each request, and is never given back below twice
// that: the reserve is address space only until it is used.
constexpr size_t HeapReserve = size_t(64) << 20;
constexpr uintptr_t LargePage = uintptr_t(2) << 20;
// Blocks from this size on get a mapping of their own. Fixed here, since fixing the heap's
// reserve stops the allocator from raising it as large blocks come and go: blocks up to
// this size are then taken from the heap, as that raising would have let them be.
constexpr size_t OwnMappingFrom = size_t(4) << 20;
// Small enough to come from the heap, not from a mapping of its own.
constexpr size_t Step = size_t(64) << 10;
} // namespace

void OsPreferLargeHeapPages() {
  if (mallopt(M_MMAP_THRESHOLD, int(OwnMappingFrom)) == 0 ||
      mallopt(M_TOP_PAD, int(HeapReserve)) == 0 ||
      mallopt(M_TRIM_THRESHOLD, int(2 * HeapReserve)) == 0)
    return;
  // The heap takes its reserve the next time it grows: blocks are taken until it does,
  // then given back (they join the free top of the heap, which is not trimmed).
  const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  std::vector<void*> blocks;
  blocks.reserve(16);
  uintptr_t end = before;
  while (end == before && blocks.size() < 16) {
    void* block = std::malloc(Step);
    if (!block) break;
    blocks.push_back(block);
    end = reinterpret_cast<uintptr_t>(sbrk(0));
  }
  for (void* block : blocks)
    std::free(block);
  if (before == uintptr_t(-1) || end == uintptr_t(-1) || end <= before) return;
  // The whole large pages of the new part are marked for large pages.
  const uintptr_t from = (before + LargePage - 1) & ~(LargePage - 1);
  if (from >= end || end - from < LargePage) return;
  madvise(reinterpret_cast<void*>(from), (end - from) & ~(LargePage - 1), MADV_HUGEPAGE);
}
