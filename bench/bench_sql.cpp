// SELECT statements over invoice heads (100,000) and items (400,000, four per head) with
// the program's kind of indexes (heads by number and by date, items by head), against
// SQLite with the same tables and indexes in the same run: a join of heads and items
// filtered on a date range (1% of the heads), an ORDER BY on a column without an index
// (every head), and a TOP 10 of the items by amount. The engine's side prepares the
// statement, executes it and reads every row of the result with every column; SQLite
// steps its statement and reads every column. Grouping: per customer (5,000 groups) the
// count, sum and average of the heads' totals, and per month of the item's date (358
// groups) the count and sum of the items' amounts; and 100 times the program's kind of
// statistics statement over a table of 12 rows (4 groups), whose cost is the per-statement
// work (the temporary result table above all). Then 100,000 rows grouped by a text key
// into 20,000 groups, the count only and the count with a sum, on a table without an index
// and on a copy with an index on the key. Each phase runs once on both sides
// before it is measured (warm caches on both). A second benchmark joins chains of 20 and
// 64 tables in ten random FROM orders each; a third, cross joins of 5 and 7 tables that
// predicates of single tables restrict, in eight random FROM orders each; a fourth, select4's
// joins (nine tables of about 100 rows without indexes); a fifth, 300 UPDATEs of a table by a
// fresh session alone and beside 300 other tables; a sixth, a session's first DELETE beside
// 3,000 tables, cold (just after a table was made) and warm. The engine runs with its defaults as a user
// gets them (automatic indexes on). The ratios are printed at the end. ORMIDAL_BENCH_ONLY=text
// runs the benchmarks whose names match (e.g. "Select4|Beside").
#include "SqlBenchSupport.h"

#include "QplDatabase.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "QvlStatement.h"
#include "hvDateUtils.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <tuple>

namespace {

constexpr int HeadCount = 100000;
constexpr int ItemsPerHead = 4;
constexpr int Days = 10000; // a range of 100 days is 1% of the heads
constexpr int RangeRuns = 10;
constexpr int CacheKB = 256 * 1024;

struct TResult {
  TTimes Times;
  int64_t Rows = 0;
};
std::map<std::string, TResult> Results;

int DayOf(int head) {
  return int((int64_t(head) * 7919) % Days);
}
int32_t DayDate(int d) {
  return PackDate(1990 + d / 336, 1 + (d / 28) % 12, 1 + d % 28);
}
std::string DayText(int d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d", 1990 + d / 336, 1 + (d / 28) % 12, 1 + d % 28);
  return text;
}
double TotalOf(int head) {
  return double((int64_t(head) * 15485863) % 1000000) / 100.0;
}
double AmountOf(int item) {
  return double((int64_t(item) * 104729) % 10000000) / 100.0;
}
constexpr int SmallRows = 12;
constexpr int SmallRuns = 100;
std::string SmallTip(int k) {
  return "tip " + std::to_string(k % 4);
}
int RangeStart(int run) {
  return 37 + run * 971 % (Days - 100);
}
// The grouped tables: 100,000 rows, 20,000 partners spread over the rows.
constexpr int KeyedRows = 100000;
constexpr int KeyedGroups = 20000;
std::string KeyedPartner(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "partner %05d", int((int64_t(i) * 7919) % KeyedGroups));
  return text;
}
double KeyedAmount(int i) {
  return double((int64_t(i) * 15485863) % 100000) / 100.0;
}

const char* JoinSql = "SELECT H.ID, H.DT, I.LINE, I.AMOUNT FROM HEADS H INNER JOIN ITEMS I "
                      "ON H.ID = I.HEAD WHERE H.DT >= ";

class TEngineSide {
public:
  explicit TEngineSide(const std::string& dir) : FDir(dir), FServices(1) {
    FServices.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    // Grouping writes its result tables in the private directory, outside the database.
    FServices.SetOSFileSystem(&FOs);
    FServices.SetPrivateDir(dir + "/private");
    FServices.StationId = 1;
    RegisterSqlExpressionFactories(FServices);
  }
  ~TEngineSide() { FCatalog.reset(); }

  void Fill() {
    PageManager()->RegisterClient(1, CacheKB);
    {
      TQvlBaseTable heads(&FServices);
      heads.SetFileName("HEADS.qvlt");
      heads.SetLevel(6);
      heads.SetCapacity(HeadCount);
      heads.AddColumn("ID", qctLongInt, 0, 0, "", "");
      heads.AddColumn("CUST", qctString, 24, 0, "", "");
      heads.AddColumn("DT", qctDate, 0, 0, "", "");
      heads.AddColumn("TOTAL", qctFloat, 2, 0, "", "");
      Failed |= heads.NewFile(nullptr) < 0 || heads.Setup(false) < 0;
      std::vector<uint8_t> rec(size_t(heads.RecordSize()));
      for (int h = 0; h < HeadCount; ++h) {
        heads.InitRecord(rec.data(), false);
        heads.SetInt32(rec.data(), 1, h, false);
        heads.SetAnsiString(rec.data(), 2, "customer " + std::to_string(h % 5000), false);
        heads.SetInt32(rec.data(), 3, DayDate(DayOf(h)), false);
        heads.SetDouble(rec.data(), 4, TotalOf(h), false);
        Failed |= heads.AppendRecord(rec.data(), {}) < 1;
      }
      Failed |= heads.CreateIndex("byid", "ID", true, HeadCount, nullptr) < 0;
      Failed |= heads.CreateIndex("bydate", "DT", false, HeadCount, nullptr) < 0;
      Failed |= heads.Close() < 0;
    }
    {
      TQvlBaseTable items(&FServices);
      items.SetFileName("ITEMS.qvlt");
      items.SetLevel(6);
      items.SetCapacity(HeadCount * ItemsPerHead);
      items.AddColumn("HEAD", qctLongInt, 0, 0, "", "");
      items.AddColumn("LINE", qctLongInt, 0, 0, "", "");
      items.AddColumn("PROD", qctString, 16, 0, "", "");
      items.AddColumn("AMOUNT", qctFloat, 2, 0, "", "");
      items.AddColumn("DT", qctDate, 0, 0, "", "");
      Failed |= items.NewFile(nullptr) < 0 || items.Setup(false) < 0;
      std::vector<uint8_t> rec(size_t(items.RecordSize()));
      for (int i = 0; i < HeadCount * ItemsPerHead; ++i) {
        items.InitRecord(rec.data(), false);
        items.SetInt32(rec.data(), 1, i / ItemsPerHead, false);
        items.SetInt32(rec.data(), 2, i % ItemsPerHead + 1, false);
        items.SetAnsiString(rec.data(), 3, "product " + std::to_string(i % 700), false);
        items.SetDouble(rec.data(), 4, AmountOf(i), false);
        items.SetInt32(rec.data(), 5, DayDate(DayOf(i / ItemsPerHead)), false);
        Failed |= items.AppendRecord(rec.data(), {}) < 1;
      }
      Failed |= items.CreateIndex("byhead", "HEAD", false, HeadCount * ItemsPerHead, nullptr) < 0;
      Failed |= items.Close() < 0;
    }
    {
      // The program's statistics statements group small tables: their fixed cost counts.
      TQvlBaseTable kinds(&FServices);
      kinds.SetFileName("KINDS.qvlt");
      kinds.SetLevel(6);
      kinds.SetCapacity(SmallRows);
      kinds.AddColumn("ID", qctLongInt, 0, 0, "", "");
      kinds.AddColumn("TIP", qctString, 10, 0, "", "");
      Failed |= kinds.NewFile(nullptr) < 0 || kinds.Setup(false) < 0;
      std::vector<uint8_t> rec(size_t(kinds.RecordSize()));
      for (int k = 0; k < SmallRows; ++k) {
        kinds.InitRecord(rec.data(), false);
        kinds.SetInt32(rec.data(), 1, k, false);
        kinds.SetAnsiString(rec.data(), 2, SmallTip(k), false);
        Failed |= kinds.AppendRecord(rec.data(), {}) < 1;
      }
      Failed |= kinds.Close() < 0;
    }
    for (const char* name : {"GPLAIN.qvlt", "GINDEXED.qvlt"}) {
      TQvlBaseTable keyed(&FServices);
      keyed.SetFileName(name);
      keyed.SetLevel(6);
      keyed.SetCapacity(KeyedRows);
      keyed.AddColumn("ID", qctLongInt, 0, 0, "", "");
      keyed.AddColumn("PARTNER", qctString, 24, 0, "", "");
      keyed.AddColumn("AMOUNT", qctFloat, 2, 0, "", "");
      Failed |= keyed.NewFile(nullptr) < 0 || keyed.Setup(false) < 0;
      std::vector<uint8_t> rec(size_t(keyed.RecordSize()));
      for (int i = 0; i < KeyedRows; ++i) {
        keyed.InitRecord(rec.data(), false);
        keyed.SetInt32(rec.data(), 1, i, false);
        keyed.SetAnsiString(rec.data(), 2, KeyedPartner(i), false);
        keyed.SetDouble(rec.data(), 3, KeyedAmount(i), false);
        Failed |= keyed.AppendRecord(rec.data(), {}) < 1;
      }
      if (std::string(name) == "GINDEXED.qvlt")
        Failed |= keyed.CreateIndex("bypartner", "PARTNER", false, KeyedRows, nullptr) < 0;
      Failed |= keyed.Close() < 0;
    }
    PageManager()->UnregisterClient(1, CacheKB);
    FCatalog = std::make_unique<TQvlCatalog>(&FServices);
    FCatalog->StartUnlockThread = false;
    FCatalog->CacheSize = CacheKB;
    FCatalog->Open();
  }

  // Prepares, executes and reads every row and column of the result.
  int64_t Run(const std::string& sql) {
    TQvlStatement statement(FCatalog.get());
    if (statement.SetText(sql) < 0 || statement.Prepare() < 0 || statement.Execute() < 0) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), FServices.LastErrorMsg().c_str());
      Failed = true;
      return 0;
    }
    TQvlRelation* result = FCatalog->GetRelation(statement.ResultRltnIdx());
    std::vector<uint8_t> rec(size_t(result->RecordSize()));
    int64_t rows = 0;
    for (int32_t r = result->GetFirstRecordNo(); r >= 1; r = result->GetNextRecordNo(r)) {
      Failed |= result->ReadRecord(r, rec.data()) < 0;
      for (int16_t c = 1; c <= result->ColumnCount(); ++c) {
        TQvlDataValue value;
        result->GetValue(rec.data(), c, value, result->GetColumnDef(c)->DataType);
        benchmark::DoNotOptimize(value);
      }
      ++rows;
    }
    statement.Unprepare();
    return rows;
  }
  void Join(TResult& result) {
    for (int run = 0; run < RangeRuns; ++run)
      result.Rows += Run(std::string(JoinSql) + "'" + DayText(RangeStart(run)) + "' AND H.DT <= '" +
                         DayText(RangeStart(run) + 99) + "'");
  }
  void Order(TResult& result) {
    result.Rows += Run("SELECT ID, CUST, TOTAL FROM HEADS ORDER BY TOTAL DESC");
  }
  void Top(TResult& result) {
    result.Rows += Run("SELECT TOP 10 HEAD, LINE, AMOUNT FROM ITEMS ORDER BY AMOUNT DESC");
  }
  void GroupCustomer(TResult& result) {
    result.Rows += Run("SELECT CUST, COUNT(*), SUM(TOTAL), AVG(TOTAL) FROM HEADS GROUP BY CUST");
  }
  void GroupMonth(TResult& result) {
    result.Rows += Run("SELECT EXTRACT(YEAR FROM DT) * 100 + EXTRACT(MONTH FROM DT) AS YM, "
                       "COUNT(*), SUM(AMOUNT) FROM ITEMS "
                       "GROUP BY EXTRACT(YEAR FROM DT) * 100 + EXTRACT(MONTH FROM DT)");
  }
  void GroupSmall(TResult& result) {
    for (int run = 0; run < SmallRuns; ++run)
      result.Rows += Run("SELECT TIP, COUNT(TIP) AS CTIP FROM KINDS GROUP BY TIP");
  }
  // The text-key groups: the count alone or with the sum, without and with an index.
  void Keyed(TResult& result, const char* table, bool sum) {
    result.Rows += Run(std::string("SELECT PARTNER, COUNT(*)") + (sum ? ", SUM(AMOUNT)" : "") +
                       " FROM " + table + " GROUP BY PARTNER");
  }
  void CountPlain(TResult& result) { Keyed(result, "GPLAIN", false); }
  void SumPlain(TResult& result) { Keyed(result, "GPLAIN", true); }
  void CountIndexed(TResult& result) { Keyed(result, "GINDEXED", false); }
  void SumIndexed(TResult& result) { Keyed(result, "GINDEXED", true); }
  std::string Error() const { return FServices.LastErrorMsg(); }

  bool Failed = false;

private:
  std::string FDir;
  ThvOSFileSystem FOs;
  TQvlServices FServices;
  std::unique_ptr<TQvlCatalog> FCatalog;
};

class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& dir) {
    sqlite3_open((dir + "/sql.db").c_str(), &FDb);
    Exec(FDb, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
    Exec(FDb, ("PRAGMA cache_size=-" + std::to_string(CacheKB)).c_str());
    Exec(FDb, "CREATE TABLE heads(id INTEGER NOT NULL, cust TEXT NOT NULL, dt INTEGER NOT NULL, "
              "total REAL NOT NULL)");
    Exec(FDb, "CREATE TABLE items(head INTEGER NOT NULL, line INTEGER NOT NULL, prod TEXT NOT "
              "NULL, amount REAL NOT NULL, dt INTEGER NOT NULL)");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void Fill() {
    Exec(FDb, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO heads VALUES(?,?,?,?)", -1, &insert, nullptr);
    for (int h = 0; h < HeadCount; ++h) {
      const std::string cust = "customer " + std::to_string(h % 5000);
      sqlite3_bind_int(insert, 1, h);
      sqlite3_bind_text(insert, 2, cust.data(), int(cust.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, DayDate(DayOf(h)));
      sqlite3_bind_double(insert, 4, TotalOf(h));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(FDb, "INSERT INTO items VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < HeadCount * ItemsPerHead; ++i) {
      const std::string prod = "product " + std::to_string(i % 700);
      sqlite3_bind_int(insert, 1, i / ItemsPerHead);
      sqlite3_bind_int(insert, 2, i % ItemsPerHead + 1);
      sqlite3_bind_text(insert, 3, prod.data(), int(prod.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 4, AmountOf(i));
      sqlite3_bind_int(insert, 5, DayDate(DayOf(i / ItemsPerHead)));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(FDb, "COMMIT");
    Exec(FDb, "CREATE TABLE kinds(id INTEGER NOT NULL, tip TEXT NOT NULL)");
    for (int k = 0; k < SmallRows; ++k)
      Exec(FDb,
           ("INSERT INTO kinds VALUES(" + std::to_string(k) + ", '" + SmallTip(k) + "')").c_str());
    for (const char* name : {"gplain", "gindexed"}) {
      Exec(FDb, ("CREATE TABLE " + std::string(name) +
                 "(id INTEGER NOT NULL, partner TEXT NOT NULL, amount REAL NOT NULL)")
                    .c_str());
      Exec(FDb, "BEGIN");
      sqlite3_prepare_v2(FDb, ("INSERT INTO " + std::string(name) + " VALUES(?,?,?)").c_str(), -1,
                         &insert, nullptr);
      for (int i = 0; i < KeyedRows; ++i) {
        const std::string partner = KeyedPartner(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, partner.data(), int(partner.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, KeyedAmount(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      Exec(FDb, "COMMIT");
    }
    Exec(FDb, "CREATE INDEX gindexedbypartner ON gindexed(partner)");
    Exec(FDb, "CREATE UNIQUE INDEX headsbyid ON heads(id)");
    Exec(FDb, "CREATE INDEX headsbydate ON heads(dt)");
    Exec(FDb, "CREATE INDEX itemsbyhead ON items(head)");
    Exec(FDb, "ANALYZE");
  }

  int64_t Run(const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr);
    bind(statement);
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c)
        Sum += sqlite3_column_bytes(statement, c) + int64_t(sqlite3_column_double(statement, c));
      ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
  }
  void Join(TResult& result) {
    for (int run = 0; run < RangeRuns; ++run)
      result.Rows += Run("SELECT h.id, h.dt, i.line, i.amount FROM heads h INNER JOIN items i ON "
                         "h.id = i.head WHERE h.dt >= ? AND h.dt <= ?",
                         [&](sqlite3_stmt* s) {
                           sqlite3_bind_int(s, 1, DayDate(RangeStart(run)));
                           sqlite3_bind_int(s, 2, DayDate(RangeStart(run) + 99));
                         });
  }
  void Order(TResult& result) {
    result.Rows += Run("SELECT id, cust, total FROM heads ORDER BY total DESC", [](auto) {});
  }
  void Top(TResult& result) {
    result.Rows +=
        Run("SELECT head, line, amount FROM items ORDER BY amount DESC LIMIT 10", [](auto) {});
  }

  void GroupCustomer(TResult& result) {
    result.Rows +=
        Run("SELECT cust, COUNT(*), SUM(total), AVG(total) FROM heads GROUP BY cust", [](auto) {});
  }
  // A packed date is year * 512 + month * 32 + day: the same year * 100 + month as the
  // engine's two EXTRACTs, computed from the stored day number per row as the engine does.
  void GroupMonth(TResult& result) {
    result.Rows += Run("SELECT (dt >> 9) * 100 + ((dt >> 5) & 15) AS ym, COUNT(*), SUM(amount) "
                       "FROM items GROUP BY (dt >> 9) * 100 + ((dt >> 5) & 15)",
                       [](auto) {});
  }

  void GroupSmall(TResult& result) {
    for (int run = 0; run < SmallRuns; ++run)
      result.Rows += Run("SELECT tip, COUNT(tip) AS ctip FROM kinds GROUP BY tip", [](auto) {});
  }
  void Keyed(TResult& result, const char* table, bool sum) {
    const std::string sql = std::string("SELECT partner, COUNT(*)") + (sum ? ", SUM(amount)" : "") +
                            " FROM " + table + " GROUP BY partner";
    result.Rows += Run(sql.c_str(), [](auto) {});
  }
  void CountPlain(TResult& result) { Keyed(result, "gplain", false); }
  void SumPlain(TResult& result) { Keyed(result, "gplain", true); }
  void CountIndexed(TResult& result) { Keyed(result, "gindexed", false); }
  void SumIndexed(TResult& result) { Keyed(result, "gindexed", true); }

  int64_t Sum = 0;

private:
  sqlite3* FDb = nullptr;
};

void BM_SqlAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TEngineSide engine(engineDir.Path());
    TSqliteSide sqlite(sqliteDir.Path());
    engine.Fill();
    sqlite.Fill();
    if (engine.Failed) {
      state.SkipWithError(engine.Error().c_str());
      return;
    }
    struct TPhase {
      const char* Name;
      void (TEngineSide::*Engine)(TResult&);
      void (TSqliteSide::*Sqlite)(TResult&);
    };
    const TPhase phases[] = {
        {"join", &TEngineSide::Join, &TSqliteSide::Join},
        {"order", &TEngineSide::Order, &TSqliteSide::Order},
        {"top", &TEngineSide::Top, &TSqliteSide::Top},
        {"groupcust", &TEngineSide::GroupCustomer, &TSqliteSide::GroupCustomer},
        {"groupmonth", &TEngineSide::GroupMonth, &TSqliteSide::GroupMonth},
        {"groupsmall", &TEngineSide::GroupSmall, &TSqliteSide::GroupSmall},
        {"keycount", &TEngineSide::CountPlain, &TSqliteSide::CountPlain},
        {"keysum", &TEngineSide::SumPlain, &TSqliteSide::SumPlain},
        {"keycountix", &TEngineSide::CountIndexed, &TSqliteSide::CountIndexed},
        {"keysumix", &TEngineSide::SumIndexed, &TSqliteSide::SumIndexed}};
    // ORMIDAL_BENCH_PHASE=name runs that phase only, ORMIDAL_BENCH_REPEAT=n times on each
    // side (for profiling one statement).
    const char* only = std::getenv("ORMIDAL_BENCH_PHASE");
    const char* repeatText = std::getenv("ORMIDAL_BENCH_REPEAT");
    const int repeat = repeatText ? std::max(1, std::atoi(repeatText)) : 1;
    for (const TPhase& p : phases) {
      if (only && *only && std::string(only) != p.Name) continue;
      // Each side runs the phase once first: the engine's indexes were just built and
      // closed (their tiles left the cache), while SQLite's pages are still cached from the
      // fill. The measured runs then compare like with like.
      TResult warm;
      (engine.*p.Engine)(warm);
      (sqlite.*p.Sqlite)(warm);
      TResult& e = Results[std::string("engine ") + p.Name];
      e.Times = Measure([&] {
        for (int i = 0; i < repeat; ++i)
          (engine.*p.Engine)(e);
      });
      TResult& s = Results[std::string("sqlite ") + p.Name];
      s.Times = Measure([&] {
        for (int i = 0; i < repeat; ++i)
          (sqlite.*p.Sqlite)(s);
      });
      if (e.Rows != s.Rows)
        state.SkipWithError((std::string(p.Name) + ": the engine and SQLite differ").c_str());
    }
    if (engine.Failed) state.SkipWithError(engine.Error().c_str());
    benchmark::DoNotOptimize(sqlite.Sum);
  }
}

BENCHMARK(BM_SqlAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// Chains of tables joined by equalities (C1.N = C2.K AND C2.N = C3.K ...), 30 rows each,
// no index: 20 and 64 tables, each in ten random FROM orders, on both sides from the same
// SQL. Per chain length, each order's time on each side.
constexpr int ChainRows = 30;
constexpr int ChainTables = 64;
constexpr int ChainOrders = 10;
std::map<int, std::vector<std::pair<TTimes, TTimes>>> ChainTimes;

std::string ChainQuery(int length, std::mt19937& random) {
  std::vector<int> order(static_cast<size_t>(length), 0);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), random);
  std::string from, where;
  for (int t : order)
    from += (from.empty() ? "" : ", ") + std::string("C") + std::to_string(t);
  for (int t = 1; t < length; ++t)
    where += (where.empty() ? "" : " AND ") + std::string("C") + std::to_string(t) + ".N = C" +
             std::to_string(t + 1) + ".K";
  return "SELECT C1.ID, C" + std::to_string(length) + ".ID FROM " + from + " WHERE " + where;
}

// One statement on each side: the engine prepares, runs and reads it; SQLite steps it.
std::pair<TTimes, TTimes> MeasureBoth(TSqlBenchEngine& engine, sqlite3* lite,
                                      const std::string& sql, int64_t& engineRows,
                                      int64_t& sqliteRows) {
  const TTimes e = Measure([&] { engineRows = engine.Fresh(sql); });
  const TTimes s = Measure([&] {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
      ++sqliteRows;
    sqlite3_finalize(statement);
  });
  return {e, s};
}

void BM_JoinChainsAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TSqlBenchEngine engine(engineDir.Path(), CacheKB);
    sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
    Exec(lite, "BEGIN");
    for (int t = 1; t <= ChainTables; ++t) {
      const std::string name = "C" + std::to_string(t);
      const std::string create =
          "CREATE TABLE " + name + " (K INTEGER NOT NULL, N INTEGER NOT NULL, ID INTEGER NOT NULL)";
      engine.Fresh(create);
      Exec(lite, create.c_str());
      for (int r = 0; r < ChainRows; ++r) {
        // Each row meets exactly one row of the next table.
        const std::string insert = "INSERT INTO " + name + " VALUES (" + std::to_string(r) + ", " +
                                   std::to_string((r * 7 + t) % ChainRows) + ", " +
                                   std::to_string(t * 100 + r) + ")";
        engine.Fresh(insert);
        Exec(lite, insert.c_str());
      }
    }
    Exec(lite, "COMMIT");
    std::mt19937 random(20261215);
    // ORMIDAL_BENCH_REPEAT=n runs each engine query n-1 more times before the measured run
    // (for profiling the queries apart from the fill).
    const char* repeatText = std::getenv("ORMIDAL_BENCH_REPEAT");
    const int repeat = repeatText ? std::max(1, std::atoi(repeatText)) : 1;
    for (int length : {20, 64}) {
      for (int o = 0; o < ChainOrders; ++o) {
        const std::string sql = ChainQuery(length, random);
        for (int i = 1; i < repeat; ++i)
          engine.Fresh(sql);
        int64_t engineRows = 0, sqliteRows = 0;
        ChainTimes[length].push_back(MeasureBoth(engine, lite, sql, engineRows, sqliteRows));
        if (engineRows != ChainRows || sqliteRows != ChainRows)
          state.SkipWithError(("chain of " + std::to_string(length) + ": wrong row count").c_str());
      }
    }
    sqlite3_close(lite);
    if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
  }
}

BENCHMARK(BM_JoinChainsAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cross joins restricted by predicates of single tables only, the shape of the public SQL
// corpus's multi-table joins: nine tables of 100 rows (values 1 to 999), a query over 5 and
// one over 7 of them, one table restricted to its rows of one value and the others by IN
// lists of 3 to 8 values found in them, each in 8 random FROM orders with the predicates
// shuffled. Per table count and order, each side's time.
constexpr int FilterTables = 9;
constexpr int FilterRows = 100;
constexpr int FilterOrders = 8;
std::map<int, std::vector<std::pair<TTimes, TTimes>>> FilterTimes;

// Appends rows to a table on both sides: `columns` whole numbers from value(c), kept in
// into[c], and the text "<label> row <r>".
template <class TValue>
void FillBoth(TSqlBenchEngine& engine, sqlite3* lite, const std::string& table, int columns,
              int rows, const std::string& label, std::vector<std::vector<int>>& into,
              const TValue& value) {
  into.assign(size_t(columns), {});
  for (int r = 1; r <= rows; ++r) {
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (int c = 0; c < columns; ++c) {
      const int v = value(c);
      into[size_t(c)].push_back(v);
      insert += std::to_string(v) + ", ";
    }
    insert += "'" + label + " row " + std::to_string(r) + "')";
    engine.Fresh(insert);
    Exec(lite, insert.c_str());
  }
}

void BM_FilteredCrossJoinsAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TSqlBenchEngine engine(engineDir.Path(), CacheKB);
    sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> value(1, 999);
    // values[t][c]: the values of column c of table t.
    std::vector<std::vector<std::vector<int>>> values(FilterTables + 1);
    Exec(lite, "BEGIN");
    for (int t = 1; t <= FilterTables; ++t) {
      const std::string n = std::to_string(t);
      const std::string create = "CREATE TABLE T" + n + " (A" + n + " INTEGER, B" + n +
                                 " INTEGER, C" + n + " INTEGER, X" + n + " VARCHAR(30))";
      engine.Fresh(create);
      Exec(lite, create.c_str());
      FillBoth(engine, lite, "T" + n, 3, FilterRows, "table " + n, values[size_t(t)],
               [&](int) { return value(random); });
    }
    Exec(lite, "COMMIT");
    for (int count : {5, 7}) {
      std::vector<int> tables(FilterTables);
      std::iota(tables.begin(), tables.end(), 1);
      std::shuffle(tables.begin(), tables.end(), random);
      tables.resize(size_t(count));
      std::vector<std::string> predicates;
      for (size_t i = 0; i < tables.size(); ++i) {
        const int t = tables[i];
        const int c = int(random() % 3);
        std::vector<int> column = values[size_t(t)][size_t(c)];
        std::shuffle(column.begin(), column.end(), random);
        const std::string name = std::string(1, char('A' + c)) + std::to_string(t);
        if (i == 0) {
          predicates.push_back(name + " = " + std::to_string(column[0]));
          continue;
        }
        std::string list;
        for (size_t k = 0; k < 3 + random() % 6; ++k)
          list += (list.empty() ? "" : ", ") + std::to_string(column[k]);
        predicates.push_back(name + " IN (" + list + ")");
      }
      std::string select;
      for (int t : tables)
        select += (select.empty() ? "" : ", ") + std::string("X") + std::to_string(t);
      for (int o = 0; o < FilterOrders; ++o) {
        std::shuffle(tables.begin(), tables.end(), random);
        std::shuffle(predicates.begin(), predicates.end(), random);
        std::string from, where;
        for (int t : tables)
          from += (from.empty() ? "" : ", ") + std::string("T") + std::to_string(t);
        for (const std::string& p : predicates)
          where += (where.empty() ? "" : " AND ") + p;
        const std::string sql = "SELECT " + select + " FROM " + from + " WHERE " + where;
        int64_t engineRows = 0, sqliteRows = 0;
        FilterTimes[count].push_back(MeasureBoth(engine, lite, sql, engineRows, sqliteRows));
        if (engineRows != sqliteRows)
          state.SkipWithError(
              (std::to_string(count) + " tables: the engine and SQLite differ").c_str());
      }
    }
    sqlite3_close(lite);
    if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
  }
}

BENCHMARK(BM_FilteredCrossJoinsAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three join shapes that read the inner table along an equality the plan can key by:
// a(c INTEGER) 20,000 rows against b(d BIGINT) 2,000 rows of 2^32 + i (values the narrow
// column cannot hold) and of i; p.c = q.c + 0 over 20,000 x 20,000 rows; and an OR of
// an equality with constants of both tables, g1.a = g2.a OR g1.b = 7 AND g2.c = 7, over
// 20,000 x 20,000 rows; and equalities of an expression of each side over lp and lq of
// 4,000 rows each (b and s from 0 to 3,999): a LEFT JOIN on lp.b = lq.s + 1 and on
// lp.b + 0 = lq.s + 1, and the inner join lp.b + 0 = lq.s + 1 in the WHERE, rows read out.
// Each side's time per query.
constexpr int ShapeRows = 20000;
constexpr int ExpressionShapeRows = 4000;
std::vector<std::pair<std::string, std::pair<TTimes, TTimes>>> ShapeTimes;

void BM_JoinShapesAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TSqlBenchEngine engine(engineDir.Path(), CacheKB);
    sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
    std::mt19937 random(20261217);
    auto both = [&](const std::string& sql) {
      engine.Fresh(sql);
      Exec(lite, sql.c_str());
    };
    Exec(lite, "BEGIN");
    for (const char* create :
         {"CREATE TABLE a (c INTEGER)", "CREATE TABLE b (d BIGINT)", "CREATE TABLE bs (d BIGINT)",
          "CREATE TABLE p (c INTEGER)", "CREATE TABLE q (c INTEGER)",
          "CREATE TABLE g1 (a INTEGER, b INTEGER, c INTEGER)",
          "CREATE TABLE g2 (a INTEGER, b INTEGER, c INTEGER)",
          "CREATE TABLE lp (b INTEGER, s INTEGER, n INTEGER)",
          "CREATE TABLE lq (b INTEGER, s INTEGER, n INTEGER)"})
      both(create);
    for (int i = 0; i < ShapeRows; ++i) {
      both("INSERT INTO a VALUES (" + std::to_string(i) + ")");
      both("INSERT INTO p VALUES (" + std::to_string(random() % ShapeRows) + ")");
      both("INSERT INTO q VALUES (" + std::to_string(random() % ShapeRows) + ")");
      for (const char* g : {"g1", "g2"})
        both(std::string("INSERT INTO ") + g + " VALUES (" + std::to_string(random() % ShapeRows) +
             ", " + std::to_string(random() % 100) + ", " + std::to_string(random() % 100) + ")");
    }
    for (int i = 0; i < ShapeRows / 10; ++i) {
      both("INSERT INTO b VALUES (" + std::to_string((int64_t(1) << 32) + i) + ")");
      both("INSERT INTO bs VALUES (" + std::to_string(i) + ")");
    }
    for (int i = 0; i < ExpressionShapeRows; ++i)
      for (const char* t : {"lp", "lq"})
        both(std::string("INSERT INTO ") + t + " VALUES (" +
             std::to_string(random() % ExpressionShapeRows) + ", " +
             std::to_string(random() % ExpressionShapeRows) + ", " + std::to_string(i) + ")");
    Exec(lite, "COMMIT");
    for (const char* sql :
         {"SELECT count(*) FROM a, b WHERE a.c = b.d",
          "SELECT count(*) FROM a, bs WHERE a.c = bs.d",
          "SELECT count(*) FROM p, q WHERE p.c = q.c + 0",
          "SELECT count(*) FROM p, q WHERE p.c = q.c",
          "SELECT count(*) FROM g1, g2 WHERE g1.a = g2.a OR g1.b = 7 AND g2.c = 7",
          "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b = lq.s + 1",
          "SELECT lp.n, lq.n FROM lp LEFT JOIN lq ON lp.b + 0 = lq.s + 1",
          "SELECT lp.n, lq.n FROM lp, lq WHERE lp.b + 0 = lq.s + 1"}) {
      int64_t engineRows = 0, sqliteRows = 0;
      ShapeTimes.emplace_back(sql, MeasureBoth(engine, lite, sql, engineRows, sqliteRows));
      if (engineRows != sqliteRows)
        state.SkipWithError((std::string(sql) + ": rows differ").c_str());
    }
    sqlite3_close(lite);
    if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
  }
}

BENCHMARK(BM_JoinShapesAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// select4's shape: nine tables of 92 to 129 rows without indexes (columns A..E of values 1
// to 1000, B2 of values of C7, and a text X), the 8-table query of one equality (e9), IN lists and
// an OR chain on seven tables and B2 = C7 joining the eighth, with and without that join; then 200
// generated queries of 2 to 8 tables with such predicates and 0 to 2 equalities between
// their columns. Each query runs three times on each side; the fastest run counts.
constexpr int Select4Queries = 200;
struct TSelect4Time {
  std::string Name;
  double Engine = 0, Sqlite = 0;
  int64_t Rows = 0;
};
std::vector<TSelect4Time> Select4Times;

void BM_Select4AgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TSqlBenchEngine engine(engineDir.Path(), CacheKB);
    sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
    std::mt19937 random(4);
    auto pick = [&](int from, int to) { return from + int(random() % uint32_t(to - from + 1)); };
    // values[t][c]: column c (A to E) of table t.
    std::vector<std::vector<std::vector<int>>> values(10);
    Exec(lite, "BEGIN");
    // T2 last: its B column takes values of C7, about one row of T2 for each row of T7.
    for (int t : {1, 3, 4, 5, 6, 7, 8, 9, 2}) {
      const std::string n = std::to_string(t);
      const std::string create = "CREATE TABLE t" + n + " (a" + n + " INTEGER, b" + n +
                                 " INTEGER, c" + n + " INTEGER, d" + n + " INTEGER, e" + n +
                                 " INTEGER, x" + n + " VARCHAR(40))";
      engine.Fresh(create);
      Exec(lite, create.c_str());
      FillBoth(
          engine, lite, "t" + n, 5, pick(92, 129), "table tn" + n, values[size_t(t)], [&](int c) {
            return t == 2 && c == 1 ? values[7][2][random() % values[7][2].size()] : pick(1, 1000);
          });
    }
    Exec(lite, "COMMIT");
    auto value = [&](int t, int c) {
      const auto& column = values[size_t(t)][size_t(c)];
      return column[random() % column.size()];
    };
    auto list = [&](int t, int c, int count) {
      std::string text;
      for (int k = 0; k < count; ++k)
        text += (text.empty() ? "" : ", ") + std::to_string(value(t, c));
      return text;
    };
    auto column = [](int c, int t) { return std::string(1, char('a' + c)) + std::to_string(t); };
    std::vector<std::pair<std::string, std::string>> queries;
    {
      const std::string chain =
          "(c5=" + std::to_string(value(5, 2)) + " OR c5=" + std::to_string(value(5, 2)) +
          " OR c5=" + std::to_string(value(5, 2)) + " OR c5=" + std::to_string(value(5, 2)) + ")";
      const std::string head = "SELECT x6, x1, x5, x8, x4, x2, x7, x9 FROM t6, t1, t5, t8, t4, "
                               "t2, t7, t9 WHERE e9=" +
                               std::to_string(value(9, 4)) + " AND e7 IN (" + list(7, 4, 3) +
                               ") AND e8 IN (" + list(8, 4, 8) + ") AND " + chain + " AND a1 IN (" +
                               list(1, 0, 6) + ")";
      const std::string tail =
          " AND b4 IN (" + list(4, 1, 5) + ") AND " + std::to_string(value(6, 3)) + "=d6";
      queries.push_back({"8 tables, b2=c7", head + " AND b2=c7" + tail});
      queries.push_back({"8 tables, no join", head + tail});
    }
    for (int q = 0; q < Select4Queries; ++q) {
      std::vector<int> tables = {1, 2, 3, 4, 5, 6, 7, 8, 9};
      std::shuffle(tables.begin(), tables.end(), random);
      tables.resize(size_t(pick(2, 8)));
      std::vector<std::string> where;
      for (int t : tables) {
        const int c = pick(0, 4);
        switch (pick(0, 3)) {
        case 0:
          where.push_back(column(c, t) + "=" + std::to_string(value(t, c)));
          break;
        case 1:
          where.push_back(std::to_string(value(t, c)) + "=" + column(c, t));
          break;
        case 2:
          where.push_back(column(c, t) + " IN (" + list(t, c, pick(3, 8)) + ")");
          break;
        default: {
          std::string chain;
          for (int k = pick(2, 4); k > 0; --k)
            chain +=
                (chain.empty() ? "" : " OR ") + column(c, t) + "=" + std::to_string(value(t, c));
          where.push_back("(" + chain + ")");
        }
        }
      }
      // One table in two of the larger queries has no predicate of its own.
      if (tables.size() > 3 && pick(0, 1) == 0)
        where.erase(where.begin() + pick(0, int(tables.size()) - 1));
      for (int k = pick(0, 2); k > 0; --k) {
        const int a = tables[random() % tables.size()];
        int b = a;
        while (b == a)
          b = tables[random() % tables.size()];
        where.push_back(column(pick(0, 4), a) + "=" + column(pick(0, 4), b));
      }
      std::shuffle(where.begin(), where.end(), random);
      std::string select, from, condition;
      for (int t : tables) {
        select += (select.empty() ? "x" : ", x") + std::to_string(t);
        from += (from.empty() ? "t" : ", t") + std::to_string(t);
      }
      for (const std::string& p : where)
        condition += (condition.empty() ? "" : " AND ") + p;
      queries.push_back({std::to_string(tables.size()) + " tables",
                         "SELECT " + select + " FROM " + from + " WHERE " + condition});
    }
    for (const auto& [name, sql] : queries) {
      TSelect4Time time{name + ": " + sql, 1e9, 1e9, 0};
      for (int run = 0; run < 3; ++run) {
        int64_t engineRows = 0, sqliteRows = 0;
        const auto [e, s] = MeasureBoth(engine, lite, sql, engineRows, sqliteRows);
        time.Engine = std::min(time.Engine, e.Wall);
        time.Sqlite = std::min(time.Sqlite, s.Wall);
        time.Rows = sqliteRows;
        if (engineRows != sqliteRows)
          state.SkipWithError(("select4: the engine and SQLite differ: " + sql).c_str());
      }
      Select4Times.push_back(time);
    }
    sqlite3_close(lite);
    if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
  }
}

BENCHMARK(BM_Select4AgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// A table T (300 rows, primary key) alone and beside 300 other tables: 300 single-row
// UPDATEs of T by a session opened for them (each a process's first changes), against
// SQLite's UPDATEs through a connection opened for them. Five rounds; the fastest counts.
constexpr int BesideTables = 300;
constexpr int BesideUpdates = 300;
std::map<std::string, std::pair<double, double>> BesideTimes;

void BM_UpdatesBesideManyTablesAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    for (const bool beside : {false, true}) {
      TBenchDir engineDir, sqliteDir;
      {
        TSqlBenchEngine engine(engineDir.Path(), CacheKB);
        sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
        const std::string create =
            "CREATE TABLE T (ID INTEGER NOT NULL, V INTEGER, CONSTRAINT PK PRIMARY KEY (ID))";
        engine.Fresh(create);
        Exec(lite, create.c_str());
        Exec(lite, "BEGIN");
        for (int r = 1; r <= BesideUpdates; ++r) {
          const std::string insert = "INSERT INTO T VALUES (" + std::to_string(r) + ", 0)";
          engine.Fresh(insert);
          Exec(lite, insert.c_str());
        }
        for (int t = 1; beside && t <= BesideTables; ++t) {
          const std::string other =
              "CREATE TABLE O" + std::to_string(t) + " (ID INTEGER NOT NULL, N VARCHAR(20))";
          engine.Fresh(other);
          Exec(lite, other.c_str());
        }
        Exec(lite, "COMMIT");
        sqlite3_close(lite);
        if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
      }
      double engineBest = 1e9, sqliteBest = 1e9;
      for (int round = 0; round < 5; ++round) {
        engineBest = std::min(
            engineBest, Measure([&] {
                          TSqlBenchEngine engine(engineDir.Path(), CacheKB);
                          for (int r = 1; r <= BesideUpdates; ++r)
                            engine.Fresh("UPDATE T SET V = " + std::to_string(round * 1000 + r) +
                                         " WHERE ID = " + std::to_string(r));
                          if (engine.Failed) state.SkipWithError("update failed");
                        }).Wall);
        sqliteBest = std::min(
            sqliteBest, Measure([&] {
                          sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
                          for (int r = 1; r <= BesideUpdates; ++r)
                            Exec(lite, ("UPDATE T SET V = " + std::to_string(round * 1000 + r) +
                                        " WHERE ID = " + std::to_string(r))
                                           .c_str());
                          sqlite3_close(lite);
                        }).Wall);
      }
      BesideTimes[beside ? "beside 300 tables" : "alone"] = {engineBest, sqliteBest};
    }
  }
}

BENCHMARK(BM_UpdatesBesideManyTablesAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

// 3,000 tables, one of them a parent P (100 rows) with a child C: a session opened for it
// deletes one row of P that has no children (its first write), against SQLite's delete
// through a connection opened for it with foreign keys on. Cold: another table was just
// made (the first write after a change of the tables), and cold with nothing kept beside
// the tables (the kept foreign-key graph removed as well); warm: nothing changed since the
// last session. Three rounds each; the fastest counts.
constexpr int ManyTables = 3000;
std::map<std::string, std::pair<double, double>> ManyTimes;

void BM_FirstWriteAmongThousandsOfTablesAgainstSQLite(benchmark::State& state) {
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    const auto liteOpen = [&] {
      sqlite3* lite = OpenSqliteBench(sqliteDir.Path(), CacheKB);
      Exec(lite, "PRAGMA foreign_keys=ON");
      return lite;
    };
    {
      TSqlBenchEngine engine(engineDir.Path(), CacheKB);
      sqlite3* lite = liteOpen();
      Exec(lite, "BEGIN");
      std::vector<std::string> creates = {
          "CREATE TABLE P (ID INTEGER NOT NULL, CONSTRAINT PK PRIMARY KEY (ID))",
          "CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, CONSTRAINT PK PRIMARY KEY (ID), "
          "CONSTRAINT FKC FOREIGN KEY (PID) REFERENCES P (ID))"};
      for (int t = 3; t <= ManyTables; ++t)
        creates.push_back("CREATE TABLE O" + std::to_string(t) +
                          " (ID INTEGER NOT NULL, N VARCHAR(20))");
      for (const std::string& create : creates) {
        engine.Fresh(create);
        Exec(lite, create.c_str());
      }
      for (int r = 1; r <= 100; ++r) {
        const std::string insert = "INSERT INTO P VALUES (" + std::to_string(r) + ")";
        engine.Fresh(insert);
        Exec(lite, insert.c_str());
      }
      engine.Fresh("INSERT INTO C VALUES (1, 1)");
      Exec(lite, "INSERT INTO C VALUES (1, 1)");
      Exec(lite, "COMMIT");
      sqlite3_close(lite);
      if (engine.Failed) state.SkipWithError(engine.Services().LastErrorMsg().c_str());
    }
    int next = 100, made = 0;
    const auto deleteOne = [&](bool change, bool forget) {
      if (change) {
        const std::string create = "CREATE TABLE N" + std::to_string(++made) + " (ID INTEGER)";
        TSqlBenchEngine engine(engineDir.Path(), CacheKB);
        engine.Fresh(create);
        sqlite3* lite = liteOpen();
        Exec(lite, create.c_str());
        sqlite3_close(lite);
      }
      if (forget) std::filesystem::remove(engineDir.Path() + "/qvltables.qvlg");
      const std::string sql = "DELETE FROM P WHERE ID = " + std::to_string(next--);
      const double engineTime = Measure([&] {
                                  TSqlBenchEngine engine(engineDir.Path(), CacheKB);
                                  if (engine.Fresh(sql) != 1) state.SkipWithError("delete failed");
                                }).Wall;
      const double sqliteTime = Measure([&] {
                                  sqlite3* lite = liteOpen();
                                  Exec(lite, sql.c_str());
                                  sqlite3_close(lite);
                                }).Wall;
      return std::pair{engineTime, sqliteTime};
    };
    for (const auto& [name, change, forget] :
         {std::tuple{"cold", true, false}, std::tuple{"cold, nothing kept", true, true},
          std::tuple{"warm", false, false}}) {
      std::pair<double, double> best{1e9, 1e9};
      for (int round = 0; round < 3; ++round) {
        const auto [e, s] = deleteOne(change, forget);
        best = {std::min(best.first, e), std::min(best.second, s)};
      }
      ManyTimes[name] = best;
    }
  }
}

BENCHMARK(BM_FirstWriteAmongThousandsOfTablesAgainstSQLite)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // ORMIDAL_BENCH_ONLY=text runs the benchmarks whose names hold the text (a regular
  // expression of Google Benchmark's filter).
  std::vector<char*> args(argv, argv + argc);
  std::string filter;
  if (const char* only = std::getenv("ORMIDAL_BENCH_ONLY"); only && *only) {
    filter = std::string("--benchmark_filter=") + only;
    args.push_back(filter.data());
  }
  int count = int(args.size());
  RunRegisteredBenchmarks(count, args.data());
  std::printf("%-10s %8s %20s %20s %14s\n", "phase", "rows", "engine wall/cpu s",
              "SQLite wall/cpu s", "ratio");
  for (const char* phase : {"join", "order", "top", "groupcust", "groupmonth", "groupsmall",
                            "keycount", "keysum", "keycountix", "keysumix"}) {
    const TResult& e = Results[std::string("engine ") + phase];
    const TResult& s = Results[std::string("sqlite ") + phase];
    if (s.Times.Wall <= 0) continue;
    std::printf("%-10s %8lld", phase, static_cast<long long>(e.Rows));
    PrintAgainstPeer(e.Times, s.Times);
  }
  std::printf("(ratio: engine time / SQLite time, wall/cpu)\n");
  for (auto& [length, times] : ChainTimes) {
    // Per FROM order: milliseconds wall and CPU on each side, and the ratios.
    std::vector<double> ew, ec, sw, sc, rw, rc;
    for (auto [e, s] : times) {
      ew.push_back(e.Wall * 1000);
      ec.push_back(e.Cpu * 1000);
      sw.push_back(s.Wall * 1000);
      sc.push_back(s.Cpu * 1000);
      rw.push_back(e.Wall / s.Wall);
      rc.push_back(e.Cpu / s.Cpu);
    }
    const auto most = [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    };
    std::printf("chain of %d tables, %zu FROM orders (wall/cpu): engine median %.2f/%.2f ms, "
                "slowest %.2f/%.2f ms; SQLite median %.2f/%.2f ms, slowest %.2f/%.2f ms; ratio "
                "median %.2fx/%.2fx, highest %.2fx/%.2fx\n",
                length, times.size(), Median(ew), Median(ec), most(ew), most(ec), Median(sw),
                Median(sc), most(sw), most(sc), Median(rw), Median(rc), most(rw), most(rc));
  }
  for (auto& [count, times] : FilterTimes) {
    // The engine's slowest order against its fastest, and both sides' totals.
    std::vector<double> ec;
    double engineTotal = 0, sqliteTotal = 0, engineCpu = 0, sqliteCpu = 0;
    for (auto [e, s] : times) {
      ec.push_back(e.Cpu * 1000);
      engineTotal += e.Wall;
      sqliteTotal += s.Wall;
      engineCpu += e.Cpu;
      sqliteCpu += s.Cpu;
    }
    std::printf("%d tables restricted one by one, %zu FROM orders: engine cpu fastest %.2f ms, "
                "slowest %.2f ms (%.2fx); total against SQLite %.2fx wall, %.2fx cpu\n",
                count, times.size(), *std::min_element(ec.begin(), ec.end()),
                *std::max_element(ec.begin(), ec.end()),
                *std::max_element(ec.begin(), ec.end()) / *std::min_element(ec.begin(), ec.end()),
                engineTotal / sqliteTotal, engineCpu / sqliteCpu);
  }
  if (!Select4Times.empty()) {
    double engineTotal = 0, sqliteTotal = 0;
    const TSelect4Time* worst = nullptr;
    for (const TSelect4Time& t : Select4Times) {
      engineTotal += t.Engine;
      sqliteTotal += t.Sqlite;
      if (!worst || t.Engine / t.Sqlite > worst->Engine / worst->Sqlite) worst = &t;
    }
    for (size_t i = 0; i < 2 && i < Select4Times.size(); ++i) {
      const TSelect4Time& t = Select4Times[i];
      std::printf("select4 %.17s: %lld rows, engine %.2f ms, SQLite %.2f ms, ratio %.2fx\n",
                  t.Name.c_str(), static_cast<long long>(t.Rows), t.Engine * 1000, t.Sqlite * 1000,
                  t.Engine / t.Sqlite);
    }
    std::vector<double> ratios;
    for (const TSelect4Time& t : Select4Times)
      ratios.push_back(t.Engine / t.Sqlite);
    const auto over = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 10; });
    std::printf("select4 %zu queries: engine %.1f ms, SQLite %.1f ms (%.2fx); ratio median "
                "%.2fx, highest %.2fx, %lld above 10x\n",
                Select4Times.size(), engineTotal * 1000, sqliteTotal * 1000,
                engineTotal / sqliteTotal, Median(ratios), worst->Engine / worst->Sqlite,
                static_cast<long long>(over));
    // The five queries of the highest ratios.
    std::vector<const TSelect4Time*> sorted;
    for (const TSelect4Time& t : Select4Times)
      sorted.push_back(&t);
    std::sort(sorted.begin(), sorted.end(), [](const TSelect4Time* a, const TSelect4Time* b) {
      return a->Engine / a->Sqlite > b->Engine / b->Sqlite;
    });
    for (size_t i = 0; i < 5 && i < sorted.size(); ++i)
      std::printf("  %.2fx: %.2f ms against %.2f ms, %lld rows: %s\n",
                  sorted[i]->Engine / sorted[i]->Sqlite, sorted[i]->Engine * 1000,
                  sorted[i]->Sqlite * 1000, static_cast<long long>(sorted[i]->Rows),
                  sorted[i]->Name.c_str());
  }
  for (const auto& [sql, times] : ShapeTimes)
    std::printf("%s: engine %.2f/%.2f ms, SQLite %.2f/%.2f ms (wall/cpu), ratio %.2fx/%.2fx\n",
                sql.c_str(), times.first.Wall * 1000, times.first.Cpu * 1000,
                times.second.Wall * 1000, times.second.Cpu * 1000,
                times.first.Wall / times.second.Wall, times.first.Cpu / times.second.Cpu);
  for (const auto& [name, times] : BesideTimes)
    std::printf("%d UPDATEs of one table %s: engine %.2f ms, SQLite %.2f ms, ratio %.2fx\n",
                BesideUpdates, name.c_str(), times.first * 1000, times.second * 1000,
                times.first / times.second);
  if (BesideTimes.size() == 2)
    std::printf("UPDATEs beside 300 tables against alone: engine %.2fx, SQLite %.2fx\n",
                BesideTimes["beside 300 tables"].first / BesideTimes["alone"].first,
                BesideTimes["beside 300 tables"].second / BesideTimes["alone"].second);
  for (const auto& [name, times] : ManyTimes)
    std::printf("first DELETE beside %d tables, %s: engine %.2f ms, SQLite %.2f ms, ratio "
                "%.2fx\n",
                ManyTables, name.c_str(), times.first * 1000, times.second * 1000,
                times.first / times.second);
  return 0;
}
