#include "QvlBPlusTree.h"
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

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

TEST_F(BPlusTreeTest, SequenceNumbersCountAcrossLeaves) {
  auto t = NewTree(256);
  for (uint32_t n = 0; n < 400; ++n)
    Insert(*t, n * 2);
  for (uint32_t n : {0u, 57u, 221u, 399u}) {
    std::string i = Item(n * 2);
    EXPECT_EQ(t->CalcItemSequenceNo(i.data()), int32_t(n) + 1);
  }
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
