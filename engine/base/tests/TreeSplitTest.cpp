// Pages stay dense when keys arrive in order, and the inline order of byte-string keys is
// memcmp's.
#include "BTreeTestSupport.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

constexpr int32_t KeySize = 16;
constexpr uint32_t Keys = 20000;

struct TFill {
  int64_t Items = 0;
  int64_t Capacity = 0; // the items the tree's pages could hold at most
};

class TreeSplitTest : public ::testing::TestWithParam<std::tuple<bool, bool>>, public TTreeFixture {
protected:
  bool BPlus() const { return std::get<0>(GetParam()); }
  bool Descending() const { return std::get<1>(GetParam()); }
};

} // namespace

TEST_P(TreeSplitTest, KeysInOrderFillThePages) {
  auto storage = NewStorage(4096);
  std::unique_ptr<TQvlTreeBase> tree;
  if (BPlus()) {
    tree = std::make_unique<TQvlBPlusTree>(storage.get(), 6, 6, TVglFun::Bytes(KeySize));
  } else {
    auto t = std::make_unique<TQvlBTree>(storage.get(), 6, 6, TVglFun::Bytes(KeySize));
    t->SetItemSize(KeySize);
    tree = std::move(t);
  }
  tree->New(4096, nullptr);
  for (uint32_t i = 0; i < Keys; ++i) {
    std::string k = Key(Descending() ? Keys - i : i + 1, KeySize);
    tree->Insert(k.data(), KeySize);
  }
  tree->Flush();
  int32_t count = 0, wrong = 0;
  ASSERT_TRUE(tree->Check(count, wrong));
  EXPECT_EQ(count, int32_t(Keys));
  EXPECT_EQ(wrong, 0);
  const int64_t pages = storage->PageCount() - 1;
  // B+tree: a leaf item takes its bytes and a 2-byte table entry, after an 8-byte prefix
  // and the 2-byte count; classic B-tree: the page capacity.
  const int64_t perPage =
      BPlus() ? (4096 - 8 - 2) / (KeySize + 2) : static_cast<TQvlBTree&>(*tree).PageCapacity();
  const double fill = double(Keys) / double(pages * perPage);
  EXPECT_GT(fill, 0.9) << pages << " pages";
  // Still a sound tree for random changes afterwards (the B+tree keeps duplicates: only
  // absent keys are inserted).
  std::set<uint32_t> present;
  for (uint32_t n = 1; n <= Keys; ++n)
    present.insert(n);
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    const uint32_t n = rng() % (2 * Keys);
    std::string k = Key(n, KeySize);
    if (i % 2 == 0) {
      EXPECT_EQ(tree->Delete(k.data()), present.erase(n) == 1);
    } else if (present.insert(n).second) {
      tree->Insert(k.data(), KeySize);
    }
  }
  ASSERT_TRUE(tree->Check(count, wrong));
  EXPECT_EQ(count, int32_t(present.size()));
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeSplitTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "BPlus" : "BTree") +
                                  (std::get<1>(info.param) ? "Descending" : "Ascending");
                         });

TEST(ByteKeyOrderTest, AgreesWithMemcmp) {
  std::mt19937 rng(5);
  for (int32_t size = 1; size <= 24; ++size)
    for (int round = 0; round < 200; ++round) {
      std::string a(size_t(size), '\0'), b;
      for (auto& c : a)
        c = char(rng() % 4 == 0 ? 0x80 + rng() % 128 : rng() % 3);
      b = a;
      b[rng() % size_t(size)] = char(rng()); // differ in one byte, or not at all
      const bool expected = std::memcmp(a.data(), b.data(), size_t(size)) < 0;
      ASSERT_EQ(ByteKeyLess(a.data(), b.data(), size), expected) << size;
      ASSERT_EQ(TVglFun::Bytes(size)(a.data(), b.data(), nullptr), expected);
      ASSERT_FALSE(ByteKeyLess(a.data(), a.data(), size));
    }
}
