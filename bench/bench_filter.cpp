// Filters over a table of 1,000,000 records with an index on a date column and one on a
// text column: a date range that selects 1% through the date index, an equality on the
// text through its index, and a filter on a column without an index that reads every
// record. The table's side does what a cursor does with a filter text: it makes the SQL
// condition, prepares it, lets it choose an index and a key range, walks that range (or
// every record) and evaluates the whole condition on each record it reads. SQLite runs the
// same filters as "SELECT *" (every column of every row read) and as "SELECT count(*)",
// with the same indexes. Each phase runs once on both sides before it is measured (the
// table's first pass is printed apart); then it runs on the table and on SQLite, and the
// ratios are printed at the end, with the records the table read and found.
#include "BenchSupport.h"

#include "QplDatabase.h"
#include "QvlBaseTable.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "hvDateUtils.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int RecordCount = 1000000;
constexpr int Days = 10000;  // distinct dates; a range of 100 of them is 1%
constexpr int Names = 10000; // distinct names, 100 records each
constexpr int RangeRuns = 10;
constexpr int EqualityRuns = 100;
constexpr int ScanRuns = 3;
constexpr int CacheKB = 256 * 1024;
constexpr int ScanBatch = 64; // records a scan reads under one read lock

struct TResult {
  TTimes Times;
  int64_t Read = 0;
  int64_t Found = 0;
};
std::map<std::string, TResult> Results;

// Day d as a date in the order of d: 28 days a month, twelve months a year.
int32_t DayDate(int d) {
  return PackDate(1990 + d / 336, 1 + (d / 28) % 12, 1 + d % 28);
}
std::string DayText(int d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d", 1990 + d / 336, 1 + (d / 28) % 12, 1 + d % 28);
  return text;
}
std::string Name(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "customer %06d", n);
  return text;
}
// Record i: its day, name and amount.
int DayOf(int i) {
  return int((int64_t(i) * 7919) % Days);
}
int NameOf(int i) {
  return int((int64_t(i) * 104729) % Names);
}
double AmountOf(int i) {
  return double((int64_t(i) * 15485863) % 100000) / 100.0;
}

// The phases' filters: the range's first day, the name, the amount.
int RangeStart(int run) {
  return 37 + run * 971 % (Days - 100);
}
int EqualityName(int run) {
  return (run * 4099) % Names;
}
constexpr double ScanAmount = 900.0;

class TTableSide {
public:
  explicit TTableSide(const std::string& dir) : FServices(1), FTable(&FServices) {
    PageManager()->RegisterClient(1, CacheKB);
    FServices.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    FServices.StationId = 1;
    FServices.AutoCreateIndexes = false;
    RegisterSqlExpressionFactories(FServices);
    TQvlBaseTable& t = FTable;
    t.SetFileName("filter.qvlt");
    t.SetLevel(6);
    t.SetCapacity(RecordCount);
    t.AddColumn("K", qctLongInt, 0, 0, "", "");
    t.AddColumn("NAME", qctString, 24, 0, "", "");
    t.AddColumn("DT", qctDate, 0, 0, "", "");
    t.AddColumn("AMOUNT", qctFloat, 2, 0, "", "");
    t.AddColumn("CITY", qctString, 16, 0, "", "");
    Failed = t.NewFile(nullptr) < 0 || t.Setup(false) < 0;
    // Entered in the session's relation list as the catalog enters an open table.
    t.SetRltnIdx(1);
    RelationList().SetRelation(TRelationList::CalcRltnHdl(1, 1), &t);
    FRec.resize(size_t(t.RecordSize()));
    FBatch.resize(size_t(t.RecordSize()) * ScanBatch);
    FBatchNos.resize(ScanBatch);
  }
  ~TTableSide() {
    RelationList().RemoveRelation(TRelationList::CalcRltnHdl(1, 1));
    FTable.Close();
    PageManager()->UnregisterClient(1, CacheKB);
  }

  void Fill() {
    TQvlBaseTable& t = FTable;
    uint8_t* rec = FRec.data();
    for (int i = 0; i < RecordCount; ++i) {
      t.InitRecord(rec, false);
      t.SetInt32(rec, 1, i, false);
      t.SetAnsiString(rec, 2, Name(NameOf(i)), false);
      t.SetInt32(rec, 3, DayDate(DayOf(i)), false);
      t.SetDouble(rec, 4, AmountOf(i), false);
      t.SetAnsiString(rec, 5, i % 2 ? "Budapest" : "Debrecen", false);
      Failed |= t.AppendRecord(rec, {}) < 1;
    }
    Failed |= t.CreateIndex("bydate", "DT", false, RecordCount, nullptr) < 0;
    Failed |= t.CreateIndex("byname", "NAME", false, RecordCount, nullptr) < 0;
    Failed |= t.Flush(0) < 0;
  }

  // The cursor's road: condition, index and range, then every record of the range.
  void Run(const std::string& filter, bool expectIndex, TResult& result) {
    TQvlBaseTable& t = FTable;
    auto condition = FServices.CreateCondition(tesQuorvelSQL, filter);
    condition->Prepare(RltnIdxSetOf(1), 1, 0);
    auto lower = std::make_unique<TQvlLongIndexInfo>();
    auto upper = std::make_unique<TQvlLongIndexInfo>();
    const int8_t index = condition->FindBestIndexAndBounds(
        1, reinterpret_cast<uint8_t*>(lower.get()), reinterpret_cast<uint8_t*>(upper.get()));
    Failed |= (index >= 0) != expectIndex;
    auto visit = [&](int32_t recNo) {
      ++result.Read;
      if (t.ReadRecord(recNo, FRec.data()) == 0 && condition->Evaluate(1, FRec.data()))
        ++result.Found;
    };
    if (index >= 0) {
      ForEachKeyInRange(t, TQvlIndexNo(index), *lower, *upper, visit);
      return;
    }
    // A scan reads the records in batches under one read lock each, as a cursor does.
    const int32_t size = t.RecordSize();
    for (int32_t after = 0;;) {
      const int32_t n = t.ReadNextRecords(after, ScanBatch, FBatch.data(), FBatchNos.data());
      Failed |= n < 0;
      if (n <= 0) break;
      for (int32_t i = 0; i < n; ++i) {
        ++result.Read;
        if (condition->Evaluate(1, FBatch.data() + int64_t(i) * size)) ++result.Found;
      }
      after = FBatchNos[size_t(n - 1)];
    }
  }
  void Range(TResult& result) {
    for (int run = 0; run < RangeRuns; ++run)
      Run("\"DT\" >= '" + DayText(RangeStart(run)) + "' AND \"DT\" <= '" +
              DayText(RangeStart(run) + 99) + "'",
          true, result);
  }
  void Equality(TResult& result) {
    for (int run = 0; run < EqualityRuns; ++run)
      Run("NAME = '" + Name(EqualityName(run)) + "'", true, result);
  }
  void Scan(TResult& result) {
    for (int run = 0; run < ScanRuns; ++run)
      Run("AMOUNT > 900", false, result);
  }
  std::string Error() const { return FServices.LastErrorMsg(); }

  bool Failed = false;

private:
  TQvlServices FServices;
  TQvlBaseTable FTable;
  std::vector<uint8_t> FRec;
  std::vector<uint8_t> FBatch;
  std::vector<int32_t> FBatchNos;
};

class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& dir) {
    sqlite3_open((dir + "/filter.db").c_str(), &FDb);
    Exec(FDb, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
    Exec(FDb, ("PRAGMA cache_size=-" + std::to_string(CacheKB)).c_str());
    Exec(FDb, "CREATE TABLE t(k INTEGER NOT NULL, name TEXT NOT NULL, dt INTEGER NOT NULL, "
              "amount REAL NOT NULL, city TEXT NOT NULL)");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void Fill() {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    Exec(FDb, "BEGIN");
    for (int i = 0; i < RecordCount; ++i) {
      const std::string name = Name(NameOf(i));
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, DayDate(DayOf(i)));
      sqlite3_bind_double(insert, 4, AmountOf(i));
      sqlite3_bind_text(insert, 5, i % 2 ? "Budapest" : "Debrecen", -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    Exec(FDb, "COMMIT");
    sqlite3_finalize(insert);
    Exec(FDb, "CREATE INDEX bydate ON t(dt)");
    Exec(FDb, "CREATE INDEX byname ON t(name)");
    Exec(FDb, "ANALYZE");
  }

  // Every row of the query with every column read (rows), or its count(*) (count).
  int64_t Query(const char* sql, const std::function<void(sqlite3_stmt*)>& bind, bool count) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr);
    bind(statement);
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (count) {
        rows += sqlite3_column_int64(statement, 0);
        continue;
      }
      ++rows;
      Sum += sqlite3_column_int(statement, 0) + sqlite3_column_int(statement, 2) +
             sqlite3_column_bytes(statement, 1) + sqlite3_column_bytes(statement, 4) +
             int64_t(sqlite3_column_double(statement, 3));
    }
    sqlite3_finalize(statement);
    return rows;
  }
  void Range(bool count, TResult& result) {
    const char* sql = count ? "SELECT count(*) FROM t WHERE dt >= ? AND dt <= ?"
                            : "SELECT * FROM t WHERE dt >= ? AND dt <= ?";
    for (int run = 0; run < RangeRuns; ++run)
      result.Found += Query(
          sql,
          [&](sqlite3_stmt* s) {
            sqlite3_bind_int(s, 1, DayDate(RangeStart(run)));
            sqlite3_bind_int(s, 2, DayDate(RangeStart(run) + 99));
          },
          count);
  }
  void Equality(bool count, TResult& result) {
    const char* sql =
        count ? "SELECT count(*) FROM t WHERE name = ?" : "SELECT * FROM t WHERE name = ?";
    for (int run = 0; run < EqualityRuns; ++run) {
      const std::string name = Name(EqualityName(run));
      result.Found += Query(
          sql,
          [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
          },
          count);
    }
  }
  void Scan(bool count, TResult& result) {
    const char* sql =
        count ? "SELECT count(*) FROM t WHERE amount > ?" : "SELECT * FROM t WHERE amount > ?";
    for (int run = 0; run < ScanRuns; ++run)
      result.Found += Query(
          sql, [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, ScanAmount); }, count);
  }

  int64_t Sum = 0;

private:
  sqlite3* FDb = nullptr;
};

void BM_FilterAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir tableDir, sqliteDir;
    TTableSide table(tableDir.Path());
    TSqliteSide sqlite(sqliteDir.Path());
    if (table.Failed) {
      state.SkipWithError(table.Error().c_str());
      return;
    }
    table.Fill();
    sqlite.Fill();
    struct TPhase {
      const char* Name;
      void (TTableSide::*Table)(TResult&);
      void (TSqliteSide::*Sqlite)(bool, TResult&);
    };
    const TPhase phases[] = {{"range", &TTableSide::Range, &TSqliteSide::Range},
                             {"equality", &TTableSide::Equality, &TSqliteSide::Equality},
                             {"scan", &TTableSide::Scan, &TSqliteSide::Scan}};
    for (const TPhase& p : phases) {
      // A first pass on each side, timed apart: building an index closes its file, so the
      // table's first pass reads the index from the file, while SQLite holds the pages it
      // just wrote in its cache. The ratios compare the passes that follow, both sides
      // with their pages cached.
      TResult& first = Results[std::string("first ") + p.Name];
      first.Times = Measure([&] { (table.*p.Table)(first); });
      {
        TResult rowsWarm, countWarm;
        (sqlite.*p.Sqlite)(false, rowsWarm);
        (sqlite.*p.Sqlite)(true, countWarm);
      }
      TResult& t = Results[std::string("table ") + p.Name];
      t.Times = Measure([&] { (table.*p.Table)(t); });
      TResult& rows = Results[std::string("rows ") + p.Name];
      rows.Times = Measure([&] { (sqlite.*p.Sqlite)(false, rows); });
      TResult& count = Results[std::string("count ") + p.Name];
      count.Times = Measure([&] { (sqlite.*p.Sqlite)(true, count); });
      if (t.Found != rows.Found || t.Found != count.Found)
        state.SkipWithError(
            (std::string(p.Name) + ": the table and SQLite found different rows").c_str());
    }
    if (table.Failed) state.SkipWithError(table.Error().c_str());
    benchmark::DoNotOptimize(sqlite.Sum);
  }
}

BENCHMARK(BM_FilterAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  RunRegisteredBenchmarks(argc, argv);
  std::printf("%-9s %10s %10s %18s %18s %18s %12s %12s\n", "phase", "read", "found",
              "table wall/cpu s", "SELECT * wall/cpu", "count(*) wall/cpu", "vs SELECT *",
              "vs count(*)");
  for (const char* phase : {"range", "equality", "scan"}) {
    const TResult& t = Results[std::string("table ") + phase];
    const TResult& rows = Results[std::string("rows ") + phase];
    const TResult& count = Results[std::string("count ") + phase];
    if (rows.Times.Wall <= 0 || count.Times.Wall <= 0) continue;
    std::printf("%-9s %10lld %10lld  %8.3f %8.3f  %8.3f %8.3f  %8.3f %8.3f  %5.2fx/%5.2fx "
                "%5.2fx/%5.2fx\n",
                phase, static_cast<long long>(t.Read), static_cast<long long>(t.Found),
                t.Times.Wall, t.Times.Cpu, rows.Times.Wall, rows.Times.Cpu, count.Times.Wall,
                count.Times.Cpu, t.Times.Wall / rows.Times.Wall, t.Times.Cpu / rows.Times.Cpu,
                t.Times.Wall / count.Times.Wall, t.Times.Cpu / count.Times.Cpu);
  }
  std::printf("(ratios: table time / SQLite time, wall/cpu; read = records the table read)\n");
  std::printf("the table's first pass, wall/cpu s:");
  for (const char* phase : {"range", "equality", "scan"}) {
    const TResult& f = Results[std::string("first ") + phase];
    std::printf(" %s %.3f/%.3f", phase, f.Times.Wall, f.Times.Cpu);
  }
  std::printf("\n");
  return 0;
}
