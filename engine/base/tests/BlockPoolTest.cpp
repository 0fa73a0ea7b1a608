// The pool of small blocks that syntax nodes and column definitions come from.
#include "hvBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

struct TBase : TPooledObject {
  virtual ~TBase() = default;
  char Small[8] = {};
};
struct TDerived : TBase {
  char More[200] = {};
};

#if !defined(__SANITIZE_ADDRESS__)
TEST(BlockPool, AFreedBlockServesTheNextObjectOfItsSizeOnly) {
  // Deleted through its base, a derived object's block goes back under its own size: the
  // next derived object gets it, a base object does not.
  TBase* derived = new TDerived;
  void* const block = derived;
  delete derived;
  std::unique_ptr<TBase> base = std::make_unique<TBase>();
  EXPECT_NE(static_cast<void*>(base.get()), block);
  std::unique_ptr<TBase> again = std::make_unique<TDerived>();
  EXPECT_EQ(static_cast<void*>(again.get()), block);
}
#endif

TEST(BlockPool, BlocksOutliveTheirThreadAndMoveBetweenThreads) {
  // Made here, freed by a thread that then ends (its kept blocks go back to the
  // allocator); made there, freed here. Every object is whole and every block distinct.
  std::vector<TDerived*> made(600);
  for (auto*& d : made) {
    d = new TDerived;
    std::memset(d->More, 'x', sizeof d->More);
  }
  std::vector<TDerived*> theirs;
  std::thread([&] {
    for (TDerived* d : made)
      delete d;
    for (int i = 0; i < 300; ++i)
      theirs.push_back(new TDerived);
  }).join();
  std::set<void*> distinct(theirs.begin(), theirs.end());
  EXPECT_EQ(distinct.size(), theirs.size());
  for (TDerived* d : theirs) {
    EXPECT_EQ(d->More[0], 0);
    delete d;
  }
  // A large object is served by the allocator itself.
  struct TLarge : TPooledObject {
    char Bytes[4096];
  };
  auto large = std::make_unique<TLarge>();
  large->Bytes[4095] = 1;
  EXPECT_EQ(large->Bytes[4095], 1);
}

} // namespace
