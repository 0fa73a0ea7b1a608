// Inserts 1,000,000 random 16-byte keys into a classic B-tree index and a B+tree, then
// looks up 1,000,000 random inserted keys; the same workload runs against SQLite (a
// WITHOUT ROWID table in its default rollback-journal mode without syncing: like the
// trees' flush journal, it protects against a killed process, not a power cut; the same
// cache size). Both sides write
// real files in a fresh temporary directory, and the inserts end with everything written
// to the files. Prints the time ratios to SQLite at the end.
#include "BenchSupport.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"
#include "QvlPageMan.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

namespace {

constexpr int KeyCount = 1000000;
constexpr int KeySize = 16;
constexpr int CacheKB = 128 * 1024;

std::vector<uint8_t> MakeKeys(uint32_t seed) {
  std::vector<uint8_t> keys(size_t(KeyCount) * KeySize);
  std::mt19937_64 rng(seed);
  for (size_t i = 0; i < keys.size(); i += 8) {
    uint64_t v = rng();
    std::memcpy(&keys[i], &v, 8);
  }
  return keys;
}

const std::vector<uint8_t>& Keys() {
  static std::vector<uint8_t> keys = MakeKeys(1);
  return keys;
}

// Lookups: inserted keys in another random order.
const std::vector<uint32_t>& Probes() {
  static std::vector<uint32_t> probes = [] {
    std::vector<uint32_t> p(KeyCount);
    std::mt19937 rng(2);
    for (auto& x : p)
      x = rng() % KeyCount;
    return p;
  }();
  return probes;
}

bool KeyLess(void*, const void* a, const void* b, void*) {
  return std::memcmp(a, b, KeySize) < 0;
}

std::map<std::string, double> Seconds;

template <class F> double Time(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class TTree> void RunTree(benchmark::State& state, const char* name, bool bplus) {
  for (auto _ : state) {
    TQvlPageManager pm;
    pm.RegisterClient(1, CacheKB);
    TBenchDir dir;
    ThvOSFileSystem fs(dir.Path());
    TQvlClientStorage storage(&pm, nullptr, 1, &fs);
    storage.SetName("bench.ind");
    storage.SetPageSize(4096);
    storage.NewStorage();
    TTree tree(&storage, 6, 6, TVglFun{&KeyLess, nullptr});
    if constexpr (std::is_same_v<TTree, TQvlBTree>) tree.SetItemSize(KeySize);
    tree.New(4096, nullptr);
    const uint8_t* keys = Keys().data();
    double insert = Time([&] {
      for (int i = 0; i < KeyCount; ++i)
        tree.Insert(keys + size_t(i) * KeySize, KeySize);
      tree.Flush();
    });
    uint8_t found[KeySize];
    int64_t hits = 0;
    double lookup = Time([&] {
      for (uint32_t p : Probes())
        hits += tree.Find(keys + size_t(p) * KeySize, found, KeySize) == 0;
    });
    if (hits != KeyCount) state.SkipWithError("lookups missed");
    state.counters["insert_s"] = insert;
    state.counters["lookup_s"] = lookup;
    Seconds[std::string(name) + " insert"] = insert;
    Seconds[std::string(name) + " lookup"] = lookup;
    (void)bplus;
  }
}

void BM_BTree(benchmark::State& state) {
  RunTree<TQvlBTree>(state, "btree", false);
}
void BM_BPlusTree(benchmark::State& state) {
  RunTree<TQvlBPlusTree>(state, "bplus", true);
}

void BM_SQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.Path() + "/bench.db").c_str(), &db);
    Exec(db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
    Exec(db, ("PRAGMA cache_size=-" + std::to_string(CacheKB)).c_str());
    Exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID");
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO t(k) VALUES(?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT k FROM t WHERE k=?", -1, &sel, nullptr);
    const uint8_t* keys = Keys().data();
    double insert = Time([&] {
      Exec(db, "BEGIN");
      for (int i = 0; i < KeyCount; ++i) {
        sqlite3_bind_blob(ins, 1, keys + size_t(i) * KeySize, KeySize, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
      Exec(db, "COMMIT");
    });
    int64_t hits = 0;
    // One read transaction around the lookups, as the trees take no lock per key either.
    double lookup = Time([&] {
      Exec(db, "BEGIN");
      for (uint32_t p : Probes()) {
        sqlite3_bind_blob(sel, 1, keys + size_t(p) * KeySize, KeySize, SQLITE_STATIC);
        hits += sqlite3_step(sel) == SQLITE_ROW;
        sqlite3_reset(sel);
      }
      Exec(db, "COMMIT");
    });
    if (hits != KeyCount) state.SkipWithError("lookups missed");
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_close(db);
    state.counters["insert_s"] = insert;
    state.counters["lookup_s"] = lookup;
    Seconds["sqlite insert"] = insert;
    Seconds["sqlite lookup"] = lookup;
  }
}

BENCHMARK(BM_BTree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BPlusTree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* op : {"insert", "lookup"}) {
    double peer = Seconds[std::string("sqlite ") + op];
    for (const char* tree : {"btree", "bplus"}) {
      auto it = Seconds.find(std::string(tree) + " " + op);
      if (peer > 0 && it != Seconds.end())
        std::printf("%s %s: %.3f s, %.2fx the time of SQLite (%.3f s)\n", tree, op, it->second,
                    it->second / peer, peer);
    }
  }
  return 0;
}
