#include "hvBlockPool.h"

#include <cstdint>
#include <new>

namespace {

// Small blocks: sizes in steps of 16 bytes up to 512, each size a list of freed blocks.
constexpr size_t Step = 16;
constexpr size_t Classes = 32;
constexpr size_t MaxSmall = Step * Classes;
// Blocks kept per size: enough for the nodes of a large statement, little memory.
constexpr uint32_t MaxKept = 256;
// Larger blocks up to 64 KB (a statement's key records, accessor sets and scopes), in steps
// of 4 KB: a few are kept whatever their size, since a statement frees only a handful.
constexpr size_t LargeStep = 4096;
constexpr size_t MaxLarge = 64 * 1024;
constexpr size_t LargeKept = 8;

struct TFreeBlock {
  TFreeBlock* Next;
};

// Trivially destructible, so that it is still there for blocks freed after the thread's
// other objects have gone (static objects of the main thread end after its thread locals).
struct TLists {
  TFreeBlock* Head[Classes];
  uint32_t Count[Classes];
  void* Large[LargeKept];
  size_t LargeSize[LargeKept];
  bool Ended;
};
thread_local TLists Lists{};

// Gives the kept blocks back to the allocator when the thread ends; blocks freed after
// that go straight back.
struct TSweeper {
  bool Armed = false;
  ~TSweeper() {
    for (size_t c = 0; c < Classes; ++c)
      while (TFreeBlock* b = Lists.Head[c]) {
        Lists.Head[c] = b->Next;
        ::operator delete(b);
      }
    for (size_t i = 0; i < LargeKept; ++i)
      if (Lists.Large[i]) ::operator delete(Lists.Large[i]);
    Lists.Ended = true;
  }
};
thread_local TSweeper Sweeper;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Pooling = false; // the address checker sees every block's own life
#else
constexpr bool Pooling = true;
#endif

// The size a block of size bytes is made with: its class's.
size_t Rounded(size_t size) {
  return size <= MaxSmall ? (size + Step - 1) / Step * Step
                          : (size + LargeStep - 1) / LargeStep * LargeStep;
}

} // namespace

void* hvBlockPool::Take(size_t size) {
  if (!Pooling || size == 0 || size > MaxLarge) return ::operator new(size);
  if (size <= MaxSmall) {
    const size_t c = (size - 1) / Step;
    if (TFreeBlock* b = Lists.Head[c]) {
      Lists.Head[c] = b->Next;
      --Lists.Count[c];
      return b;
    }
  } else {
    const size_t rounded = Rounded(size);
    for (size_t i = 0; i < LargeKept; ++i)
      if (Lists.Large[i] && Lists.LargeSize[i] == rounded) {
        void* block = Lists.Large[i];
        Lists.Large[i] = nullptr;
        return block;
      }
  }
  return ::operator new(Rounded(size));
}

void hvBlockPool::Give(void* block, size_t size) noexcept {
  if (!block) return;
  if (!Pooling || size == 0 || size > MaxLarge) return ::operator delete(block);
  const size_t rounded = Rounded(size);
  if (Lists.Ended) return ::operator delete(block);
  // The first block kept by a thread arms its sweeper.
  if (!Sweeper.Armed) Sweeper.Armed = true;
  if (size <= MaxSmall) {
    const size_t c = (size - 1) / Step;
    if (Lists.Count[c] >= MaxKept) return ::operator delete(block);
    auto* b = static_cast<TFreeBlock*>(block);
    b->Next = Lists.Head[c];
    Lists.Head[c] = b;
    ++Lists.Count[c];
    return;
  }
  for (size_t i = 0; i < LargeKept; ++i)
    if (!Lists.Large[i]) {
      Lists.Large[i] = block;
      Lists.LargeSize[i] = rounded;
      return;
    }
  ::operator delete(block);
}
