#include "QvlBTree.h"
#include "BTreeTestSupport.h"
#include "QvlCommon.h"
#include "hvMemory.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

struct TLayout {
  int16_t Version;
  int32_t Offset;
  int32_t PageSize;
  int32_t KeySize;
};

class BTreeTest : public ::testing::Test, public TTreeFixture {
protected:
  std::unique_ptr<TQvlBTree> NewTree(const TLayout& l) {
    Storage = NewStorage(l.PageSize);
    auto t = std::make_unique<TQvlBTree>(Storage.get(), l.Version, l.Offset,
                                         BytesOrder(size_t(l.KeySize)));
    t->SetItemSize(l.KeySize);
    t->New(l.PageSize, nullptr);
    return t;
  }
  // Flushes the tree, closes it with its storage and opens both again.
  std::unique_ptr<TQvlBTree> Reopen(std::unique_ptr<TQvlBTree> t, const TLayout& l) {
    t->Flush();
    t.reset();
    Storage.reset();
    Storage = OpenStorage(l.PageSize);
    auto reopened = std::make_unique<TQvlBTree>(Storage.get(), l.Version, l.Offset,
                                                BytesOrder(size_t(l.KeySize)));
    reopened->Open(nullptr);
    return reopened;
  }
  std::unique_ptr<TQvlClientStorage> Storage;
};

void Insert(TQvlBTree& t, uint32_t n) {
  std::string k = Key(n, size_t(t.KeySize()));
  t.Insert(k.data(), int32_t(k.size()));
}

} // namespace

TEST_F(BTreeTest, PageArithmetic) {
  auto t = NewTree({6, 6, 4096, 16});
  EXPECT_EQ(t->Order(), 102);
  EXPECT_EQ(t->PageCapacity(), 204);
  EXPECT_EQ(TQvlBTree::CalcPageSizeFor(6, 200, 1), 8192);
  EXPECT_EQ(TQvlBTree::CalcPageSizeFor(6, 200, 100000000), 8192);
  EXPECT_EQ(TQvlBTree::CalcPageSizeFor(6, 16, 1000), 4096);
  // Levels 1 to 3: capacity is the page capacity times 65535.
  EXPECT_EQ(TQvlBTree::CalcCapacityFor(3, 4096, 18), 204 * 65535);
  EXPECT_EQ(TQvlBTree::CalcPageSizeFor(3, 18, 204 * 65535), 8192);
  EXPECT_EQ(TQvlBTree::CalcPageSizeFor(3, 18, 2000000000), 16384);
  EXPECT_EQ(t->GetHeaderSize(), 24);
}

TEST_F(BTreeTest, HeaderBytesAreFixed) {
  {
    auto t = NewTree({6, 6, 4096, 16});
    Insert(*t, 1);
    t->Flush();
    std::vector<uint8_t> head(FS.File("x.ind").begin() + 6, FS.File("x.ind").begin() + 30);
    std::vector<uint8_t> expected = {0, 0x10, 0,   0, 16,  0, 20, 0, 1, 0, 1, 0,
                                     0, 0,    102, 0, 204, 0, 0,  0, 0, 0, 0, 0};
    EXPECT_EQ(head, expected);
    EXPECT_EQ(FS.File("x.ind").size(), 8192u); // pages 0 and 1
    // Page 1: first child 0, one item: child 0 and the key.
    const uint8_t* p1 = FS.File("x.ind").data() + 4096;
    EXPECT_EQ(std::vector<uint8_t>(p1, p1 + 10),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p1) + 10, 16), Key(1, 16));
  }
  Storage.reset();
  FS.Store()->Files.clear();
  auto t = NewTree({3, 0, 1024, 10});
  Insert(*t, 7);
  t->Flush();
  const uint8_t* p0 = FS.File("x.ind").data();
  EXPECT_EQ(std::vector<uint8_t>(p0, p0 + 14),
            (std::vector<uint8_t>{0, 4, 10, 0, 12, 0, 1, 0, 1, 0, 42, 0, 84, 0}));
  const uint8_t* p1 = p0 + 1024;
  EXPECT_EQ(std::vector<uint8_t>(p1, p1 + 6), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
}

TEST_F(BTreeTest, RootSplitKeepsPageOneAndMergeLowersTheHeight) {
  auto t = NewTree({6, 6, 256, 16}); // order 6, capacity 12
  for (uint32_t i = 1; i <= 12; ++i)
    Insert(*t, i);
  EXPECT_EQ(t->GetHeight(), 1);
  Insert(*t, 13);
  EXPECT_EQ(t->GetHeight(), 2);
  std::string first(16, '\0');
  ASSERT_EQ(t->FindFirst(first.data(), 16), 0);
  EXPECT_EQ(first, Key(1, 16));
  for (uint32_t i = 1; i <= 6; ++i) {
    std::string k = Key(i, 16);
    EXPECT_TRUE(t->Delete(k.data()));
  }
  EXPECT_EQ(t->GetHeight(), 1);
  int32_t count, wrong;
  EXPECT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(wrong, 0);
  // A duplicate changes nothing; a missing key is not deleted.
  Insert(*t, 10);
  std::string missing = Key(99, 16);
  EXPECT_FALSE(t->Delete(missing.data()));
  EXPECT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(count, 7);
}

// Freed pages form a list: the header's first free page (4 bytes at +18, or the last two
// bytes of page 0 at level 3), each free page holding minus the next one in its first
// field (0 ends the list). The next splits take them before the file grows.
TEST_F(BTreeTest, FreedPagesAreChainedAndReusedBeforeTheFileGrows) {
  for (const TLayout l : {TLayout{6, 6, 256, 16}, TLayout{3, 0, 256, 16}}) {
    SCOPED_TRACE(l.Version);
    Storage.reset();
    FS.Store()->Files.clear();
    auto t = NewTree(l);
    // 10 to 600, the last one first: no key comes at the end of the rightmost page, so
    // every split halves its page.
    Insert(*t, 600);
    for (uint32_t i = 1; i < 60; ++i)
      Insert(*t, i * 10);
    t->Flush();
    const size_t size = FS.File("x.ind").size();
    for (uint32_t i = 1; i <= 12; ++i) {
      std::string k = Key(i * 10, 16);
      ASSERT_TRUE(t->Delete(k.data()));
    }
    t->Flush();
    const uint8_t* f = FS.File("x.ind").data();
    const bool small = l.Version < 4;
    auto field = [&](size_t pos) {
      return small ? int32_t(int16_t(LoadLE<uint16_t>(f + pos))) : LoadLE<int32_t>(f + pos);
    };
    int32_t freed = 0;
    for (int32_t p = field(small ? 254 : size_t(l.Offset) + 18); p != 0; ++freed) {
      ASSERT_GT(p, 1);
      ASSERT_LT(size_t(p) * 256, size);
      p = -field(size_t(p) * 256);
      ASSERT_LE(freed, 10);
    }
    EXPECT_GT(freed, 0);
    for (uint32_t i = 1; i <= 12; ++i)
      Insert(*t, i * 10 + 1);
    t->Flush();
    EXPECT_EQ(FS.File("x.ind").size(), size);
    int32_t count, wrong;
    EXPECT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(count, 60);
    EXPECT_EQ(wrong, 0);
  }
}

// Random inserts, deletes and searches against a reference set, for both layouts and
// heights of 3 and more.
class BTreeRandomTest : public BTreeTest, public ::testing::WithParamInterface<TLayout> {};

TEST_P(BTreeRandomTest, MatchesAReferenceSet) {
  const TLayout l = GetParam();
  auto t = NewTree(l);
  const size_t ks = size_t(l.KeySize);
  std::set<std::string> ref;
  std::mt19937 rng(l.Version * 7 + l.PageSize);
  std::string out(ks, '\0');
  for (int step = 0; step < 6000; ++step) {
    uint32_t n = rng() % 3000;
    std::string k = Key(n, ks);
    if (step < 2500 || rng() % 2) {
      t->Insert(k.data(), int32_t(ks));
      ref.insert(k);
    } else {
      ASSERT_EQ(t->Delete(k.data()), ref.erase(k) == 1);
    }
    if (step % 7 == 0) {
      std::string probe = Key(rng() % 3100, ks);
      auto it = ref.lower_bound(probe);
      int32_t r = t->Find(probe.data(), out.data(), int32_t(ks));
      if (it == ref.end()) {
        EXPECT_EQ(r, 1);
      } else {
        ASSERT_EQ(r, 0);
        ASSERT_EQ(out, *it);
      }
    }
  }
  EXPECT_GE(t->GetHeight(), 3);
  int32_t count, wrong;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ(size_t(count), ref.size());
  EXPECT_EQ(wrong, 0);
  // Walk forwards and backwards with the neighbour searches.
  ASSERT_EQ(t->FindFirst(out.data(), int32_t(ks)), 0);
  for (auto it = ref.begin(); it != ref.end(); ++it) {
    ASSERT_EQ(out, *it);
    ASSERT_EQ(t->FindNext(out.data(), out.data(), int32_t(ks)), std::next(it) == ref.end() ? 1 : 0);
  }
  ASSERT_EQ(t->FindLast(out.data(), int32_t(ks)), 0);
  EXPECT_EQ(out, *ref.rbegin());
  EXPECT_EQ(t->FindPrev(ref.begin()->data(), out.data(), int32_t(ks)), 1);
  std::string second = *std::next(ref.begin());
  ASSERT_EQ(t->FindPrev(second.data(), out.data(), int32_t(ks)), 0);
  EXPECT_EQ(out, *ref.begin());
  std::string absent = Key(5000, ks);
  EXPECT_EQ(t->FindNext(absent.data(), out.data(), int32_t(ks)), -1);
  EXPECT_EQ(t->CalcItemSequenceNo(second.data()), 2);

  // Everything survives a flush and a reopen.
  auto reopened = Reopen(std::move(t), l);
  ASSERT_TRUE(reopened->Check(count, wrong));
  EXPECT_EQ(size_t(count), ref.size());
  for (auto& k : ref)
    ASSERT_TRUE(reopened->Delete(k.data()));
  EXPECT_EQ(reopened->FindFirst(out.data(), int32_t(ks)), 1);
  EXPECT_EQ(reopened->GetHeight(), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BTreeRandomTest,
                         ::testing::Values(TLayout{6, 6, 256, 16}, TLayout{4, 6, 512, 12},
                                           TLayout{3, 0, 256, 10}, TLayout{1, 0, 256, 6}),
                         [](const auto& info) {
                           return "Level" + std::to_string(info.param.Version);
                         });

TEST_F(BTreeTest, DamagedFilesGiveClearErrors) {
  {
    auto t = NewTree({6, 6, 256, 16});
    for (uint32_t i = 1; i <= 40; ++i)
      Insert(*t, i);
    t->Flush();
  }
  Storage.reset();
  auto& file = FS.File("x.ind");
  file[256 + 4] = 0xFF; // item count of the root far beyond the capacity
  Storage = OpenStorage(256);
  TQvlBTree t(Storage.get(), 6, 6, BytesOrder(16));
  t.Open(nullptr);
  std::string k = Key(50, 16), out(16, '\0');
  try {
    t.Insert(k.data(), 16);
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 90);
  }
  EXPECT_EQ(t.TreeError(), 1);
  EXPECT_THROW(t.FindFirst(out.data(), 16), Exception);
  int32_t count, wrong;
  EXPECT_FALSE(t.Check(count, wrong));
  file[6 + 16] = 0xFF; // page capacity no longer twice the order
  t.Update();
  EXPECT_THROW(t.Open(nullptr), EQvlPageManager);
  EXPECT_EQ(t.TreeError(), 98);
}

namespace {

// A hand-made level 6 index file: 256-byte pages, 4-byte keys (item 8 bytes, order 15,
// capacity 30), the tree header at offset 6 of page 0.
struct TCraftedBTree {
  static constexpr int32_t PageSize = 256, KeySize = 4;
  explicit TCraftedBTree(int32_t pages) : Bytes(size_t(pages + 1) * PageSize, 0) {}

  void Put(size_t at, int32_t size, uint32_t value) {
    for (int32_t i = 0; i < size; ++i)
      Bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
  }
  void Header(int32_t height, uint32_t pageCount, uint32_t freeHead = 0) {
    Put(6, 4, PageSize);
    Put(10, 2, KeySize);
    Put(12, 2, KeySize + 4);
    Put(14, 2, uint32_t(height));
    Put(16, 4, pageCount);
    Put(20, 2, 15);
    Put(22, 2, 30);
    Put(24, 4, freeHead);
  }
  // A tree page: first child, then the keys with their children; keys ascend from first.
  void Page(int32_t page, int32_t firstChild, const std::vector<int32_t>& children,
            uint32_t firstKey, int32_t count = -1) {
    size_t base = size_t(page) * PageSize;
    Put(base, 4, uint32_t(firstChild));
    Put(base + 4, 2, uint32_t(count < 0 ? int32_t(children.size()) : count));
    for (size_t k = 0; k < children.size(); ++k) {
      size_t item = base + 6 + k * 8;
      Put(item, 4, uint32_t(children[k]));
      std::string key = Key(firstKey + uint32_t(k), KeySize);
      std::copy(key.begin(), key.end(), Bytes.begin() + ptrdiff_t(item + 4));
    }
  }
  std::vector<uint8_t> Bytes;
};

} // namespace

// Child pages shared by several parents, or pointing back up, would turn a walk over the
// whole tree into an endless one; the walks stop at the first page seen twice.
TEST_F(BTreeTest, WalksRefuseSharedAndCircularChildren) {
  struct TCase {
    const char* Name;
    int32_t ChildOfPage1;
  } cases[] = {{"every child of a page is the next page", 2}, {"the root is its own child", 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Pages 1 to 19 hold 30 keys each, every child the next page; page 20 is a leaf.
    TCraftedBTree f(20);
    f.Header(20, 20);
    for (int32_t p = 1; p < 20; ++p) {
      int32_t child = p == 1 ? c.ChildOfPage1 : p + 1;
      f.Page(p, child, std::vector<int32_t>(30, child), uint32_t(p) * 100);
    }
    f.Page(20, 0, {0}, 5000);
    FS.Store()->Files["x.ind"] = std::make_shared<std::vector<uint8_t>>(f.Bytes);
    Storage = OpenStorage(256);
    TQvlBTree t(Storage.get(), 6, 6, BytesOrder(4));
    t.Open(nullptr);
    int32_t count, wrong;
    EXPECT_FALSE(t.Check(count, wrong));
    std::string k = Key(99999, 4); // beyond every key: the walk goes on to the end
    EXPECT_THROW(t.CalcItemSequenceNo(k.data()), Exception);
    t.Close();
    Storage.reset();
  }
}

// Damage met in the middle of a change ends it with the engine's error for the change,
// before anything is written through a wrong count or page number.
TEST_F(BTreeTest, DamageMetDuringAChangeGivesTheChangesError) {
  std::string out(4, '\0');
  auto open = [&](const TCraftedBTree& f) {
    FS.Store()->Files["x.ind"] = std::make_shared<std::vector<uint8_t>>(f.Bytes);
    Storage = OpenStorage(256);
    auto t = std::make_unique<TQvlBTree>(Storage.get(), 6, 6, BytesOrder(4));
    t->Open(nullptr);
    return t;
  };
  auto expectCode = [](auto&& step, int32_t code) {
    try {
      step();
      ADD_FAILURE() << "no error";
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), code);
    }
  };
  // Inserting key number n into the crafted tree is refused as damage (90) and leaves the
  // tree's first key as it was.
  auto insertRefused = [&](const TCraftedBTree& f, uint32_t n, uint32_t first) {
    auto t = open(f);
    std::string k = Key(n, 4);
    expectCode([&] { t->Insert(k.data(), 4); }, 90);
    std::string found(4, '\0');
    ASSERT_EQ(t->FindFirst(found.data(), 4), 0);
    EXPECT_EQ(found, Key(first, 4));
  };
  {
    // A root without keys over a one-key leaf: deleting that key must not remove a
    // separator the root lacks.
    TCraftedBTree f(3);
    f.Header(2, 3);
    f.Page(1, 2, {3}, 500, 0);
    f.Page(2, 0, {0}, 100);
    f.Page(3, 0, std::vector<int32_t>(20, 0), 600);
    auto t = open(f);
    std::string k = Key(100, 4);
    expectCode([&] { t->Delete(k.data()); }, 5);
  }
  Storage.reset();
  {
    // The free list names the full root leaf itself: the split must not take it.
    TCraftedBTree f(1);
    f.Header(1, 1, 1);
    f.Page(1, 0, std::vector<int32_t>(30, 0), 10);
    insertRefused(f, 1, 10);
  }
  Storage.reset();
  {
    // Both children of the root are the same full leaf: the leaf must not share its items
    // with itself as its own neighbour.
    TCraftedBTree f(2);
    f.Header(2, 2);
    f.Page(1, 2, {2}, 500);
    f.Page(2, 0, std::vector<int32_t>(30, 0), 100);
    insertRefused(f, 200, 100);
  }
  Storage.reset();
  {
    // An empty leaf beside the root's key: there is no neighbour key to answer with.
    TCraftedBTree f(3);
    f.Header(2, 3);
    f.Page(1, 2, {3}, 500);
    f.Page(2, 0, {}, 0);
    f.Page(3, 0, {}, 0);
    auto t = open(f);
    std::string k = Key(500, 4);
    EXPECT_THROW(t->FindPrev(k.data(), out.data(), 4), Exception);
    EXPECT_THROW(t->FindNext(k.data(), out.data(), 4), Exception);
  }
}

TEST_F(BTreeTest, HeaderCountsBeyondTheFileAreRefusedOnOpen) {
  struct TCase {
    const char* Name;
    uint32_t PageCount, FreeHead;
  } cases[] = {{"page count at the 32-bit limit", 0x7FFFFFFF, 0},
               {"negative page count", 0x80000000, 0},
               {"free page beyond the tree", 1, 7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCraftedBTree f(1);
    f.Header(1, c.PageCount, c.FreeHead);
    f.Page(1, 0, {0}, 1);
    FS.Store()->Files["x.ind"] = std::make_shared<std::vector<uint8_t>>(f.Bytes);
    Storage = OpenStorage(256);
    TQvlBTree t(Storage.get(), 6, 6, BytesOrder(4));
    EXPECT_THROW(t.Open(nullptr), EQvlPageManager);
    t.Close();
    Storage.reset();
  }
}

// A walk by FindNext steps from the key it answered last without a descent while the
// file is unchanged, and a search for a key inside the leaf it stands on searches only
// that leaf. Keys inserted just after the current one (splitting its leaf) and deletes of
// the current key or its successor, through this tree or a second tree object of the same
// file, and searches and prior steps that move the path, are interleaved: every answer is
// the reference set's successor (-1 for a key no longer there), and every search's answer
// the first key at or after the one searched.
TEST_F(BTreeTest, NextStepsFromTheLastAnswerMatchTheReferenceSet) {
  struct TCase {
    const char* Name;
    // > next, < prior, f find anywhere, n find a little after the current key, i/I insert,
    // d/D delete (own/other tree)
    const char* Pattern;
  };
  const TCase cases[] = {
      {"forward", ">"},
      {"among own inserts and deletes", ">iiiii>d>>d"},
      {"changes through another tree", ">IIIII>D>>D"},
      {"searches and prior steps between", ">f>><>"},
      {"searches onward in key order", "n>n"},
      {"searches onward among changes", "nIn>Dninnd"},
  };
  const TLayout l{6, 6, 256, 16};
  const size_t ks = size_t(l.KeySize);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Storage.reset();
    FS.Store()->Files.clear();
    auto t = NewTree(l);
    auto other = TQvlBTree::CreateCopy(*t, Storage.get());
    other->Open(nullptr);
    std::set<std::string> ref;
    std::mt19937 rng(11);
    const uint32_t range = 3000;
    for (uint32_t k = 0; k < range; ++k) {
      const std::string key = Key(rng() % range, ks);
      t->Insert(key.data(), int32_t(ks));
      ref.insert(key);
    }
    ASSERT_GE(t->GetHeight(), 3);
    std::string current, out(ks, '\0');
    auto refind = [&] {
      auto it = ref.lower_bound(Key(rng() % range, ks));
      if (it == ref.end()) it = ref.begin();
      ASSERT_EQ(t->Find(it->data(), out.data(), int32_t(ks)), 0);
      ASSERT_EQ(out, *it);
      current = out;
    };
    refind();
    const size_t patternSize = std::strlen(c.Pattern);
    for (int32_t step = 0; step < 4000; ++step) {
      const char op = c.Pattern[size_t(step) % patternSize];
      TQvlBTree& by = op == 'I' || op == 'D' ? *other : *t;
      switch (op) {
      case '>': {
        const auto it = ref.find(current);
        const int32_t expected = it == ref.end() ? -1 : std::next(it) == ref.end() ? 1 : 0;
        ASSERT_EQ(t->FindNext(current.data(), out.data(), int32_t(ks)), expected) << step;
        if (expected != 0) {
          refind();
          break;
        }
        ASSERT_EQ(out, *std::next(it)) << step;
        current = out;
        break;
      }
      case '<':
        if (current != *ref.begin()) {
          ASSERT_EQ(t->FindPrev(current.data(), out.data(), int32_t(ks)), 0);
          ASSERT_EQ(out, *std::prev(ref.find(current)));
        }
        break;
      case 'f':
        t->Find(Key(rng() % range, ks).data(), out.data(), int32_t(ks));
        break;
      case 'n': {
        std::string probe = current;
        probe[ks - 1] = char(uint8_t(probe[ks - 1]) + 1 + rng() % 40);
        const auto it = ref.lower_bound(probe);
        ASSERT_EQ(t->Find(probe.data(), out.data(), int32_t(ks)), it == ref.end() ? 1 : 0) << step;
        if (it == ref.end()) {
          refind();
          break;
        }
        ASSERT_EQ(out, *it) << step;
        current = out;
        break;
      }
      case 'i':
      case 'I': {
        // Same leading bytes, a greater last byte: between the current key and the next.
        std::string after = current;
        after[ks - 1] = char(uint8_t(after[ks - 1]) + 1 + rng() % 40);
        by.Insert(after.data(), int32_t(ks));
        ref.insert(after);
        break;
      }
      case 'd':
      case 'D': {
        auto it = ref.find(current);
        const std::string gone = step % 2 == 0 && it != ref.end() && std::next(it) != ref.end()
                                     ? *std::next(it)
                                     : current;
        const bool present = ref.erase(gone) == 1;
        ASSERT_EQ(by.Delete(gone.data()), present);
        ASSERT_GT(ref.size(), 10u);
        break;
      }
      }
    }
    int32_t count, wrong;
    ASSERT_TRUE(t->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
  }
}

namespace {

// Random keys of the tree's key size, each byte from rng.
std::string RandomKey(std::mt19937_64& rng, size_t keySize) {
  std::string k(keySize, '\0');
  for (auto& c : k)
    c = char(rng());
  return k;
}

} // namespace

// A full page shares with a neighbour (or two become three) before it would split in
// halves, so random keys leave the pages about 86% full rather than the 62% to 70% that
// halving gives.
TEST_F(BTreeTest, RandomInsertsFillPagesDensely) {
  const size_t count = 30000;
  auto t = NewTree({6, 6, 4096, 16});
  std::mt19937_64 rng(5);
  for (size_t i = 0; i < count; ++i) {
    std::string k = RandomKey(rng, 16);
    t->Insert(k.data(), 16);
  }
  t->Flush();
  int32_t items, wrong;
  ASSERT_TRUE(t->Check(items, wrong));
  EXPECT_EQ(size_t(items), count);
  EXPECT_EQ(wrong, 0);
  // Page 0 holds the header; every other page is a tree page.
  const double fill = double(items) / double(t->MaxItemCount() - t->PageCapacity());
  EXPECT_GT(fill, 0.83);
}

// Full pages share with a neighbour through the parent, or two become three, on every
// level (small pages give inner levels that do it too): random mixes of inserts and deletes
// keep the tree sound and its keys those of a reference set, across a flush and reopen.
TEST_F(BTreeTest, SharingWithNeighboursKeepsTheReferenceSet) {
  struct TCase {
    const char* Name;
    TLayout Layout;
    uint32_t Steps, Range, InsertPercent;
  } cases[] = {
      {"4096-byte pages, inserts only", {6, 6, 4096, 16}, 40000, 1u << 30, 100},
      {"4096-byte pages, mostly inserts", {6, 6, 4096, 16}, 60000, 40000, 75},
      {"512-byte pages, inserts only", {6, 6, 512, 16}, 30000, 1u << 30, 100},
      {"512-byte pages, mostly inserts", {6, 6, 512, 16}, 40000, 20000, 70},
      {"512-byte pages, as many deletes", {6, 6, 512, 16}, 40000, 5000, 50},
      {"level 3, 512-byte pages", {3, 0, 512, 10}, 30000, 15000, 65},
      {"level 1, 256-byte pages", {1, 0, 256, 6}, 20000, 8000, 60},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Storage.reset();
    FS.Store()->Files.clear();
    const TLayout& l = c.Layout;
    const size_t ks = size_t(l.KeySize);
    auto t = NewTree(l);
    std::set<std::string> ref;
    std::mt19937 rng(c.Steps + l.PageSize);
    int32_t count, wrong;
    for (uint32_t step = 1; step <= c.Steps; ++step) {
      const std::string k = Key(rng() % c.Range, ks);
      if (rng() % 100 < c.InsertPercent) {
        t->Insert(k.data(), int32_t(ks));
        ref.insert(k);
      } else {
        ASSERT_EQ(t->Delete(k.data()), ref.erase(k) == 1) << step;
      }
      if (step % 10000 == 0) {
        ASSERT_TRUE(t->Check(count, wrong)) << step;
        ASSERT_EQ(size_t(count), ref.size()) << step;
        ASSERT_EQ(wrong, 0) << step;
      }
    }
    EXPECT_GE(t->GetHeight(), l.PageSize == 4096 ? 2 : 3);
    auto reopened = Reopen(std::move(t), l);
    ASSERT_TRUE(reopened->Check(count, wrong));
    EXPECT_EQ(size_t(count), ref.size());
    EXPECT_EQ(wrong, 0);
    std::string out(ks, '\0');
    ASSERT_EQ(reopened->FindFirst(out.data(), int32_t(ks)), 0);
    for (auto it = ref.begin(); it != ref.end(); ++it) {
      ASSERT_EQ(out, *it);
      ASSERT_EQ(reopened->FindNext(out.data(), out.data(), int32_t(ks)),
                std::next(it) == ref.end() ? 1 : 0);
    }
    for (const std::string& k : ref)
      ASSERT_TRUE(reopened->Delete(k.data()));
    EXPECT_EQ(reopened->GetHeight(), 1);
    reopened->Close();
  }
}

// Inserts the caller gives in order go to the end without a comparison, whatever happens
// between them: searches, deletes of the last keys, flushes and inserts through another
// tree over the same file. The tree ends with the keys of a reference list, in order, and
// sound; pages fill as densely as with a search per insert.
TEST_F(BTreeTest, InsertsInOrderBetweenOtherUsesKeepTheOrder) {
  const TLayout l{6, 6, 256, 16};
  const size_t ks = size_t(l.KeySize);
  auto searched = NewTree(l);
  for (uint32_t n = 0; n < 3000; ++n)
    Insert(*searched, n);
  const int64_t searchedSize = searched->GetSize();
  searched.reset();
  Storage.reset();
  FS.Store()->Files.clear();

  auto t = NewTree(l);
  auto other = TQvlBTree::CreateCopy(*t, Storage.get());
  other->Open(nullptr);
  t->SetInsertsInOrder(true);
  std::vector<std::string> ref;
  std::mt19937 rng(7);
  std::string found(ks, '\0');
  for (uint32_t n = 0; n < 4000; ++n) {
    const uint32_t kind = rng() % 8;
    if (kind == 0 && !ref.empty()) {
      const std::string& probe = ref[rng() % ref.size()];
      ASSERT_EQ(t->Find(probe.data(), found.data(), int32_t(ks)), 0);
    } else if (kind == 1 && !ref.empty()) {
      ASSERT_TRUE(t->Delete(ref.back().data()));
      ref.pop_back();
    } else if (kind == 2 && n % 50 == 2) {
      t->Flush();
    } else if (kind == 3) {
      const std::string k = Key(n, ks);
      other->Insert(k.data(), int32_t(ks));
      ref.push_back(k);
      continue;
    }
    Insert(*t, n);
    ref.push_back(Key(n, ks));
  }
  t->SetInsertsInOrder(false);
  std::vector<std::string> seen;
  std::string at(ks, '\0'), next(ks, '\0');
  for (int32_t r = t->FindFirst(at.data(), int32_t(ks)); r == 0;
       r = t->FindNext(at.data(), next.data(), int32_t(ks)), at = next)
    seen.push_back(at);
  EXPECT_EQ(seen, ref);
  // Sound: every key counted, none out of order, on three levels at least.
  int32_t count = 0, wrong = -1;
  ASSERT_TRUE(t->Check(count, wrong));
  EXPECT_EQ((std::vector<int64_t>{count, wrong, t->GetHeight() >= 3}),
            (std::vector<int64_t>{int64_t(ref.size()), 0, 1}));
  other.reset();
  t.reset();

  // Ascending keys alone, in order: the same pages as when each is searched for.
  Storage.reset();
  FS.Store()->Files.clear();
  t = NewTree(l);
  t->SetInsertsInOrder(true);
  for (uint32_t n = 0; n < 3000; ++n)
    Insert(*t, n);
  EXPECT_EQ(t->GetSize(), searchedSize);
}
