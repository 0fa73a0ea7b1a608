// A table of ten columns (whole numbers, a 40-character text, a date, a float) with three
// indexes, one of them unique: 1,000,000 appends, 1,000,000 random lookups through the
// unique index, a full scan reading every column, 100,000 replaces and 100,000 deletes.
// The same workload runs against SQLite (the same columns and indexes, synchronous=OFF,
// one transaction per phase, prepared statements, the same cache size), both writing real
// files in a fresh directory; every writing phase ends with its data written to the
// files. Each phase runs on the table and then on SQLite, so both meet the same machine
// load; the ratios are printed at the end, of wall-clock and of CPU time.
#include "BenchSupport.h"

#include "QvlBaseTable.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "hvDateUtils.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <numeric>
#include <random>

namespace {

// The record count is also the upper end of the key range and, in SQLite, of the row ids: keys and
// row ids both run from 1 to 1,000,000, so a random number reduced by it picks an existing row
// until the deletes begin.
constexpr int RecordCount = 1000000;
constexpr int Lookups = 1000000;
constexpr int Replaces = 100000;
constexpr int Deletes = 100000;
// 262,144 KB, which is 256 MB. SQLite gets the same figure as a negative cache_size, which it
// reads as KiB instead of pages.
constexpr int CacheKB = 256 * 1024;

// Keyed by side and phase, as in "table append". main builds the same strings to read the times
// back, so the spelling in Record, the phase list and main must agree.
std::map<std::string, TTimes> Seconds;

// The unique keys in the order they are appended, and the lookups' keys.
struct TData {
  std::vector<int32_t> Keys;
  std::vector<int32_t> Probes;
  TData() : Keys(RecordCount), Probes(Lookups) {
    std::iota(Keys.begin(), Keys.end(), 1);
    // Shuffling 1..RecordCount keeps the keys distinct, as the unique index requires, while they
    // arrive out of order. The fixed seeds repeat the same sequence in each run.
    std::shuffle(Keys.begin(), Keys.end(), std::mt19937(1));
    std::mt19937 random(2);
    // Probes may repeat, but each lies in 1..RecordCount and so names an appended key. That is why
    // the benchmark can demand a hit for each lookup.
    for (int32_t& p : Probes)
      p = int32_t(1 + random() % RecordCount);
  }
};
const TData& Data() {
  static const TData data;
  return data;
}

// The formatted text has 44 characters for keys of up to ten digits and is cut to the 40 of the
// NAME column: key 42 gives "customer 0000000042 of the benchmark tab". Replace passes any 32-bit
// value; the longest negative one makes 45 characters, which still fit the buffer with their
// terminator.
std::string Name(int32_t key) {
  char text[48];
  std::snprintf(text, sizeof text, "customer %010d of the benchmark table..", key);
  return std::string(text, 40);
}

void Record(const std::string& phase, const char* side, TTimes times) {
  Seconds[std::string(side) + " " + phase] = times;
}

// The engine's side: a level-6 table in its own session.
class TTableSide {
public:
  explicit TTableSide(const std::string& dir) : FServices(1), FTable(&FServices) {
    PageManager()->RegisterClient(1, CacheKB);
    FServices.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    FServices.StationId = 1;
    TQvlBaseTable& t = FTable;
    t.SetFileName("bench.qvlt");
    t.SetLevel(6);
    t.SetCapacity(RecordCount);
    for (const char* column : {"K", "A", "B", "C"})
      t.AddColumn(column, qctLongInt, 0, 0, "", "");
    t.AddColumn("G", qctInt64, 0, 0, "", "");
    t.AddColumn("NAME", qctString, 40, 0, "", "");
    t.AddColumn("DT", qctDate, 0, 0, "", "");
    t.AddColumn("F", qctFloat, 2, 0, "", "");
    t.AddColumn("H", qctLongInt, 0, 0, "", "");
    t.AddColumn("I", qctLongInt, 0, 0, "", "");
    // The chain stops at the first negative result, so no index is created on a table that could
    // not be set up. The benchmark reads Failed before it runs a phase.
    Failed = t.NewFile(nullptr) < 0 || t.Setup(false) < 0 ||
             t.CreateIndex("bykey", "K", true, RecordCount, nullptr) < 0 ||
             t.CreateIndex("byname", "NAME", false, RecordCount, nullptr) < 0 ||
             t.CreateIndex("bya", "A", false, RecordCount, nullptr) < 0;
    FByKey = TQvlIndexNo(t.GetIndexNo("bykey"));
    FRec.resize(size_t(t.RecordSize()));
    FOrig.resize(FRec.size());
  }
  // The table is closed while its page manager client is still registered; FServices, declared
  // before FTable, is destroyed after it.
  ~TTableSide() {
    FTable.Close();
    PageManager()->UnregisterClient(1, CacheKB);
  }

  void Append() {
    TQvlBaseTable& t = FTable;
    uint8_t* rec = FRec.data();
    for (int i = 0; i < RecordCount; ++i) {
      const int32_t key = Data().Keys[size_t(i)];
      t.InitRecord(rec, false);
      t.SetInt32(rec, 1, key, false);
      // Only 1000 different values over a million rows, so the "bya" index holds about 1000 equal
      // keys for each value.
      t.SetInt32(rec, 2, int32_t(FRandom() % 1000), false);
      t.SetInt32(rec, 3, i, false);
      t.SetInt32(rec, 4, -i, false);
      // Widened before multiplying: the largest key gives 1,000,003,000,000, far beyond 32 bits.
      t.SetInt64(rec, 5, int64_t(key) * 1000003, false);
      t.SetAnsiString(rec, 6, Name(key), false);
      // Days stop at 28 so that each month has them. For i = 30 the date is 2005-07-03.
      t.SetInt32(rec, 7, PackDate(2000 + i % 25, 1 + i % 12, 1 + i % 28), false);
      t.SetDouble(rec, 8, key * 0.25, false);
      t.SetInt32(rec, 9, i % 7, false);
      t.SetInt32(rec, 10, i % 11, false);
      Failed |= t.AppendRecord(rec, {}) < 1;
    }
    // Flushing inside the phase makes the writing of the data part of the measured time.
    Failed |= t.Flush(0) < 0;
  }
  // Only the key field of the probe record is filled, since the search goes through the index on
  // K. A hit counts only when the record is found, read and holds the key sought; a miss shows
  // later as a Hits total below Lookups.
  void Lookup() {
    std::vector<uint8_t> probe(FRec.size(), 0);
    for (int32_t key : Data().Probes) {
      FTable.SetInt32(probe.data(), 1, key, false);
      const int32_t recNo = FTable.LocateRecord(probe.data(), FByKey);
      int32_t found = 0;
      if (recNo > 0 && FTable.ReadRecord(recNo, FRec.data()) == 0 &&
          FTable.GetInt32(FRec.data(), 1, found) && found == key)
        ++Hits;
    }
  }
  // Adding up what is read gives the benchmark a result that depends on the columns. The total
  // stays within 64 bits: the G column, by far the largest part, adds about 5 * 10^17.
  void Scan() {
    TQvlBaseTable& t = FTable;
    uint8_t* rec = FRec.data();
    AnsiString name;
    for (int32_t r = t.GetFirstRecordNo(); r >= 1; r = t.GetNextRecordNo(r)) {
      t.ReadRecord(r, rec);
      int32_t v = 0;
      for (int16_t f : {1, 2, 3, 4, 7, 9, 10}) {
        t.GetInt32(rec, f, v);
        Sum += v;
      }
      int64_t g = 0;
      t.GetInt64(rec, 5, g);
      t.GetAnsiString(rec, 6, name);
      double d = 0;
      t.GetDouble(rec, 8, d);
      Sum += g + int64_t(name.size()) + int64_t(d);
    }
  }
  void Replace() {
    TQvlBaseTable& t = FTable;
    for (int i = 0; i < Replaces; ++i) {
      const int32_t recNo = int32_t(1 + FRandom() % uint32_t(t.RecordCount()));
      t.ReadRecord(recNo, FOrig.data());
      // ReplaceRecord takes both the new and the old image, so the change is made on a copy. K
      // stays as it was, and the unique index cannot meet a duplicate.
      FRec = FOrig;
      t.SetInt32(FRec.data(), 2, int32_t(FRandom() % 1000), false);
      t.SetAnsiString(FRec.data(), 6, Name(int32_t(FRandom())), false);
      Failed |= t.ReplaceRecord(FRec.data(), FOrig.data(), {}, recNo) < 0;
    }
    Failed |= t.Flush(0) < 0;
  }
  void Delete() {
    TQvlBaseTable& t = FTable;
    for (int i = 0; i < Deletes; ++i) {
      // The range shrinks with the table, so this counts on the record numbers still running from
      // 1 to RecordCount() after a delete.
      const int32_t recNo = int32_t(1 + FRandom() % uint32_t(t.RecordCount()));
      t.ReadRecord(recNo, FRec.data());
      Failed |= t.DeleteRecord(FRec.data(), recNo) < 0;
    }
    Failed |= t.Flush(0) < 0;
  }
  std::string Error() const { return FServices.LastErrorMsg(); }

  bool Failed = false;
  int64_t Hits = 0;
  int64_t Sum = 0;

private:
  TQvlServices FServices;
  TQvlBaseTable FTable;
  TQvlIndexNo FByKey = -1;
  std::vector<uint8_t> FRec, FOrig;
  std::mt19937 FRandom{3};
};

// The peer: the same table in SQLite.
class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& dir) {
    sqlite3_open((dir + "/bench.db").c_str(), &FDb);
    // The page size has to be set before the first table is created, because it is fixed once the
    // database has content.
    Exec(FDb, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
    Exec(FDb, ("PRAGMA cache_size=-" + std::to_string(CacheKB)).c_str());
    // k is deliberately not a primary key: an INTEGER PRIMARY KEY would become the row id itself,
    // and the lookups would then need no separate index.
    Exec(FDb, "CREATE TABLE t(k INTEGER NOT NULL, a INTEGER NOT NULL, b INTEGER NOT NULL, "
              "c INTEGER NOT NULL, g INTEGER NOT NULL, name TEXT NOT NULL, dt INTEGER NOT NULL, "
              "f REAL NOT NULL, h INTEGER NOT NULL, i INTEGER NOT NULL)");
    // The indexes exist before the first insert, as on the table's side, so appending includes
    // their upkeep on both.
    Exec(FDb, "CREATE UNIQUE INDEX bykey ON t(k)");
    Exec(FDb, "CREATE INDEX byname ON t(name)");
    Exec(FDb, "CREATE INDEX bya ON t(a)");
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &FInsert, nullptr);
    sqlite3_prepare_v2(FDb, "SELECT * FROM t WHERE k=?", -1, &FSelect, nullptr);
    sqlite3_prepare_v2(FDb, "SELECT * FROM t", -1, &FScan, nullptr);
    sqlite3_prepare_v2(FDb, "UPDATE t SET a=?, name=? WHERE rowid=?", -1, &FUpdate, nullptr);
    sqlite3_prepare_v2(FDb, "DELETE FROM t WHERE rowid=?", -1, &FDelete, nullptr);
  }
  ~TSqliteSide() {
    // Statements must be finalized before the close, which otherwise fails with SQLITE_BUSY.
    // Finalizing a null statement does nothing.
    for (sqlite3_stmt* s : {FInsert, FSelect, FScan, FUpdate, FDelete})
      sqlite3_finalize(s);
    sqlite3_close(FDb);
  }

  void Append() {
    Exec(FDb, "BEGIN");
    for (int i = 0; i < RecordCount; ++i) {
      const int32_t key = Data().Keys[size_t(i)];
      const std::string name = Name(key);
      sqlite3_bind_int(FInsert, 1, key);
      sqlite3_bind_int(FInsert, 2, int(FRandom() % 1000));
      sqlite3_bind_int(FInsert, 3, i);
      sqlite3_bind_int(FInsert, 4, -i);
      sqlite3_bind_int64(FInsert, 5, int64_t(key) * 1000003);
      // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so name must live
      // until the step is done. The next round binds a new text before it steps again.
      sqlite3_bind_text(FInsert, 6, name.data(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_int(FInsert, 7, PackDate(2000 + i % 25, 1 + i % 12, 1 + i % 28));
      sqlite3_bind_double(FInsert, 8, key * 0.25);
      sqlite3_bind_int(FInsert, 9, i % 7);
      sqlite3_bind_int(FInsert, 10, i % 11);
      sqlite3_step(FInsert);
      sqlite3_reset(FInsert);
    }
    Exec(FDb, "COMMIT");
  }
  void Lookup() {
    Exec(FDb, "BEGIN");
    for (int32_t key : Data().Probes) {
      sqlite3_bind_int(FSelect, 1, key);
      if (sqlite3_step(FSelect) == SQLITE_ROW && sqlite3_column_int(FSelect, 0) == key) ++Hits;
      // The statement stopped at its row and is still active; without the reset the next bind
      // would be refused.
      sqlite3_reset(FSelect);
    }
    Exec(FDb, "COMMIT");
  }
  void Scan() {
    Exec(FDb, "BEGIN");
    while (sqlite3_step(FScan) == SQLITE_ROW) {
      // Columns count from 0 here and parameters from 1, so these are fields 1, 2, 3, 4, 7, 9 and
      // 10 of the table's scan.
      for (int c : {0, 1, 2, 3, 6, 8, 9})
        Sum += sqlite3_column_int(FScan, c);
      Sum += sqlite3_column_int64(FScan, 4);
      Sum += sqlite3_column_bytes(FScan, 5);
      Sum += int64_t(sqlite3_column_double(FScan, 7));
    }
    sqlite3_reset(FScan);
    Exec(FDb, "COMMIT");
  }
  void Replace() {
    Exec(FDb, "BEGIN");
    for (int i = 0; i < Replaces; ++i) {
      // Both sides seed their generator with 3, draw once per appended row and three times per
      // replace, the row first. They therefore pick the same row numbers while the table holds
      // RecordCount records; an extra draw on one side would end that.
      const int64_t rowid = int64_t(1 + FRandom() % RecordCount);
      const std::string name = Name(int32_t(FRandom()));
      sqlite3_bind_int(FUpdate, 1, int(FRandom() % 1000));
      sqlite3_bind_text(FUpdate, 2, name.data(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_int64(FUpdate, 3, rowid);
      sqlite3_step(FUpdate);
      sqlite3_reset(FUpdate);
    }
    Exec(FDb, "COMMIT");
  }
  void Delete() {
    // Deleted row ids leave gaps, so the ids still present are kept in a list and each delete hits
    // an existing row.
    std::vector<int64_t> live(RecordCount);
    std::iota(live.begin(), live.end(), 1);
    Exec(FDb, "BEGIN");
    for (int i = 0; i < Deletes; ++i) {
      const size_t at = size_t(FRandom() % live.size());
      sqlite3_bind_int64(FDelete, 1, live[at]);
      sqlite3_step(FDelete);
      sqlite3_reset(FDelete);
      // The last id fills the gap, which removes an entry without moving the rest: taking index 1
      // from {1, 2, 3, 4} leaves {1, 4, 3}.
      live[at] = live.back();
      live.pop_back();
    }
    Exec(FDb, "COMMIT");
  }

  int64_t Hits = 0;
  int64_t Sum = 0;

private:
  sqlite3* FDb = nullptr;
  sqlite3_stmt *FInsert = nullptr, *FSelect = nullptr, *FScan = nullptr, *FUpdate = nullptr,
               *FDelete = nullptr;
  std::mt19937 FRandom{3};
};

void BM_TableAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    // Declared before the two sides, the directories are destroyed after them, when the database
    // files are closed.
    TBenchDir tableDir, sqliteDir;
    TTableSide table(tableDir.Path());
    TSqliteSide sqlite(sqliteDir.Path());
    if (table.Failed) {
      state.SkipWithError(table.Error().c_str());
      return;
    }
    const std::pair<const char*, void (TTableSide::*)()> tablePhases[] = {
        {"append", &TTableSide::Append},
        {"lookup", &TTableSide::Lookup},
        {"scan", &TTableSide::Scan},
        {"replace", &TTableSide::Replace},
        {"delete", &TTableSide::Delete}};
    // Matched with tablePhases by position, so both lists must keep the same order. The order also
    // matters in itself: lookups need the full table, and the deletes come last because they take
    // rows away.
    void (TSqliteSide::*sqlitePhases[])() = {&TSqliteSide::Append, &TSqliteSide::Lookup,
                                             &TSqliteSide::Scan, &TSqliteSide::Replace,
                                             &TSqliteSide::Delete};
    for (size_t p = 0; p < 5; ++p) {
      Record(tablePhases[p].first, "table", Measure([&] { (table.*tablePhases[p].second)(); }));
      Record(tablePhases[p].first, "sqlite", Measure([&] { (sqlite.*sqlitePhases[p])(); }));
    }
    if (table.Failed) state.SkipWithError(table.Error().c_str());
    if (table.Hits != Lookups || sqlite.Hits != Lookups) state.SkipWithError("lookups missed");
    // Keeps the scan sums in use, so the compiler cannot drop the reads that produce them.
    benchmark::DoNotOptimize(table.Sum + sqlite.Sum);
  }
}

// One iteration builds both databases and runs all phases; a second would overwrite the recorded
// times.
BENCHMARK(BM_TableAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  RunRegisteredBenchmarks(argc, argv);
  std::printf("%-8s %20s %20s %14s\n", "phase", "table wall/cpu s", "SQLite wall/cpu s",
              "ratio");
  for (const char* phase : {"append", "lookup", "scan", "replace", "delete"}) {
    const TTimes table = Seconds[std::string("table ") + phase];
    const TTimes peer = Seconds[std::string("sqlite ") + phase];
    // A phase without a positive SQLite time, such as one that never ran after a failed setup, has
    // no ratio to print.
    if (peer.Wall <= 0 || peer.Cpu <= 0) continue;
    std::printf("%-8s", phase);
    PrintAgainstPeer(table, peer);
  }
  std::printf("(ratio: table time / SQLite time, wall/cpu)\n");
  return 0;
}
