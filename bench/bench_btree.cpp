// The trees against SQLite and LMDB on the same workloads, measured in the same run:
// random 16-byte keys (100k, 1M, 4M and 10M) and 1M ascending keys; for each, insert
// every key (one change, ending with everything written to the file), look up every key
// in another random order, reopen and look them up again with an empty cache, and delete
// every key (one change). Lookups verify the key found. Each engine and workload runs in
// a child process of its own, so that its peak resident memory can be told apart; the
// memory reported is what the run added to the process.
//
// The peers: SQLite with a WITHOUT ROWID table in its default rollback-journal mode at
// synchronous=OFF (like the trees' journal, safe against a killed process, not a power
// cut), LMDB with MDB_NOSYNC; every engine gets 128 MB of cache where it has one (LMDB
// maps the file instead). Files live in a fresh directory below $TMPDIR.
//
// ORMIDAL_BENCH_SIZES (e.g. "100k,1M,asc1M") picks workloads; the default runs them all.
// Another count of random keys may be named too ("1250k", "2M"): with a smaller cache it
// shows a large workload's miss ratio in less time.
// ORMIDAL_BENCH_CACHE_MB sets another cache size (for profiling a large workload's cache
// pressure on a small one); --benchmark_filter picks engines ("1M/(bplus|lmdb)").
// ORMIDAL_BENCH_ROUNDS=N runs every workload's engines N times in turn (all four, then all
// four again): a machine whose speed drifts over minutes then moves each round's engines
// alike.
// At the end a table gives the time per operation and the ratios to SQLite and to LMDB, by
// the clock and by processor time; with several rounds, the medians over the rounds of the
// time and of each round's own ratios.
#include "BenchSupport.h"
#include "QvlBPlusTree.h"
#include "QvlBTree.h"
#include "QvlPageMan.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KeySize = 16;
const int CacheKB = [] {
  const char* mb = std::getenv("ORMIDAL_BENCH_CACHE_MB");
  return mb && std::atoi(mb) > 0 ? std::atoi(mb) * 1024 : 128 * 1024;
}();

struct TWorkload {
  std::string Name;
  int64_t Count;
  bool Ascending;
};

const std::vector<TWorkload> AllWorkloads = {{"100k", 100000, false},
                                             {"1M", 1000000, false},
                                             {"4M", 4000000, false},
                                             {"10M", 10000000, false},
                                             {"asc1M", 1000000, true}};

// Workloads named by their count in ORMIDAL_BENCH_SIZES, beside the standard ones.
std::vector<TWorkload> Workloads;

const char* const Operations[] = {"insert", "lookup", "reopen lookup", "delete"};

// What one run measured: seconds per operation kind, the added peak memory in MB, the
// tree's height (0 for the peers).
struct TResult {
  double Seconds[4] = {};
  double CpuSeconds[4] = {};
  double MemoryMB = 0;
  int32_t Height = 0;
  bool Ok = false;
};

// Keys, the lookup order and the delete order of a workload.
struct TData {
  std::vector<uint8_t> Keys;
  std::vector<uint32_t> Probes;  // random, with repeats
  std::vector<uint32_t> Deletes; // a permutation
  const uint8_t* Key(uint32_t i) const { return Keys.data() + size_t(i) * KeySize; }
};

TData MakeData(const TWorkload& w) {
  TData d;
  d.Keys.resize(size_t(w.Count) * KeySize);
  std::mt19937_64 rng(1);
  for (size_t i = 0; i < size_t(w.Count); ++i) {
    uint8_t* k = d.Keys.data() + i * KeySize;
    uint64_t a = rng(), b = rng();
    if (w.Ascending) // a big-endian counter first: memcmp order is insertion order
      for (int j = 0; j < 8; ++j)
        k[j] = uint8_t(uint64_t(i) >> (56 - 8 * j));
    else
      std::memcpy(k, &a, 8);
    std::memcpy(k + 8, &b, 8);
  }
  d.Probes.resize(size_t(w.Count));
  std::mt19937 prng(2);
  for (auto& p : d.Probes)
    p = uint32_t(prng() % uint64_t(w.Count));
  d.Deletes.resize(size_t(w.Count));
  for (size_t i = 0; i < d.Deletes.size(); ++i)
    d.Deletes[i] = uint32_t(i);
  std::shuffle(d.Deletes.begin(), d.Deletes.end(), std::mt19937(3));
  return d;
}

// Times one operation kind both by the clock and by the processor time the run used: on a
// shared machine the wall time also holds the time other processes had the processor.
template <class F> void Time(TResult& r, int op, F f) {
  const TTimes t = Measure(f);
  r.Seconds[op] = t.Wall;
  r.CpuSeconds[op] = t.Cpu;
}

// VmRSS or VmHWM of this process in MB.
double MemoryMB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  return 0;
}

// ---- the engines ------------------------------------------------------------------------

template <class TTree> TResult RunTree(const TData& d, const std::string& dir) {
  TResult r;
  ThvOSFileSystem fs(dir);
  bool ok = true;
  uint8_t found[KeySize];
  // One page manager for the run, as the program has one per process: closing the storage
  // drops its cached tiles (the reopened tree starts with an empty cache) and keeps their
  // buffers for the next tiles.
  TQvlPageManager pm;
  pm.RegisterClient(1, CacheKB);
  auto open = [&](bool create, auto body) {
    TQvlClientStorage storage(&pm, nullptr, 1, &fs);
    storage.SetName("bench.ind");
    storage.SetPageSize(4096);
    if (create)
      storage.NewStorage();
    else
      storage.Open(false, true);
    TTree tree(&storage, 6, 6, TVglFun::Bytes(KeySize));
    if constexpr (std::is_same_v<TTree, TQvlBTree>) tree.SetItemSize(KeySize);
    if (create)
      tree.New(4096, nullptr);
    else
      tree.Open(nullptr);
    body(tree);
    r.Height = std::max(r.Height, tree.GetHeight());
  };
  auto lookups = [&](TTree& tree) {
    for (uint32_t p : d.Probes)
      ok &= tree.Find(d.Key(p), found, KeySize) == 0 && std::memcmp(found, d.Key(p), KeySize) == 0;
  };
  open(true, [&](TTree& tree) {
    Time(r, 0, [&] {
      for (size_t i = 0; i < d.Deletes.size(); ++i)
        tree.Insert(d.Key(uint32_t(i)), KeySize);
      tree.Flush();
    });
    Time(r, 1, [&] { lookups(tree); });
  });
  open(false, [&](TTree& tree) {
    Time(r, 2, [&] { lookups(tree); });
    Time(r, 3, [&] {
      for (uint32_t i : d.Deletes)
        ok &= tree.Delete(d.Key(i));
      tree.Flush();
    });
    int32_t count = -1, wrong = -1;
    ok &= tree.Check(count, wrong) && count == 0 && wrong == 0;
  });
  r.Ok = ok;
  return r;
}

TResult RunSQLite(const TData& d, const std::string& dir) {
  TResult r;
  bool ok = true;
  auto open = [&](bool create, auto body) {
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/bench.db").c_str(), &db);
    Exec(db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
    Exec(db, ("PRAGMA cache_size=-" + std::to_string(CacheKB)).c_str());
    if (create) Exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID");
    body(db);
    sqlite3_close(db);
  };
  auto lookups = [&](sqlite3* db) {
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT k FROM t WHERE k=?", -1, &sel, nullptr);
    // One read transaction around the lookups, as the trees take no lock per key either.
    Exec(db, "BEGIN");
    for (uint32_t p : d.Probes) {
      sqlite3_bind_blob(sel, 1, d.Key(p), KeySize, SQLITE_STATIC);
      ok &= sqlite3_step(sel) == SQLITE_ROW && sqlite3_column_bytes(sel, 0) == KeySize &&
            std::memcmp(sqlite3_column_blob(sel, 0), d.Key(p), KeySize) == 0;
      sqlite3_reset(sel);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(sel);
  };
  open(true, [&](sqlite3* db) {
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(k) VALUES(?)", -1, &ins, nullptr);
    Time(r, 0, [&] {
      Exec(db, "BEGIN");
      for (size_t i = 0; i < d.Deletes.size(); ++i) {
        sqlite3_bind_blob(ins, 1, d.Key(uint32_t(i)), KeySize, SQLITE_STATIC);
        ok &= sqlite3_step(ins) == SQLITE_DONE;
        sqlite3_reset(ins);
      }
      Exec(db, "COMMIT");
    });
    sqlite3_finalize(ins);
    Time(r, 1, [&] { lookups(db); });
  });
  open(false, [&](sqlite3* db) {
    Time(r, 2, [&] { lookups(db); });
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM t WHERE k=?", -1, &del, nullptr);
    Time(r, 3, [&] {
      Exec(db, "BEGIN");
      for (uint32_t i : d.Deletes) {
        sqlite3_bind_blob(del, 1, d.Key(i), KeySize, SQLITE_STATIC);
        ok &= sqlite3_step(del) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(del);
      }
      Exec(db, "COMMIT");
    });
    sqlite3_finalize(del);
  });
  r.Ok = ok;
  return r;
}

TResult RunLMDB(const TData& d, const std::string& dir) {
  TResult r;
  bool ok = true;
  auto open = [&](auto body) {
    MDB_env* env = nullptr;
    mdb_env_create(&env);
    mdb_env_set_mapsize(env, size_t(8) << 30);
    ok &= mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0644) == 0;
    body(env);
    mdb_env_close(env);
  };
  auto lookups = [&](MDB_env* env) {
    MDB_txn* txn = nullptr;
    MDB_dbi dbi;
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    MDB_cursor* cursor = nullptr;
    mdb_cursor_open(txn, dbi, &cursor);
    for (uint32_t p : d.Probes) {
      MDB_val key{KeySize, const_cast<uint8_t*>(d.Key(p))}, data;
      ok &= mdb_cursor_get(cursor, &key, &data, MDB_SET_KEY) == 0 && key.mv_size == KeySize &&
            std::memcmp(key.mv_data, d.Key(p), KeySize) == 0;
    }
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
  };
  auto change = [&](MDB_env* env, auto step) {
    MDB_txn* txn = nullptr;
    MDB_dbi dbi;
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    step(txn, dbi);
    ok &= mdb_txn_commit(txn) == 0;
  };
  open([&](MDB_env* env) {
    Time(r, 0, [&] {
      change(env, [&](MDB_txn* txn, MDB_dbi dbi) {
        for (size_t i = 0; i < d.Deletes.size(); ++i) {
          MDB_val key{KeySize, const_cast<uint8_t*>(d.Key(uint32_t(i)))}, data{0, nullptr};
          ok &= mdb_put(txn, dbi, &key, &data, 0) == 0;
        }
      });
    });
    Time(r, 1, [&] { lookups(env); });
  });
  open([&](MDB_env* env) {
    Time(r, 2, [&] { lookups(env); });
    Time(r, 3, [&] {
      change(env, [&](MDB_txn* txn, MDB_dbi dbi) {
        for (uint32_t i : d.Deletes) {
          MDB_val key{KeySize, const_cast<uint8_t*>(d.Key(i))};
          ok &= mdb_del(txn, dbi, &key, nullptr) == 0;
        }
      });
    });
  });
  r.Ok = ok;
  return r;
}

const char* const Engines[] = {"btree", "bplus", "sqlite", "lmdb"};

// Runs one engine on one workload in a child process; the child reports through a pipe.
TResult RunInChild(int engine, const TData& d) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    TResult r;
    try {
      TBenchDir dir;
      const double base = MemoryMB("VmRSS:");
      switch (engine) {
      case 0:
        r = RunTree<TQvlBTree>(d, dir.Path());
        break;
      case 1:
        r = RunTree<TQvlBPlusTree>(d, dir.Path());
        break;
      case 2:
        r = RunSQLite(d, dir.Path());
        break;
      default:
        r = RunLMDB(d, dir.Path());
        break;
      }
      r.MemoryMB = MemoryMB("VmHWM:") - base;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", Engines[engine], e.what());
      r.Ok = false;
    }
    [[maybe_unused]] ssize_t n = ::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  TResult r;
  if (::read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r.Ok = false;
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return r;
}

int Rounds = 1;
// By workload and engine, one per round (Ok false where a round did not run it).
std::map<std::string, std::vector<TResult>> Results;

void Register(const TWorkload& w) {
  auto data = std::make_shared<TData>();
  for (int round = 0; round < Rounds; ++round)
    for (int e = 0; e < 4; ++e) {
      const std::string key = w.Name + "/" + Engines[e];
      const std::string name = round ? key + "/round:" + std::to_string(round + 1) : key;
      benchmark::RegisterBenchmark(
          name.c_str(),
          [w, e, round, data, key](benchmark::State& state) {
            if (data->Keys.empty()) *data = MakeData(w);
            for (auto _ : state) {
              TResult r = RunInChild(e, *data);
              if (!r.Ok) state.SkipWithError("wrong results");
              for (int op = 0; op < 4; ++op) {
                state.counters[Operations[op]] = r.Seconds[op];
                state.counters[std::string("cpu ") + Operations[op]] = r.CpuSeconds[op];
              }
              state.counters["memory_MB"] = r.MemoryMB;
              Results[key].resize(size_t(Rounds));
              Results[key][size_t(round)] = r;
            }
            if (e == 3 && round == Rounds - 1) *data = TData(); // the workload is done
          })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
    }
}

// The median over the rounds that ran both of f(tree's result, peer's result).
template <class F>
double MedianOver(const std::vector<TResult>& tree, const std::vector<TResult>& peer, F f) {
  std::vector<double> values;
  for (size_t r = 0; r < tree.size() && r < peer.size(); ++r)
    if (tree[r].Ok && peer[r].Ok) values.push_back(f(tree[r], peer[r]));
  return Median(values);
}

void PrintTable() {
  if (Rounds > 1) std::printf("\nMedians over %d rounds", Rounds);
  std::printf("\n%-6s %-6s %-14s %10s %8s %8s %10s %8s %8s\n", "keys", "tree", "operation", "ns/op",
              "/SQLite", "/LMDB", "cpu ns/op", "/SQLite", "/LMDB");
  std::vector<TWorkload> all = AllWorkloads;
  all.insert(all.end(), Workloads.begin(), Workloads.end());
  for (const TWorkload& w : all) {
    auto sqlite = Results.find(w.Name + "/sqlite");
    auto lmdb = Results.find(w.Name + "/lmdb");
    if (sqlite == Results.end() || lmdb == Results.end()) continue;
    for (const char* tree : {"btree", "bplus"}) {
      auto it = Results.find(w.Name + "/" + tree);
      if (it == Results.end()) continue;
      const std::vector<TResult>& t = it->second;
      const double n = double(w.Count);
      for (int op = 0; op < 4; ++op) {
        auto perOp = [&](bool cpu) {
          return MedianOver(t, t, [&](const TResult& a, const TResult&) {
            return (cpu ? a.CpuSeconds[op] : a.Seconds[op]) * 1e9 / n;
          });
        };
        auto ratio = [&](const std::vector<TResult>& peer, bool cpu) {
          return MedianOver(t, peer, [&](const TResult& a, const TResult& b) {
            return cpu ? a.CpuSeconds[op] / b.CpuSeconds[op] : a.Seconds[op] / b.Seconds[op];
          });
        };
        std::printf("%-6s %-6s %-14s %10.0f %8.2f %8.2f %10.0f %8.2f %8.2f\n", w.Name.c_str(), tree,
                    Operations[op], perOp(false), ratio(sqlite->second, false),
                    ratio(lmdb->second, false), perOp(true), ratio(sqlite->second, true),
                    ratio(lmdb->second, true));
      }
      auto memory = [](const std::vector<TResult>& results) {
        return MedianOver(results, results,
                          [](const TResult& a, const TResult&) { return a.MemoryMB; });
      };
      int32_t height = 0;
      for (const TResult& r : t)
        height = std::max(height, r.Height);
      std::printf("%-6s %-6s %-14s %10.0f MB (SQLite %.0f MB, LMDB %.0f MB), height %d\n",
                  w.Name.c_str(), tree, "memory", memory(t), memory(sqlite->second),
                  memory(lmdb->second), height);
    }
  }
}

} // namespace

// A workload of random keys named by its count ("1250k", "2M"), or none.
std::optional<TWorkload> CustomWorkload(const std::string& name) {
  char* end = nullptr;
  const double n = std::strtod(name.c_str(), &end);
  const std::string unit = end ? end : "";
  const double scale = unit == "k" ? 1e3 : unit == "M" ? 1e6 : unit.empty() ? 1 : 0;
  if (!(n * scale >= 1 && n * scale <= 4e9)) return std::nullopt;
  return TWorkload{name, int64_t(n * scale), false};
}

int main(int argc, char** argv) {
  if (const char* rounds = std::getenv("ORMIDAL_BENCH_ROUNDS"); rounds && *rounds)
    Rounds = std::clamp(std::atoi(rounds), 1, 100);
  const char* sizes = std::getenv("ORMIDAL_BENCH_SIZES");
  std::string wanted = ",";
  wanted += sizes && *sizes ? sizes : "all";
  wanted += ',';
  for (const TWorkload& w : AllWorkloads) {
    std::string name = ",";
    name += w.Name;
    name += ',';
    if (wanted == ",all," || wanted.find(name) != std::string::npos) Register(w);
  }
  for (size_t at = 1; at < wanted.size();) {
    const size_t comma = wanted.find(',', at);
    const std::string name = wanted.substr(at, comma - at);
    at = comma + 1;
    const bool known = std::any_of(AllWorkloads.begin(), AllWorkloads.end(),
                                   [&](const TWorkload& w) { return w.Name == name; });
    if (known || name == "all" || name.empty()) continue;
    if (auto w = CustomWorkload(name)) {
      Workloads.push_back(*w);
      Register(*w);
    } else {
      std::fprintf(stderr, "Unknown workload %s\n", name.c_str());
    }
  }
  RunRegisteredBenchmarks(argc, argv);
  PrintTable();
  return 0;
}
