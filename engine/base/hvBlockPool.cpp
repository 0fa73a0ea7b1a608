#include "hvBlockPool.h"

#include <cstdint>
#include <new>

namespace {

// Sizes in steps of 16 bytes up to 512; larger blocks go to the allocator each time.
constexpr size_t Step = 16;
constexpr size_t Classes = 32;
constexpr size_t MaxPooled = Step * Classes;
// Blocks kept per size: enough for the nodes of a large statement, little memory.
constexpr uint32_t MaxKept = 256;

struct TFreeBlock {
  TFreeBlock* Next;
};

// Trivially destructible, so that it is still there for blocks freed after the thread's
// other objects have gone (static objects of the main thread end after its thread locals).
struct TLists {
  TFreeBlock* Head[Classes];
  uint32_t Count[Classes];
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
        ::operator delete(b, (c + 1) * Step);
      }
    Lists.Ended = true;
  }
};
thread_local TSweeper Sweeper;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Pooling = false; // the address checker sees every block's own life
#else
constexpr bool Pooling = true;
#endif

} // namespace

void* hvBlockPool::Take(size_t size) {
  if (!Pooling || size == 0 || size > MaxPooled) return ::operator new(size);
  const size_t c = (size - 1) / Step;
  if (TFreeBlock* b = Lists.Head[c]) {
    Lists.Head[c] = b->Next;
    --Lists.Count[c];
    return b;
  }
  return ::operator new((c + 1) * Step);
}

void hvBlockPool::Give(void* block, size_t size) noexcept {
  if (!block) return;
  if (!Pooling || size == 0 || size > MaxPooled) return ::operator delete(block, size);
  const size_t c = (size - 1) / Step;
  if (Lists.Ended || Lists.Count[c] >= MaxKept) return ::operator delete(block, (c + 1) * Step);
  // The first block kept by a thread arms its sweeper.
  if (!Sweeper.Armed) Sweeper.Armed = true;
  auto* b = static_cast<TFreeBlock*>(block);
  b->Next = Lists.Head[c];
  Lists.Head[c] = b;
  ++Lists.Count[c];
}
