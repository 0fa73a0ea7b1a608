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
  // next derived object gets it, a base object does not. In a thread of its own, whose kept
  // blocks are this test's alone.
  void* block = nullptr;
  void* base = nullptr;
  void* again = nullptr;
  std::thread([&] {
    TBase* derived = new TDerived;
    block = derived;
    delete derived;
    const auto plain = std::make_unique<TBase>();
    base = plain.get();
    const std::unique_ptr<TBase> next = std::make_unique<TDerived>();
    again = next.get();
  }).join();
  EXPECT_NE(base, block);
  EXPECT_EQ(again, block);
}

TEST(BlockPool, ALargeBlockIsKeptForTheNextOfItsSize) {
  // A key record's 32 KB come back for the next key record, not for a block of 8 KB. In a
  // thread of its own, whose kept blocks are this test's alone.
  struct TKeys : TPooledObject {
    char Bytes[32772];
  };
  struct TSet : TPooledObject {
    char Bytes[8000];
  };
  void* block = nullptr;
  void* set = nullptr;
  void* again = nullptr;
  std::thread([&] {
    auto keys = std::make_unique<TKeys>();
    block = keys.get();
    keys.reset();
    auto other = std::make_unique<TSet>();
    set = other.get();
    auto next = std::make_unique<TKeys>();
    again = next.get();
  }).join();
  EXPECT_NE(set, block);
  EXPECT_EQ(again, block);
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
  // Beyond 64 KB the allocator serves every object itself.
  struct THuge : TPooledObject {
    char Bytes[70000];
  };
  auto huge = std::make_unique<THuge>();
  huge->Bytes[69999] = 1;
  EXPECT_EQ(huge->Bytes[69999], 1);
}

} // namespace
