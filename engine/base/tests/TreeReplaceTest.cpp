// Replacing one item by another in both trees: in place where nothing sorts between the
// two, otherwise as a delete and an insert; either way the tree keeps its order, its
// count and clean pages.
#include "BTreeTestSupport.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Byte strings, a shorter one first when it is the other's beginning: the order of the
// fixed-size B-tree keys and of std::string alike.
bool StringLess(void*, const void* a, const void* b, void*) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  const int c = std::memcmp(x + 1, y + 1, std::min(x[0], y[0]));
  return c < 0 || (c == 0 && x[0] < y[0]);
}

// The same order on the test's strings, after the length byte of B+tree items.
struct TModelLess {
  size_t Skip = 0;
  bool operator()(const std::string& a, const std::string& b) const {
    return a.compare(Skip, std::string::npos, b, Skip, std::string::npos) < 0;
  }
};

enum class TKind { BTree6, BTree3, BPlus };

class TreeReplaceTest : public ::testing::TestWithParam<TKind>, public TTreeFixture {
protected:
  static constexpr int32_t KeySize = 12;

  void SetUp() override {
    Model = std::multiset<std::string, TModelLess>(TModelLess{GetParam() == TKind::BPlus ? 1u : 0u});
    MakeTree(true);
  }
  // A new tree, or the one in the file after the tree and its storage are closed.
  void MakeTree(bool create) {
    const TKind kind = GetParam();
    const int32_t pageSize = kind == TKind::BTree3 ? 256 : 512;
    Tree.reset();
    Storage.reset();
    Storage = create ? NewStorage(pageSize) : OpenStorage(pageSize);
    if (kind == TKind::BPlus) {
      Tree = std::make_unique<TQvlBPlusTree>(Storage.get(), 6, 6, TVglFun{&StringLess, nullptr});
    } else {
      auto t = std::make_unique<TQvlBTree>(Storage.get(), kind == TKind::BTree6 ? 6 : 3,
                                           kind == TKind::BTree6 ? 6 : 0, BytesOrder(KeySize));
      t->SetItemSize(KeySize);
      Tree = std::move(t);
    }
    if (create)
      Tree->New(pageSize, nullptr);
    else
      Tree->Open(nullptr);
  }

  // The item (n, tag): n big-endian, then the tag. B+tree items carry their length first
  // and may be longer (extra bytes); B-tree keys are KeySize bytes.
  std::string Item(uint32_t n, char tag, size_t extra = 0) const {
    std::string body = Key(n, 4) + std::string(KeySize - 4 + extra, tag);
    if (GetParam() != TKind::BPlus) return body.substr(0, KeySize);
    return std::string(1, char(body.size())) + body;
  }
  void Fill() {
    for (uint32_t n = 0; n < 10000; n += 10)
      Add(Item(n, 'a'));
  }
  void Add(const std::string& item) {
    Tree->Insert(item.data(), int32_t(item.size()));
    Model.insert(item);
  }
  bool Replace(const std::string& from, const std::string& to) {
    auto it = Model.find(from);
    const bool had = it != Model.end();
    if (had) Model.erase(it);
    // The B-tree keeps one of equal keys, the B+tree all of them.
    if (GetParam() == TKind::BPlus || Model.count(to) == 0) Model.insert(to);
    EXPECT_EQ(Tree->Replace(from.data(), to.data(), int32_t(to.size())), had);
    return had;
  }
  // The tree's items by the neighbour searches, and a clean check, equal the model.
  void ExpectModel() {
    int32_t count = 0, wrong = 0;
    ASSERT_TRUE(Tree->Check(count, wrong));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(size_t(count), Model.size());
    if (GetParam() == TKind::BPlus) {
      EXPECT_EQ(size_t(Tree->ItemCount()), Model.size());
    }
    std::vector<std::string> walked;
    std::string item(64, '\0');
    for (int32_t r = Tree->FindFirst(item.data(), 64); r == 0 && walked.size() <= Model.size();
         r = Tree->FindNext(walked.back().data(), item.data(), 64))
      walked.push_back(Stored(item));
    EXPECT_EQ(walked, std::vector<std::string>(Model.begin(), Model.end()));
  }
  std::string Stored(const std::string& buffer) const {
    if (GetParam() != TKind::BPlus) return buffer.substr(0, KeySize);
    return buffer.substr(0, 1 + size_t(uint8_t(buffer[0])));
  }

  std::unique_ptr<TQvlClientStorage> Storage;
  std::unique_ptr<TQvlTreeBase> Tree;
  std::multiset<std::string, TModelLess> Model;
};

} // namespace

TEST_P(TreeReplaceTest, KeepsTheOrderWhetherInPlaceOrMoved) {
  struct TCase {
    const char* What;
    uint32_t From;
    char FromTag;
    size_t FromExtra;
    uint32_t To;
    char ToTag;
    size_t ToExtra;
  };
  const TCase cases[] = {
      {"same place, other tag", 5000, 'a', 0, 5000, 'b', 0},
      {"between the neighbours", 5010, 'a', 0, 5015, 'a', 0},
      {"just below the successor", 5020, 'a', 0, 5029, 'z', 0},
      {"past the successor", 5040, 'a', 0, 5050, 'b', 0},
      {"before the predecessor", 5070, 'a', 0, 5055, 'a', 0},
      {"far away", 100, 'a', 0, 9995, 'a', 0},
      {"the first item", 0, 'a', 0, 1, 'a', 0},
      {"the last item", 9990, 'a', 0, 9999, 'a', 0},
      {"onto itself", 3000, 'a', 0, 3000, 'a', 0},
      {"earlier in the leaf, across several keys", 5090, 'a', 0, 5061, 'a', 0},
      {"later in the leaf, across several keys", 5100, 'a', 0, 5139, 'a', 0},
      {"onto the key before", 6010, 'a', 0, 6000, 'a', 0},
      {"onto the key after", 6100, 'a', 0, 6110, 'a', 0},
      {"longer (B+tree items)", 4000, 'a', 0, 4001, 'a', 3},
      {"shorter (B+tree items)", 4001, 'a', 3, 4002, 'a', 0},
  };
  Fill();
  ASSERT_GE(Tree->GetHeight(), 2);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string from = Item(c.From, c.FromTag, c.FromExtra);
    ASSERT_EQ(Model.count(from), 1u);
    const std::string to = Item(c.To, c.ToTag, c.ToExtra);
    Replace(from, to);
    if (GetParam() == TKind::BPlus && Model.count(to) > 1) {
      // Equal items side by side: the walk by successor passes over the second one, and
      // the check counts the pair as out of order.
      int32_t count = 0, wrong = 0;
      ASSERT_TRUE(Tree->Check(count, wrong));
      EXPECT_EQ(wrong, 1);
      EXPECT_EQ(size_t(count), Model.size());
      Replace(to, Item(c.To + 1, c.ToTag, c.ToExtra));
    }
    ExpectModel();
  }
  // An item that is not there: nothing removed, the new one added.
  Replace(Item(7005, 'a'), Item(7006, 'a'));
  ExpectModel();
}

// Many replaces, most a small step that keeps the place, some far, on trees of three and
// more levels; the result survives a flush and a reopen.
TEST_P(TreeReplaceTest, RandomReplacesMatchAReferenceSet) {
  Fill();
  std::mt19937 rng(7);
  for (int step = 0; step < 5000; ++step) {
    auto it = Model.begin();
    std::advance(it, rng() % Model.size());
    const std::string from = *it;
    const uint32_t n = uint32_t(uint8_t(from[GetParam() == TKind::BPlus ? 3 : 2])) << 8 |
                       uint8_t(from[GetParam() == TKind::BPlus ? 4 : 3]);
    uint32_t to = rng() % 4 == 0 ? rng() % 10000 : n + rng() % 7 - 3;
    std::string item =
        Item(to, char('a' + rng() % 3), GetParam() == TKind::BPlus && rng() % 8 == 0 ? 2 : 0);
    if (Model.count(item)) continue; // the B-tree keeps keys unique, the B+tree does not
    Replace(from, item);
    if (step % 1000 == 0) ExpectModel();
  }
  ExpectModel();
  EXPECT_GE(Tree->GetHeight(), GetParam() == TKind::BTree3 ? 3 : 2);
  Tree->Flush();
  MakeTree(false);
  ExpectModel();
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeReplaceTest,
                         ::testing::Values(TKind::BTree6, TKind::BTree3, TKind::BPlus),
                         [](const auto& info) {
                           return info.param == TKind::BTree6   ? "BTree6"
                                  : info.param == TKind::BTree3 ? "BTree3"
                                                                : "BPlus";
                         });
