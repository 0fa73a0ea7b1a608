// A repeatable workload of random inserts and deletes in rounds, each round ended by a
// flush, on a classic B-tree (a 32-bit and a 16-bit layout) or a B+tree; and the states a
// file may hold after a crash: the content after each completed round.
#pragma once

#include "BTreeTestSupport.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"
#include "QvlPageMan.h"

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

enum class TTreeKind { BTree6, BTree3, BPlus };

inline const char* TreeKindName(TTreeKind kind) {
  return kind == TTreeKind::BTree6 ? "BTree6" : kind == TTreeKind::BTree3 ? "BTree3" : "BPlus";
}

// B+tree items: the key's 4 bytes (big-endian), a length byte and that many bytes, so the
// items differ in size; ordered by the key bytes.
inline bool ItemKeyLess(void*, const void* a, const void* b, void*) {
  return std::memcmp(a, b, 4) < 0;
}

struct TTreeWorkload {
  TTreeKind Kind;
  uint32_t Seed = 1;
  int32_t Rounds = 12;
  int32_t OpsPerRound = 120;
  int32_t KeyRange = 1500;

  int32_t PageSize() const { return Kind == TTreeKind::BTree6 ? 512 : 256; }
  int32_t KeySize() const { return Kind == TTreeKind::BTree6 ? 16 : 10; }

  // The stored form of key n.
  std::string Item(uint32_t n) const {
    if (Kind != TTreeKind::BPlus) return Key(n, size_t(KeySize()));
    std::string item = Key(n, 4);
    const size_t extra = 3 + n % 29;
    item += char(extra);
    for (size_t i = 0; i < extra; ++i)
      item += char('A' + (n + i) % 26);
    return item;
  }

  // One round's operations: (key, insert?) pairs, chosen from the model before the round,
  // which they bring up to date.
  std::vector<std::pair<uint32_t, bool>> NextRound(std::mt19937& rng,
                                                   std::set<uint32_t>& model) const {
    std::vector<std::pair<uint32_t, bool>> ops;
    for (int32_t i = 0; i < OpsPerRound; ++i) {
      const uint32_t n = rng() % uint32_t(KeyRange);
      const bool insert = rng() % 3 != 0;
      if (insert && model.count(n)) continue; // the B+tree keeps duplicates: keys stay unique
      ops.emplace_back(n, insert);
      if (insert)
        model.insert(n);
      else
        model.erase(n);
    }
    return ops;
  }

  // The content after each round: States()[0] is the empty tree, [r] after round r.
  std::vector<std::set<uint32_t>> States() const {
    std::mt19937 rng(Seed);
    std::set<uint32_t> model;
    std::vector<std::set<uint32_t>> states{model};
    for (int32_t r = 0; r < Rounds; ++r) {
      NextRound(rng, model);
      states.push_back(model);
    }
    return states;
  }
};

// A tree of the workload's kind on a client storage of its own.
class TWorkloadTree {
public:
  TWorkloadTree(const TTreeWorkload& w, TQvlPageManager& pm, ThvFileSystem& fs,
                const std::string& name, bool create, bool exclusive = true)
      : FWorkload(w) {
    FStorage = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
    FStorage->SetName(name);
    FStorage->SetPageSize(w.PageSize());
    if (create)
      FStorage->NewStorage();
    else
      FStorage->Open(false, exclusive);
    if (w.Kind == TTreeKind::BPlus) {
      FTree = std::make_unique<TQvlBPlusTree>(FStorage.get(), 6, 6, TVglFun{&ItemKeyLess, nullptr});
    } else {
      auto t = std::make_unique<TQvlBTree>(FStorage.get(), w.Kind == TTreeKind::BTree6 ? 6 : 3,
                                           w.Kind == TTreeKind::BTree6 ? 6 : 0,
                                           BytesOrder(size_t(w.KeySize())));
      t->SetItemSize(w.KeySize());
      FTree = std::move(t);
    }
    if (create) {
      FTree->New(w.PageSize(), nullptr);
      FTree->Flush();
    } else {
      FTree->Open(nullptr);
    }
  }
  ~TWorkloadTree() {
    FTree.reset();
    FStorage.reset();
  }

  TQvlTreeBase& Tree() { return *FTree; }
  TQvlClientStorage& Storage() { return *FStorage; }

  void Apply(const std::vector<std::pair<uint32_t, bool>>& ops) {
    for (auto [n, insert] : ops) {
      const std::string item = FWorkload.Item(n);
      if (insert)
        FTree->Insert(item.data(), int32_t(item.size()));
      else
        FTree->Delete(item.data());
    }
  }

  // The keys in the tree, in order, by the neighbour searches.
  std::set<uint32_t> Keys(bool& inOrder) {
    std::set<uint32_t> keys;
    inOrder = true;
    std::vector<char> item(512, 0);
    int32_t r = FTree->FindFirst(item.data(), int32_t(item.size()));
    uint32_t previous = 0;
    while (r == 0) {
      const uint32_t n = uint32_t(uint8_t(item[0])) << 24 | uint32_t(uint8_t(item[1])) << 16 |
                         uint32_t(uint8_t(item[2])) << 8 | uint32_t(uint8_t(item[3]));
      if (!keys.empty() && n <= previous) inOrder = false;
      if (FWorkload.Item(n) != std::string(item.data(), FWorkload.Item(n).size())) inOrder = false;
      if (!keys.insert(n).second || keys.size() > size_t(FWorkload.KeyRange)) {
        inOrder = false;
        break;
      }
      previous = n;
      std::vector<char> next(512, 0);
      r = FTree->FindNext(item.data(), next.data(), int32_t(next.size()));
      item = next;
    }
    if (r != 1) inOrder = false;
    return keys;
  }

private:
  TTreeWorkload FWorkload;
  std::unique_ptr<TQvlClientStorage> FStorage;
  std::unique_ptr<TQvlTreeBase> FTree;
};
