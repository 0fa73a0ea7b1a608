#include "QvlBPlusTree.h"
#include "BTreeTestSupport.h"
#include "hvMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

// Items of variable size: a length byte, then the bytes; ordered as byte strings.
bool VarLess(void*, const void* a, const void* b, void*) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  int c = std::memcmp(x + 1, y + 1, std::min(x[0], y[0]));
  return c < 0 || (c == 0 && x[0] < y[0]);
}

// The item for n: a big-endian number followed by 0 to 40 filler bytes that depend on n.
std::string Item(uint32_t n) {
  std::string body = Key(n, 4 + n % 41);
  return std::string(1, char(body.size())) + body;
}

class BPlusTreeTest : public ::testing::Test, public TTreeFixture {
protected:
  std::unique_ptr<TQvlBPlusTree> NewTree(int32_t pageSize, int32_t offset = 6) {
    Storage = NewStorage(pageSize);
    auto t = std::make_unique<TQvlBPlusTree>(Storage.get(), 6, offset, TVglFun{&VarLess, nullptr});
    t->New(pageSize, nullptr);
    return t;
  }
  static void Insert(TQvlBPlusTree& t, uint32_t n) {
    std::string i = Item(n);
    t.Insert(i.data(), int32_t(i.size()));
  }
  std::unique_ptr<TQvlClientStorage> Storage;
};

} // namespace

TEST_F(BPlusTreeTest, HeaderAndPageBytesAreFixed) {
  auto t = NewTree(4096);
  const uint8_t* f = FS.File("x.ind").data();
  EXPECT_EQ(
      std::vector<uint8_t>(f + 6, f + 28),
      (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0}));
  std::string a = "\x02"
                  "ab",
              b = "\x01"
                  "c";
  t->Insert(b.data(), 2);
  t->Insert(a.data(), 3);
  t->Flush();
  f = FS.File("x.ind").data();
  EXPECT_EQ(FS.File("x.ind").size(), 8192u);
  EXPECT_EQ(
      std::vector<uint8_t>(f + 6, f + 28),
      (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 2, 0, 0, 0}));
  const uint8_t* p = f + 4096;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 13), std::string("\0\0\0\0\0\0\0\0\x02"
                                                                           "ab\x01"
                                                                           "c",
                                                                           13));
  // Table at the page's end: end of item 1, end of item 0, count.
  EXPECT_EQ(std::vector<uint8_t>(p + 4090, p + 4096), (std::vector<uint8_t>{13, 0, 11, 0, 2, 0}));
  EXPECT_EQ(t->GetItemCount(), 2);
  EXPECT_TRUE(t->Delete(a.data()));
  EXPECT_EQ(t->GetItemCount(), 1);
}

TEST_F(BPlusTreeTest, FullRootLeafSplitsUnderOneSeparator) {
  auto t = NewTree(256); // items up to 53 bytes
  uint32_t n = 0;
  do
    Insert(*t, n++);
  while (t->GetHeight() == 1);
  EXPECT_EQ(t->GetHeight(), 2);
  int32_t count, wrong;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(uint32_t(count), n);
  EXPECT_EQ(wrong, 0);
  // The root holds one separator, a copy of the first item of the right leaf.
  t->Flush();
  const uint8_t* f = FS.File("x.ind").data();
  int32_t root = int32_t(f[6 + 6]);
  const uint8_t* r = f + 256 * root;
  EXPECT_EQ(r[254], 1); // one item
  int32_t sepEnd = r[252];
  int32_t rightLeaf = r[sepEnd - 4];
  const uint8_t* leaf = f + 256 * rightLeaf;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 4, size_t(sepEnd - 8)),
            std::string(reinterpret_cast<const char*>(leaf) + 8, size_t(sepEnd - 8)));
  std::string big(60, 'x');
  big[0] = char(59);
  EXPECT_THROW(t->Insert(big.data(), 60), EQvlPageManager);

  // Emptying the right leaf merges it into the left one. The right leaf was allocated
  // after the new root and is the last page, so releasing it shrinks the page count; so
  // does releasing the emptied root, which is then last. No page goes onto the free list.
  ASSERT_EQ(root, 2);
  ASSERT_EQ(rightLeaf, 3);
  for (uint32_t k = n; k-- > 0 && t->GetHeight() == 2;) {
    std::string i = Item(k);
    ASSERT_TRUE(t->Delete(i.data()));
  }
  ASSERT_EQ(t->GetHeight(), 1);
  t->Flush();
  f = FS.File("x.ind").data();
  EXPECT_EQ(LoadLE<int32_t>(f + 6), 2);       // page count
  EXPECT_EQ(LoadLE<int32_t>(f + 6 + 6), 1);   // root: the left leaf
  EXPECT_EQ(LoadLE<int32_t>(f + 6 + 10), 0);  // no free page
  EXPECT_EQ(LoadLE<int32_t>(f + 256 + 4), 0); // the left leaf is the last leaf again

  // Clear: height 0, root 1, no free page, one page.
  t->Clear();
  t->Flush();
  f = FS.File("x.ind").data();
  EXPECT_EQ(
      std::vector<uint8_t>(f + 6, f + 28),
      (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BPlusTreeTest, RandomSequencesMatchAReferenceMultiset) {
  for (int32_t pageSize : {256, 4096}) {
    SCOPED_TRACE(pageSize);
    FS.Store()->Files.clear();
    auto t = NewTree(pageSize);
    std::multiset<std::string, bool (*)(const std::string&, const std::string&)> ref(
        [](const std::string& a, const std::string& b) {
          return VarLess(nullptr, a.data(), b.data(), nullptr);
        });
    std::mt19937 rng(static_cast<uint32_t>(pageSize));
    std::string out(64, '\0');
    const uint32_t range = pageSize == 256 ? 600 : 6000;
    for (int step = 0; step < 12000; ++step) {
      uint32_t n = rng() % range;
      std::string i = Item(n);
      if (step < 5000 || rng() % 2) {
        t->Insert(i.data(), int32_t(i.size()));
        ref.insert(i);
      } else {
        auto it = ref.find(i);
        ASSERT_EQ(t->Delete(i.data()), it != ref.end());
        if (it != ref.end()) ref.erase(it);
      }
      if (step % 5 == 0) {
        std::string probe = Item(rng() % (range + 50));
        auto lb = ref.lower_bound(probe);
        int32_t r = t->Find(probe.data(), out.data(), 64);
        if (lb == ref.end()) {
          ASSERT_EQ(r, 1);
        } else {
          ASSERT_EQ(r, 0);
          ASSERT_EQ(out.substr(0, lb->size()), *lb);
        }
      }
    }
    EXPECT_GE(t->GetHeight(), pageSize == 256 ? 3 : 2);
    EXPECT_EQ(size_t(t->GetItemCount()), ref.size());
    int32_t count, wrong;
    ASSERT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    int32_t equalPairs = 0;
    for (auto it = ref.begin(); std::next(it) != ref.end(); ++it)
      equalPairs += *it == *std::next(it);
    EXPECT_EQ(wrong, equalPairs);

    // Neighbour searches over the distinct items, both ways.
    std::vector<std::string> distinct;
    for (auto& s : ref)
      if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
    ASSERT_EQ(t->FindFirst(out.data(), 64), 0);
    ASSERT_EQ(out.substr(0, distinct[0].size()), distinct[0]);
    for (size_t k = 0; k + 1 < distinct.size(); ++k) {
      ASSERT_EQ(t->FindNext(distinct[k].data(), out.data(), 64), 0);
      ASSERT_EQ(out.substr(0, distinct[k + 1].size()), distinct[k + 1]);
    }
    EXPECT_EQ(t->FindNext(distinct.back().data(), out.data(), 64), 1);
    ASSERT_EQ(t->FindLast(out.data(), 64), 0);
    EXPECT_EQ(out.substr(0, distinct.back().size()), distinct.back());
    std::string missing = Item(range + 7);
    EXPECT_EQ(t->FindNext(missing.data(), out.data(), 64), -1);
    EXPECT_EQ(t->FindPrev(distinct.front().data(), out.data(), 64),
              ref.count(distinct.front()) > 1 ? 0 : 1);

    // Survives a flush and a reopen; deleting everything empties it.
    t->Flush();
    t.reset();
    Storage.reset();
    Storage = OpenStorage(pageSize);
    t = std::make_unique<TQvlBPlusTree>(Storage.get(), 6, 6, TVglFun{&VarLess, nullptr});
    t->Open(nullptr);
    ASSERT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    for (auto& s : ref)
      ASSERT_TRUE(t->Delete(s.data()));
    EXPECT_EQ(t->GetHeight(), 0);
    EXPECT_EQ(t->GetItemCount(), 0);
    EXPECT_EQ(t->FindFirst(out.data(), 64), 1);
    t->Flush();
    const size_t size = FS.File("x.ind").size();
    Insert(*t, 1); // on a freed page
    t->Flush();
    EXPECT_EQ(FS.File("x.ind").size(), size);
    t.reset();
    Storage.reset();
  }
}

// Sequence numbers of items, and the items at positions (found from either end of the
// leaves' chain, the next step going on from there), count across leaves.
TEST_F(BPlusTreeTest, SequenceNumbersAndPositionsCountAcrossLeaves) {
  auto t = NewTree(256);
  for (uint32_t n = 0; n < 400; ++n)
    Insert(*t, n * 2);
  for (uint32_t n : {0u, 57u, 221u, 399u}) {
    std::string i = Item(n * 2);
    EXPECT_EQ(t->CalcItemSequenceNo(i.data()), int32_t(n) + 1);
  }
  std::vector<uint8_t> found(64), next(64);
  for (uint32_t n : {0u, 1u, 57u, 199u, 200u, 221u, 398u, 399u}) {
    ASSERT_EQ(t->FindAt(n, found.data(), 64), 0) << n;
    EXPECT_EQ(std::string(found.begin(), found.begin() + found[0] + 1), Item(n * 2)) << n;
    if (n < 399) {
      ASSERT_EQ(t->FindNext(found.data(), next.data(), 64), 0);
      EXPECT_EQ(std::string(next.begin(), next.begin() + next[0] + 1), Item(n * 2 + 2));
    }
  }
  EXPECT_EQ(t->FindAt(400, found.data(), 64), 1);
  EXPECT_EQ(t->FindAt(-1, found.data(), 64), 1);
  for (uint32_t n = 0; n < 300; ++n) {
    std::string i = Item(n * 2);
    ASSERT_TRUE(t->Delete(i.data()));
  }
  ASSERT_EQ(t->FindAt(0, found.data(), 64), 0);
  EXPECT_EQ(std::string(found.begin(), found.begin() + found[0] + 1), Item(600));
  ASSERT_EQ(t->FindAt(99, found.data(), 64), 0);
  EXPECT_EQ(std::string(found.begin(), found.begin() + found[0] + 1), Item(798));
  std::string absent = Item(3);
  EXPECT_EQ(t->CalcItemSequenceNo(absent.data()), 0);
  t->Clear();
  EXPECT_EQ(t->CalcItemSequenceNo(absent.data()), 0);
  EXPECT_EQ(t->GetItemCount(), 0);
  Insert(*t, 1);
  int32_t count, wrong;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(count, 1);
}

// A walk gives every item in key order across leaves (pages of 256 bytes: many leaves and
// inner levels), stops when the visit answers false, and follows deletions.
// Items that come in ascending order go after the last one without a search of the pages;
// among them items below the last one, equal to it, and deletes of the last one: every
// item lands in its place, in small and in large pages.
TEST_F(BPlusTreeTest, AscendingRunsWithItemsBelowTheLastKeepTheOrder) {
  for (int32_t pageSize : {256, 4096}) {
    SCOPED_TRACE(pageSize);
    FS.Store()->Files.clear();
    auto t = NewTree(pageSize);
    std::vector<std::string> ref; // kept sorted
    auto add = [&](uint32_t n) {
      const std::string i = Item(n);
      Insert(*t, n);
      ref.insert(std::upper_bound(ref.begin(), ref.end(), i,
                                  [](const std::string& a, const std::string& b) {
                                    return VarLess(nullptr, a.data(), b.data(), nullptr);
                                  }),
                 i);
    };
    std::mt19937 rng(uint32_t(pageSize) + 1);
    uint32_t next = 1000;
    for (int step = 0; step < 8000; ++step) {
      const uint32_t kind = rng() % 16;
      if (kind == 0) {
        add(rng() % next); // below the last
      } else if (kind == 1) {
        add(next - 1); // equal to the last but for deletes
      } else if (kind == 2 && !ref.empty()) {
        ASSERT_TRUE(t->Delete(ref.back().data()));
        ref.pop_back();
      } else {
        add(next++);
      }
    }
    std::vector<uint8_t> item(64);
    std::vector<std::string> seen;
    t->WalkItems(item.data(), 64, [&] {
      seen.emplace_back(item.begin(), item.begin() + item[0] + 1);
      return true;
    });
    EXPECT_EQ(seen, ref);
    EXPECT_GE(t->GetHeight(), pageSize == 256 ? 3 : 2);
    int32_t count, wrong;
    ASSERT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    t.reset();
    Storage.reset();
  }
}

// Inserts the caller gives in order go to the end without a comparison, whatever happens
// between them: searches and walks that take other paths, deletes of the last items, a
// flush, and inserts through another tree over the same file.
TEST_F(BPlusTreeTest, InsertsInOrderBetweenOtherUsesKeepTheOrder) {
  auto t = NewTree(256);
  auto other = t->Clone(Storage.get());
  other->Open(nullptr);
  t->SetInsertsInOrder(true);
  std::vector<std::string> ref;
  std::mt19937 rng(7);
  std::vector<uint8_t> found(64);
  for (uint32_t n = 0; n < 3000; ++n) {
    const uint32_t kind = rng() % 8;
    if (kind == 0 && !ref.empty()) {
      const std::string& probe = ref[rng() % ref.size()];
      ASSERT_EQ(t->Find(probe.data(), found.data(), 64), 0);
    } else if (kind == 1 && !ref.empty()) {
      ASSERT_TRUE(t->Delete(ref.back().data()));
      ref.pop_back();
    } else if (kind == 2) {
      ASSERT_EQ(t->FindFirst(found.data(), 64), ref.empty() ? 1 : 0);
    } else if (kind == 3 && n % 50 == 3) {
      t->Flush();
    } else if (kind == 4) {
      const std::string i = Item(n);
      other->Insert(i.data(), int32_t(i.size()));
      ref.push_back(i);
      continue;
    }
    Insert(*t, n);
    ref.push_back(Item(n));
  }
  t->SetInsertsInOrder(false);
  std::vector<std::string> seen;
  t->WalkItems(found.data(), 64, [&] {
    seen.emplace_back(found.begin(), found.begin() + found[0] + 1);
    return true;
  });
  EXPECT_EQ(seen, ref);
  EXPECT_GE(t->GetHeight(), 3);
  int32_t count, wrong;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(size_t(count), ref.size());
  EXPECT_EQ(wrong, 0);
  other.reset();
  t.reset();
  Storage.reset();
}

TEST_F(BPlusTreeTest, WalksGiveTheItemsInOrderAcrossLeaves) {
  auto t = NewTree(256);
  std::vector<uint8_t> item(64);
  auto walk = [&](size_t stopAfter) {
    std::vector<std::string> seen;
    t->WalkItems(item.data(), 64, [&] {
      seen.emplace_back(item.begin(), item.begin() + item[0] + 1);
      return seen.size() < stopAfter;
    });
    return seen;
  };
  EXPECT_TRUE(walk(1000).empty());
  // Inserted out of order: 0, 398, 2, 396, ...
  for (uint32_t n = 0; n < 200; ++n) {
    Insert(*t, n * 2);
    Insert(*t, 798 - n * 2);
  }
  std::vector<std::string> expected;
  for (uint32_t n = 0; n < 400; ++n)
    expected.push_back(Item(n * 2));
  EXPECT_GT(t->GetHeight(), 1);
  EXPECT_EQ(walk(1000), expected);
  EXPECT_EQ(walk(3), std::vector<std::string>(expected.begin(), expected.begin() + 3));
  for (uint32_t n = 0; n < 400; n += 2) {
    std::string i = Item(n * 2);
    ASSERT_TRUE(t->Delete(i.data()));
  }
  std::vector<std::string> odd;
  for (uint32_t n = 1; n < 400; n += 2)
    odd.push_back(Item(n * 2));
  EXPECT_EQ(walk(1000), odd);
}

TEST_F(BPlusTreeTest, DamagedFilesGiveClearErrors) {
  {
    auto t = NewTree(256);
    for (uint32_t n = 0; n < 100; ++n)
      Insert(*t, n);
    t->Flush();
  }
  Storage.reset();
  auto& f = FS.File("x.ind");
  std::vector<uint8_t> good = f;
  f[256 * 1 + 254] = 0xFF; // an item count far beyond the page
  f[256 * 2 + 254] = 0xFF;
  f[256 * 3 + 254] = 0xFF;
  Storage = OpenStorage(256);
  TQvlBPlusTree t(Storage.get(), 6, 6, TVglFun{&VarLess, nullptr});
  t.Open(nullptr);
  std::string i = Item(5), out(64, '\0');
  EXPECT_THROW(t.Find(i.data(), out.data(), 64), EQvlPageManager);
  int32_t count, wrong;
  EXPECT_FALSE(t.Check(count, wrong));
  t.Close();
  f = good;
  f[6 + 15] = 0; // page size 0 in the header
  t.Update();
  EXPECT_THROW(t.Open(nullptr), EQvlPageManager);
}

namespace {

// A hand-made B+tree file of 256-byte pages with the tree header at offset 6 of page 0.
struct TCraftedBPlusTree {
  static constexpr int32_t PS = 256;
  explicit TCraftedBPlusTree(int32_t pages) : Bytes(size_t(pages) * PS, 0) { Header(pages, 0, 0); }
  void Put(size_t at, int32_t size, uint32_t value) {
    for (int32_t i = 0; i < size; ++i)
      Bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
  }
  void Header(uint32_t pageCount, int32_t height, int32_t root, uint32_t itemCount = 0) {
    Put(6, 4, pageCount);
    Put(10, 2, uint32_t(height));
    Put(12, 4, uint32_t(root));
    Put(20, 4, PS);
    Put(24, 4, itemCount);
  }
  // Items packed after the prefix, their end offsets in the table at the page's end.
  void Items(int32_t page, int32_t prefix, const std::vector<std::string>& items) {
    size_t base = size_t(page) * PS;
    int32_t end = prefix;
    for (size_t k = 0; k < items.size(); ++k) {
      std::copy(items[k].begin(), items[k].end(), Bytes.begin() + ptrdiff_t(base) + end);
      end += int32_t(items[k].size());
      SetEnd(page, int32_t(k), end);
    }
    SetCount(page, int32_t(items.size()));
  }
  void Leaf(int32_t page, const std::vector<std::string>& items) { Items(page, 8, items); }
  void Inner(int32_t page, int32_t firstChild,
             const std::vector<std::pair<uint32_t, int32_t>>& seps) {
    Put(size_t(page) * PS, 4, uint32_t(firstChild));
    std::vector<std::string> items;
    for (auto& [n, child] : seps) {
      std::string item = Item(n) + std::string(4, '\0');
      for (int i = 0; i < 4; ++i)
        item[item.size() - 4 + size_t(i)] = char(uint32_t(child) >> (8 * i));
      items.push_back(item);
    }
    Items(page, 4, items);
  }
  void SetEnd(int32_t page, int32_t k, int32_t end) {
    Put(size_t(page) * PS + PS - 4 - 2 * size_t(k), 2, uint32_t(end));
  }
  void SetCount(int32_t page, int32_t n) { Put(size_t(page) * PS + PS - 2, 2, uint32_t(n)); }
  std::vector<uint8_t> Bytes;
};

} // namespace

class BPlusTreeCraftedTest : public BPlusTreeTest {
protected:
  std::unique_ptr<TQvlBPlusTree> Open(const TCraftedBPlusTree& f) {
    Tree.reset();
    Storage.reset();
    FS.Store()->Files["x.ind"] = std::make_shared<std::vector<uint8_t>>(f.Bytes);
    Storage = OpenStorage(256);
    auto t = std::make_unique<TQvlBPlusTree>(Storage.get(), 6, 6, TVglFun{&VarLess, nullptr});
    t->Open(nullptr);
    return t;
  }
  std::unique_ptr<TQvlBPlusTree> Tree;
};

// Pages shared by several parents, or a page that is its own child, would make a walk
// over the tree or a search past empty leaves endless; both stop with an error.
TEST_F(BPlusTreeCraftedTest, WalksRefuseSharedAndCircularChildren) {
  for (int32_t childOfRoot : {2, 1}) {
    SCOPED_TRACE(childOfRoot == 1 ? "the root is its own child" : "all children the next page");
    // Pages 1 to 19 are inner pages whose every child is the next page; page 20 is an
    // empty leaf.
    TCraftedBPlusTree f(21);
    f.Header(21, 20, 1);
    for (int32_t p = 1; p < 20; ++p) {
      int32_t child = p == 1 ? childOfRoot : p + 1;
      std::vector<std::pair<uint32_t, int32_t>> seps;
      for (uint32_t k = 0; k < 10; ++k)
        seps.push_back({k, child});
      f.Inner(p, child, seps);
    }
    auto t = Open(f);
    int32_t count, wrong;
    EXPECT_FALSE(t->Check(count, wrong));
    std::string out(64, '\0');
    EXPECT_THROW(t->FindFirst(out.data(), 64), EQvlPageManager);
  }
}

// A change to a page whose item table is damaged stops before moving bytes by it.
TEST_F(BPlusTreeCraftedTest, ChangesRefuseDamagedItemTables) {
  {
    // The second item of the root leaf ends before it starts; a smaller item goes first.
    TCraftedBPlusTree f(2);
    f.Header(2, 1, 1, 2);
    f.Leaf(1, {Item(50), Item(60)});
    f.SetEnd(1, 1, 5);
    auto t = Open(f);
    std::string i = Item(1);
    EXPECT_THROW(t->Insert(i.data(), int32_t(i.size())), EQvlPageManager);
  }
  {
    // Emptying the left leaf merges its neighbour, whose item count runs off the page.
    TCraftedBPlusTree f(4);
    f.Header(4, 2, 1, 2);
    f.Inner(1, 2, {{50, 3}});
    f.Leaf(2, {Item(10)});
    f.Leaf(3, {Item(60)});
    f.SetCount(3, 0xFFFF);
    auto t = Open(f);
    std::string i = Item(10);
    EXPECT_THROW(t->Delete(i.data()), EQvlPageManager);
  }
}

// Every page read from the file has its item table checked: an end that rises above the
// next one (among the first ends of the table or the last), an item ending before the
// prefix and one reaching into the table are all refused.
TEST_F(BPlusTreeCraftedTest, ReadsRefuseDamagedItemTables) {
  std::vector<std::string> items; // twenty items of five bytes: ends 13, 18, ... 108
  for (uint32_t j = 0; j < 20; ++j)
    items.push_back(Item(41 * j));
  const struct {
    const char* Name;
    int32_t K;   // the end changed, -1 none
    int32_t End; // its new value
  } cases[] = {
      {"sound", -1, 0},
      {"the first item ends before the prefix", 0, 7},
      {"the second item ends after the third", 1, 24},
      {"the 18th item ends after the 19th", 17, 104},
      {"the last item reaches into the table", 19, 256 - 2 - 2 * 20 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCraftedBPlusTree f(2);
    f.Header(2, 1, 1, 20);
    f.Leaf(1, items);
    if (c.K >= 0) f.SetEnd(1, c.K, c.End);
    std::string out(64, '\0');
    if (c.K < 0) {
      EXPECT_EQ(Open(f)->Find(items[5].data(), out.data(), 64), 0);
    } else {
      EXPECT_THROW(Open(f)->Find(items[5].data(), out.data(), 64), EQvlPageManager);
    }
  }
}

TEST_F(BPlusTreeCraftedTest, HeaderCountsAreKeptInRange) {
  {
    // More pages in the header than in the file: refused on open.
    TCraftedBPlusTree f(2);
    f.Header(0x7FFFFFFF, 1, 1);
    f.Leaf(1, {Item(1)});
    EXPECT_THROW(Open(f), EQvlPageManager);
  }
  {
    // The 32-bit unsigned item count wraps as the file's field does.
    TCraftedBPlusTree f(2);
    f.Header(2, 1, 1, 0xFFFFFFFF);
    f.Leaf(1, {Item(1)});
    auto t = Open(f);
    Insert(*t, 2);
    EXPECT_EQ(t->GetItemCount(), 0);
  }
}

// Check hands the comparison a copy of the previous item; an empty item, or one shorter
// than its own length byte claims, must not make the comparison read past that copy.
TEST_F(BPlusTreeCraftedTest, CheckComparesShortItemsInsideItsCopy) {
  TCraftedBPlusTree f(2);
  f.Header(2, 1, 1, 3);
  f.Leaf(1, {"", std::string(1, '\x05'),
             "\x03"
             "abc"});
  auto t = Open(f);
  int32_t count, wrong;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(wrong, 0);
}

namespace {

using TItemSet = std::multiset<std::string, bool (*)(const std::string&, const std::string&)>;

bool ItemOrder(const std::string& a, const std::string& b) {
  return VarLess(nullptr, a.data(), b.data(), nullptr);
}

// The neighbour searches as a descent answers them: the first item greater than item is
// found; the next step answers it, the prior step the item two before it; both answer -1
// unless the item just before it equals item, and 1 when the neighbour is missing.
std::pair<int32_t, std::string> ModelStep(const TItemSet& ref, const std::string& item, bool next) {
  auto u = ref.upper_bound(item);
  if (u == ref.begin() || *std::prev(u) != item) return {-1, {}};
  if (next) return u == ref.end() ? std::pair{1, std::string()} : std::pair{0, *u};
  auto p = std::prev(u);
  if (p == ref.begin()) return {1, {}};
  return {0, *std::prev(p)};
}

} // namespace

// Next and prior steps start from the place of the last answer unless the tree changed
// since; every answer must be the one a descent from the root gives. The patterns mix
// steps with inserts and deletes through the stepping tree and through a second tree on
// the same file, so that steps after a change take the descent.
TEST_F(BPlusTreeTest, StepsFromTheLastAnswerMatchTheDescent) {
  struct TCase {
    const char* Name;
    int32_t PageSize;
    const char* Pattern; // > next, < prior, f find, i/I insert, d/D delete (own/other tree)
  };
  const TCase cases[] = {
      {"forward", 256, ">"},
      {"backward", 256, "<"},
      {"to and fro", 256, ">><>>><<"},
      {"among own inserts", 256, ">i>>i<<"},
      {"after deleting the current item", 256, ">>d>d<"},
      {"changes through another tree", 256, ">I>>D<>"},
      {"large pages", 4096, ">>>>><"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FS.Store()->Files.clear();
    auto t = NewTree(c.PageSize);
    TQvlBPlusTree other(Storage.get(), *t);
    other.Open(nullptr);
    TItemSet ref(&ItemOrder);
    std::mt19937 rng(7);
    const uint32_t range = c.PageSize == 256 ? 1500 : 8000;
    for (uint32_t k = 0; k < 2 * range; ++k) {
      std::string i = Item(rng() % range);
      t->Insert(i.data(), int32_t(i.size()));
      ref.insert(i);
    }
    std::string current, out(64, '\0');
    auto answer = [&] { return out.substr(0, size_t(uint8_t(out[0])) + 1); };
    auto refind = [&] {
      std::string probe = Item(rng() % range);
      auto lb = ref.lower_bound(probe);
      const int32_t r = t->Find(probe.data(), out.data(), 64);
      ASSERT_EQ(r, lb == ref.end() ? 1 : 0);
      current = r == 0 ? answer() : *ref.begin();
      if (r == 0) {
        ASSERT_EQ(current, *lb);
      }
    };
    refind();
    const size_t patternSize = std::strlen(c.Pattern);
    int32_t answered = 0;
    for (int32_t step = 0; step < 6000; ++step) {
      const char op = c.Pattern[size_t(step) % patternSize];
      std::string i = Item(rng() % range);
      switch (op) {
      case '>':
      case '<': {
        auto [code, expected] = ModelStep(ref, current, op == '>');
        const int32_t r = op == '>' ? t->FindNext(current.data(), out.data(), 64)
                                    : t->FindPrev(current.data(), out.data(), 64);
        ASSERT_EQ(r, code) << step;
        if (r != 0) {
          refind();
          break;
        }
        ASSERT_EQ(answer(), expected) << step;
        current = expected;
        ++answered;
        break;
      }
      case 'f':
        refind();
        break;
      case 'i':
      case 'I':
        (op == 'i' ? *t : other).Insert(i.data(), int32_t(i.size()));
        ref.insert(i);
        break;
      case 'd':
      case 'D': {
        if (op == 'd') i = current;
        auto it = ref.find(i);
        ASSERT_EQ((op == 'd' ? *t : other).Delete(i.data()), it != ref.end());
        if (it != ref.end()) ref.erase(it);
        ASSERT_FALSE(ref.empty());
        break;
      }
      }
    }
    EXPECT_GT(answered, 1000);
    int32_t count, wrong;
    ASSERT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    other.Close();
    t.reset();
    Storage.reset();
  }
}

namespace {

// Fill by bytes of each level of a flushed tree file (tree header at offset 6): the bytes
// its pages use (prefix, items, item table) over the bytes of its pages.
std::vector<double> LevelFills(const std::vector<uint8_t>& f, int32_t pageSize) {
  const int32_t height = LoadLE<uint16_t>(f.data() + 6 + 4);
  std::vector<int64_t> used(size_t(height), 0), pages(size_t(height), 0);
  std::function<void(int32_t, int32_t)> walk = [&](int32_t level, int32_t page) {
    const uint8_t* m = f.data() + size_t(page) * size_t(pageSize);
    const int32_t n = LoadLE<uint16_t>(m + pageSize - 2);
    const bool leaf = level == height - 1;
    auto end = [&](int32_t k) { return int32_t(LoadLE<uint16_t>(m + pageSize - 4 - 2 * k)); };
    used[size_t(level)] += (n == 0 ? (leaf ? 8 : 4) : end(n - 1)) + 2 * n + 2;
    ++pages[size_t(level)];
    if (leaf) return;
    walk(level + 1, LoadLE<int32_t>(m));
    for (int32_t k = 0; k < n; ++k)
      walk(level + 1, LoadLE<int32_t>(m + end(k) - 4));
  };
  if (height > 0) walk(0, LoadLE<int32_t>(f.data() + 6 + 6));
  std::vector<double> fills;
  for (size_t l = 0; l < used.size(); ++l)
    fills.push_back(double(used[l]) / double(pages[l] * pageSize));
  return fills;
}

} // namespace

// A full page gives items to a neighbour with room before it splits: random keys leave
// the leaves well over the 68% that splits into halves alone leave (these keys: 83% with
// 4 KB pages, 81% with 512-byte ones), and with small pages the inner pages too.
TEST_F(BPlusTreeTest, RandomInsertsFillPagesDensely) {
  struct TCase {
    int32_t PageSize;
    uint32_t Keys;
    double Leaves, Inner; // the least fill expected
  };
  for (const TCase& c : {TCase{4096, 30000, 0.80, 0.0}, TCase{512, 30000, 0.78, 0.75}}) {
    SCOPED_TRACE(c.PageSize);
    FS.Store()->Files.clear();
    Storage = NewStorage(c.PageSize);
    TQvlBPlusTree t(Storage.get(), 6, 6, BytesOrder(16));
    t.New(c.PageSize, nullptr);
    std::mt19937 rng(11);
    for (uint32_t k = 0; k < c.Keys; ++k) {
      std::string key = Key(rng(), 16);
      t.Insert(key.data(), 16);
    }
    int32_t count, wrong;
    ASSERT_TRUE(t.Check(count, wrong));
    EXPECT_EQ(uint32_t(count), c.Keys);
    t.Flush();
    std::vector<double> fills = LevelFills(FS.File("x.ind"), c.PageSize);
    ASSERT_GE(fills.size(), 2u);
    EXPECT_GE(fills.back(), c.Leaves);
    for (size_t l = 1; l + 1 < fills.size(); ++l)
      EXPECT_GE(fills[l], c.Inner) << "level " << l;
    t.Close();
    Storage.reset();
  }
}

// Random mixes of inserts and deletes over pages that share items with their neighbours:
// fixed 16-byte keys and variable items, distinct and with many duplicates, pages large
// and small (small pages fill the inner levels too, and long variable items make
// separators that may not fit the parent). The tree matches a multiset all along: every
// probe finds the first item not less than it, Check finds the items in order, and
// deleting the multiset's items one by one empties the tree.
TEST_F(BPlusTreeTest, SharingPagesKeepsTheContents) {
  struct TCase {
    const char* Name;
    int32_t PageSize;
    uint32_t Filler; // variable items: 4 to 4 + Filler - 1 key bytes; 0: fixed 16-byte keys
    uint32_t Range;  // keys are drawn from [0, Range)
    int32_t DeletePercent;
  };
  const TCase cases[] = {
      {"fixed keys", 4096, 0, 1u << 30, 50},
      {"fixed keys, small pages", 512, 0, 1u << 30, 50},
      {"fixed keys, many duplicates", 512, 0, 300, 40},
      {"fixed keys, more deletes", 512, 0, 1u << 30, 70},
      {"variable items", 4096, 200, 1u << 30, 50},
      {"variable items, small pages", 512, 100, 1u << 30, 50},
      {"variable items, many duplicates", 512, 100, 400, 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FS.Store()->Files.clear();
    Storage = NewStorage(c.PageSize);
    const bool fixed = c.Filler == 0;
    TQvlBPlusTree t(Storage.get(), 6, 6, fixed ? BytesOrder(16) : TVglFun{&VarLess, nullptr});
    t.New(c.PageSize, nullptr);
    TItemSet ref(fixed ? +[](const std::string& a, const std::string& b) { return a < b; }
                       : &ItemOrder);
    std::mt19937 rng(uint32_t(c.PageSize) + c.Filler + c.Range);
    auto make = [&](uint32_t n) {
      if (fixed) return Key(n, 16);
      std::string body = Key(n, 4 + n % c.Filler);
      return std::string(1, char(body.size())) + body;
    };
    std::vector<std::string> pool; // the inserted items, one per copy
    std::string out(256, '\0');
    for (int32_t step = 0; step < 30000; ++step) {
      if (step < 12000 || int32_t(rng() % 100) >= c.DeletePercent || pool.empty()) {
        std::string i = make(rng() % c.Range);
        t.Insert(i.data(), int32_t(i.size()));
        ref.insert(i);
        pool.push_back(i);
      } else {
        const size_t k = rng() % pool.size();
        std::swap(pool[k], pool.back());
        ASSERT_TRUE(t.Delete(pool.back().data())) << step;
        ref.erase(ref.find(pool.back()));
        pool.pop_back();
      }
      if (step % 7 == 0) {
        std::string probe = make(rng() % c.Range);
        auto lb = ref.lower_bound(probe);
        const int32_t r = t.Find(probe.data(), out.data(), int32_t(out.size()));
        ASSERT_EQ(r, lb == ref.end() ? 1 : 0) << step;
        if (r == 0) {
          ASSERT_EQ(out.substr(0, lb->size()), *lb) << step;
        }
      }
    }
    EXPECT_GE(t.GetHeight(), c.PageSize == 512 ? 3 : 2);
    EXPECT_EQ(size_t(t.GetItemCount()), ref.size());
    int32_t count, wrong;
    ASSERT_TRUE(t.Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    int32_t equalPairs = 0;
    for (auto it = ref.begin(); it != ref.end() && std::next(it) != ref.end(); ++it)
      equalPairs += *it == *std::next(it);
    EXPECT_EQ(wrong, equalPairs);
    std::shuffle(pool.begin(), pool.end(), rng);
    for (const std::string& i : pool)
      ASSERT_TRUE(t.Delete(i.data()));
    EXPECT_EQ(t.GetHeight(), 0);
    EXPECT_EQ(t.GetItemCount(), 0);
    t.Close();
    Storage.reset();
  }
}
