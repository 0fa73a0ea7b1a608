// Small blocks kept for reuse by the thread that frees them: the syntax nodes, column
// definitions and accessors a statement makes and drops by the dozen come from lists of
// freed blocks of their size rather than from the allocator each time. A class takes part
// by deriving from TPooledObject (its deleting destructor passes the size back); the
// blocks are plain ::operator new blocks, so a block made by one thread and freed by
// another is simply kept by the other. Each small size keeps at most a few hundred blocks,
// blocks up to 64 KB (key records, accessor sets) a handful in all, and a thread's blocks
// go back to the allocator when it ends.
#pragma once

#include <cstddef>

namespace hvBlockPool {
void* Take(size_t size);
void Give(void* block, size_t size) noexcept;
} // namespace hvBlockPool

class TPooledObject {
public:
  static void* operator new(size_t size) { return hvBlockPool::Take(size); }
  static void operator delete(void* block, size_t size) noexcept { hvBlockPool::Give(block, size); }
  // The placement form stays open to the classes that take part.
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}
};
