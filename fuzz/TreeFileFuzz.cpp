// Any bytes as an index file: opening it as a classic B-tree (both layouts) or as a B+tree,
// checking, walking, searching and changing it must end in an engine error or a result,
// never a crash, an out-of-bounds access or a hang: every walk runs to its end. Files cut
// inside a page or a tile come from inputs of any length.
//
// Input: byte 0 chooses the tree (bits 0-1: level 6 B-tree, level 3 B-tree, level 1
// B-tree, B+tree), the page size (bits 2-3: 256, 512, 1024, 4096) and the file system's
// tile size (bits 4-5: 256, 1024, 8192, 8192); byte 1 varies the searched and inserted
// keys; the rest is the file.
//
// With ORMIDAL_TREE_SEEDS=<dir> in the environment the target first writes a few valid
// small trees of every kind into <dir>, to start a corpus from.
#include "MemoryFileSystem.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"
#include "QvlCommon.h"
#include "QvlPageMan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

enum TKind { ktLevel6, ktLevel3, ktLevel1, ktBPlus };

struct TChoice {
  TKind Kind;
  int32_t PageSize;
  int32_t TileSize;
  uint8_t Selector;
};

TChoice Choose(uint8_t selector) {
  static const int32_t pageSizes[] = {256, 512, 1024, 4096};
  static const int32_t tileSizes[] = {256, 1024, 8192, 8192};
  return {TKind(selector & 3), pageSizes[(selector >> 2) & 3], tileSizes[(selector >> 4) & 3],
          selector};
}

int16_t VersionOf(TKind kind) {
  return kind == ktLevel6 ? 6 : kind == ktLevel3 ? 3 : 1;
}
int32_t OffsetOf(TKind kind) {
  return kind == ktLevel6 || kind == ktBPlus ? 6 : 0;
}

// Classic B-tree keys: compared as unsigned bytes over the key size the header gives.
struct TKeyOrder {
  int32_t KeySize = 0;
};
bool KeyLess(void* self, const void* a, const void* b, void*) {
  return std::memcmp(a, b, size_t(static_cast<TKeyOrder*>(self)->KeySize)) < 0;
}

// B+tree items: a 2-byte big-endian key, then payload. The tree is told that the order
// reads 2 bytes: a damaged item shorter than that is compared as a padded copy.
bool ItemLess(void*, const void* a, const void* b, void*) {
  return std::memcmp(a, b, 2) < 0;
}

std::string BTreeKey(uint32_t n, int32_t keySize) {
  std::string k(size_t(keySize), '\0');
  for (int32_t i = 0; i < keySize && i < 4; ++i)
    k[size_t(i)] = char(n >> (24 - 8 * i));
  for (int32_t i = 4; i < keySize; ++i)
    k[size_t(i)] = char('a' + (n + uint32_t(i)) % 26);
  return k;
}

std::string BPlusItem(uint32_t n) {
  std::string item(2 + n % 23, char('a' + n % 26));
  item[0] = char(n >> 8);
  item[1] = char(n);
  return item;
}

struct TFileSet {
  TFileSet(int32_t tileSize) : FS(nullptr, tileSize) { PM.RegisterClient(1, 4096); }
  std::unique_ptr<TQvlClientStorage> Storage(int32_t pageSize) {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, &FS);
    c->SetName("t.ind");
    c->SetPageSize(pageSize);
    return c;
  }
  TQvlPageManager PM;
  TMemoryFileSystem FS;
};

std::unique_ptr<TQvlTreeBase> MakeTree(const TChoice& c, TQvlClientStorage* storage,
                                       TKeyOrder& order) {
  if (c.Kind == ktBPlus) {
    auto tree = std::make_unique<TQvlBPlusTree>(storage, 6, OffsetOf(c.Kind), TVglFun{&ItemLess});
    tree->SetItemReach(2);
    // As index files use it: their keys end with the record number.
    tree->SetDistinctItems(true);
    return tree;
  }
  return std::make_unique<TQvlBTree>(storage, VersionOf(c.Kind), OffsetOf(c.Kind),
                                     TVglFun{&KeyLess, &order});
}

// Runs the operations on an open tree; the keys are made from n.
void Exercise(TQvlTreeBase& tree, bool bplus, int32_t keySize, uint8_t seed) {
  const int32_t bufSize = bplus ? tree.PageSize() : keySize;
  std::vector<uint8_t> item(size_t(bufSize) + 1), next(size_t(bufSize) + 1);
  auto key = [&](uint32_t n) { return bplus ? BPlusItem(n) : BTreeKey(n, keySize); };
  auto guard = [](auto&& step) {
    try {
      step();
    } catch (const Exception&) {
    }
  };

  guard([&] {
    int32_t count, wrong;
    tree.Check(count, wrong);
  });
  // Walks to the end, unbounded: a damaged order must end a walk with an error, never
  // lead it in circles (the fuzzer's time-out catches a walk that does not end). The
  // walks step with the item's own buffer as the answer's, as callers may.
  guard([&] {
    if (tree.FindFirst(item.data(), bufSize) != 0) return;
    while (tree.FindNext(item.data(), next.data(), bufSize) == 0)
      item.swap(next);
  });
  guard([&] {
    if (tree.FindLast(item.data(), bufSize) != 0) return;
    while (tree.FindPrev(item.data(), item.data(), bufSize) == 0) {
    }
  });
  guard([&] {
    int64_t seen = 0;
    tree.WalkItems(item.data(), bufSize, [&] { return ++seen > 0; });
  });
  for (uint32_t i = 0; i < 4; ++i) {
    std::string k = key(seed * 7u + i * 13u);
    guard([&] { tree.Find(k.data(), item.data(), bufSize); });
    guard([&] { tree.CalcItemSequenceNo(k.data()); });
  }
  for (uint32_t i = 0; i < 12; ++i) {
    std::string k = key(seed + i * 5u);
    guard([&] { tree.Insert(k.data(), int32_t(k.size())); });
  }
  for (uint32_t i = 0; i < 12; ++i) {
    std::string k = key(seed + i * 10u);
    guard([&] { tree.Delete(k.data()); });
  }
  guard([&] {
    if (tree.FindFirst(item.data(), bufSize) == 0) tree.Delete(item.data());
  });
  guard([&] {
    int32_t count, wrong;
    tree.Check(count, wrong);
  });
  guard([&] { tree.Flush(); });
}

void RunOne(const TChoice& c, uint8_t seed, const uint8_t* data, size_t size) {
  TFileSet files(c.TileSize);
  files.FS.Store()->Files["t.ind"] = std::make_shared<std::vector<uint8_t>>(data, data + size);
  TKeyOrder order;
  try {
    auto storage = files.Storage(c.PageSize);
    storage->Open(false, false);
    auto tree = MakeTree(c, storage.get(), order);
    tree->Open(nullptr);
    if (c.Kind != ktBPlus) order.KeySize = static_cast<TQvlBTree&>(*tree).KeySize();
    Exercise(*tree, c.Kind == ktBPlus, order.KeySize, seed);
    tree->Close();
    storage->Close();
  } catch (const Exception&) {
  }
}

// A valid tree of the chosen kind holding count items, as a fuzz input.
std::vector<uint8_t> SeedFile(const TChoice& c, uint32_t count) {
  TFileSet files(c.TileSize);
  TKeyOrder order{c.Kind == ktLevel6 ? 12 : 6};
  {
    auto storage = files.Storage(c.PageSize);
    storage->NewStorage();
    auto tree = MakeTree(c, storage.get(), order);
    if (c.Kind != ktBPlus) static_cast<TQvlBTree&>(*tree).SetItemSize(order.KeySize);
    tree->New(c.PageSize, nullptr);
    for (uint32_t n = 0; n < count; ++n) {
      std::string k = c.Kind == ktBPlus ? BPlusItem(n * 3) : BTreeKey(n * 3, order.KeySize);
      tree->Insert(k.data(), int32_t(k.size()));
    }
    for (uint32_t n = 0; n < count; n += 7) {
      std::string k = c.Kind == ktBPlus ? BPlusItem(n * 3) : BTreeKey(n * 3, order.KeySize);
      tree->Delete(k.data());
    }
    tree->Flush();
    tree->Close();
    storage->Close();
  }
  std::vector<uint8_t> input = {c.Selector, 1};
  const auto& file = files.FS.File("t.ind");
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

void WriteSeeds(const std::string& dir) {
  // Small pages keep the seeds small while still giving trees of two and three levels.
  const uint8_t selectors[] = {0x00 | 0x00, 0x01 | 0x00, 0x02 | 0x00, 0x03 | 0x00,
                               0x00 | 0x14, 0x01 | 0x14, 0x02 | 0x24, 0x03 | 0x14};
  const uint32_t counts[] = {0, 3, 60, 400};
  int n = 0;
  for (uint8_t s : selectors)
    for (uint32_t count : counts) {
      std::vector<uint8_t> input = SeedFile(Choose(s), count);
      std::ofstream out(dir + "/seed-" + std::to_string(n++), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_TREE_SEEDS"); dir && *dir) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RunOne(Choose(data[0]), data[1], data + 2, size - 2);
  return 0;
}
