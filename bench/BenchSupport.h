// Pieces the benchmarks share: a fresh directory per run, a stopwatch, SQLite statements
// run for their effect, the run of the registered benchmarks and the report's figures.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh directory for one run's files below $TMPDIR, removed afterwards.
class TBenchDir {
public:
  TBenchDir() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/ormidal-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    FPath = pattern;
  }
  ~TBenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TBenchDir(const TBenchDir&) = delete;
  TBenchDir& operator=(const TBenchDir&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

#include <ctime>

// What f takes: wall-clock seconds, and the CPU seconds of the calling thread (steadier on
// a machine that others share).
struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
template <class F> TTimes Measure(F f) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuSeconds();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ThreadCpuSeconds() - cpu};
}

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    sqlite3_free(error);
  }
}

// Runs the benchmarks registered so far, with Google Benchmark's own command-line flags;
// the caller prints its comparison table afterwards.
inline void RunRegisteredBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// One comparison row's figures: our wall and CPU seconds, the peer's, and the ratios ours /
// peer ("  0.120    0.110     0.060    0.055     2.00x/ 2.00x").
inline void PrintAgainstPeer(TTimes ours, TTimes peer) {
  std::printf("  %8.3f %8.3f   %8.3f %8.3f   %5.2fx/%5.2fx\n", ours.Wall, ours.Cpu, peer.Wall,
              peer.Cpu, ours.Wall / peer.Wall, ours.Cpu / peer.Cpu);
}

// The median of values (the mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
