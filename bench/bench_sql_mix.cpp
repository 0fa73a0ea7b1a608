// The fixed cost of a statement: a mix of 10,000 small statements of the kinds the
// program's forms and statistics send (INSERT of one row, SELECT by key, SELECT with a
// WHERE over a table of 50 rows, GROUP BY over 12 groups, a join of 20 rows, UPDATE and
// DELETE of one row), against SQLite with the same tables and indexes in the same run.
// Two ways: each statement prepared afresh from its text (the engine: a new statement,
// SetText, Prepare, Execute, read every row and column, Unprepare; SQLite: prepare, step,
// finalize), and each kind prepared once with parameters and executed again and again
// (SQLite: bind, step, reset). The engine runs with its defaults as a user gets them.
// ORMIDAL_BENCH_ROUNDS=n runs the mix n times (default 3) and reports the median of each
// round's ratios; ORMIDAL_BENCH_MODE=fresh or prepared runs one way only and
// ORMIDAL_BENCH_KIND=name (insert, bykey, ...) one kind only (for profiling).
#include "SqlBenchSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr int BaseItems = 2000;
constexpr int Kinds = 7;
constexpr int PerKind = 1429; // 7 kinds: 10,003 statements
constexpr std::array<const char*, Kinds> KindNames = {"insert", "bykey",  "where50", "group12",
                                                      "join20", "update", "delete"};

// The schema and rows both sides start from (the same SQL text on both).
const char* const Schema[] = {
    "CREATE TABLE ITEMS (ID INTEGER NOT NULL, GRP INTEGER NOT NULL, NAME VARCHAR(16) NOT NULL, "
    "V INTEGER NOT NULL)",
    "CREATE UNIQUE INDEX ITEMSBYID ON ITEMS (ID)",
    "CREATE TABLE SMALL (ID INTEGER NOT NULL, V INTEGER NOT NULL, NAME VARCHAR(16) NOT NULL)",
    "CREATE TABLE KINDS (ID INTEGER NOT NULL, TIP VARCHAR(10) NOT NULL, V INTEGER NOT NULL)",
    "CREATE TABLE HEADS (ID INTEGER NOT NULL, NAME VARCHAR(16) NOT NULL)",
    "CREATE TABLE LINES (HEAD INTEGER NOT NULL, LINE INTEGER NOT NULL, V INTEGER NOT NULL)",
    "CREATE INDEX LINESBYHEAD ON LINES (HEAD)",
};

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  for (int i = 0; i < BaseItems; ++i)
    rows.push_back("INSERT INTO ITEMS VALUES (" + std::to_string(i) + ", " +
                   std::to_string(i % 40) + ", 'item " + std::to_string(i) + "', " +
                   std::to_string(i * 7 % 1000) + ")");
  for (int i = 0; i < 50; ++i)
    rows.push_back("INSERT INTO SMALL VALUES (" + std::to_string(i) + ", " +
                   std::to_string(i * 37 % 100) + ", 'small " + std::to_string(i) + "')");
  for (int i = 0; i < 120; ++i)
    rows.push_back("INSERT INTO KINDS VALUES (" + std::to_string(i) + ", 'tip " +
                   std::to_string(i % 12) + "', " + std::to_string(i) + ")");
  for (int i = 0; i < 10; ++i)
    rows.push_back("INSERT INTO HEADS VALUES (" + std::to_string(i) + ", 'head " +
                   std::to_string(i) + "')");
  for (int i = 0; i < 20; ++i)
    rows.push_back("INSERT INTO LINES VALUES (" + std::to_string(i % 10) + ", " +
                   std::to_string(i) + ", " + std::to_string(i * 3) + ")");
  return rows;
}

// The statement of a kind for its n-th run: its text with the values written in, or with
// parameters ":P1", ":P2" ("?" for SQLite) and their values.
struct TMixStatement {
  std::string Text;
  std::string ParamText;
  std::vector<int> Values;
};

TMixStatement MixStatement(int kind, int n) {
  const int inserted = BaseItems + n; // the insert of run n; delete of run n removes it
  const int key = n * 13 % BaseItems;
  switch (kind) {
  case 0:
    return {"INSERT INTO ITEMS VALUES (" + std::to_string(inserted) + ", " +
                std::to_string(inserted % 40) + ", 'new', 5)",
            "INSERT INTO ITEMS VALUES (:P1, :P2, 'new', 5)",
            {inserted, inserted % 40}};
  case 1:
    return {"SELECT ID, GRP, NAME, V FROM ITEMS WHERE ID = " + std::to_string(key),
            "SELECT ID, GRP, NAME, V FROM ITEMS WHERE ID = :P1",
            {key}};
  case 2:
    return {"SELECT ID, V, NAME FROM SMALL WHERE V >= " + std::to_string(n % 50),
            "SELECT ID, V, NAME FROM SMALL WHERE V >= :P1",
            {n % 50}};
  case 3:
    return {"SELECT TIP, COUNT(*), SUM(V) FROM KINDS WHERE V >= " + std::to_string(n % 2) +
                " GROUP BY TIP",
            "SELECT TIP, COUNT(*), SUM(V) FROM KINDS WHERE V >= :P1 GROUP BY TIP",
            {n % 2}};
  case 4:
    return {"SELECT H.NAME, L.LINE, L.V FROM HEADS H INNER JOIN LINES L ON H.ID = L.HEAD "
            "WHERE L.V >= " +
                std::to_string(n % 2),
            "SELECT H.NAME, L.LINE, L.V FROM HEADS H INNER JOIN LINES L ON H.ID = L.HEAD "
            "WHERE L.V >= :P1",
            {n % 2}};
  case 5:
    return {"UPDATE ITEMS SET V = V + 1 WHERE ID = " + std::to_string(key),
            "UPDATE ITEMS SET V = V + 1 WHERE ID = :P1",
            {key}};
  default:
    return {"DELETE FROM ITEMS WHERE ID = " + std::to_string(inserted),
            "DELETE FROM ITEMS WHERE ID = :P1",
            {inserted}};
  }
}

std::string LiteText(std::string text) {
  for (size_t p; (p = text.find(":P")) != std::string::npos;)
    text.replace(p, 3, "?");
  return text;
}

// The engine's side: the shared SQL runner, with each kind's statement prepared once.
class TEngineSide : public TSqlBenchEngine {
public:
  using TSqlBenchEngine::TSqlBenchEngine;
  ~TEngineSide() {
    for (auto& statement : FPrepared)
      statement.reset();
  }

  int64_t Prepared(int kind, const TMixStatement& s) {
    std::unique_ptr<TQvlStatement>& statement = FPrepared[size_t(kind)];
    if (!statement) {
      statement = std::make_unique<TQvlStatement>(Catalog());
      if (statement->SetText(s.ParamText) < 0) return Fail(s.ParamText);
      for (size_t i = 0; i < s.Values.size(); ++i)
        statement->AddParameter("P" + std::to_string(i + 1), qctLongInt, 0);
    }
    for (size_t i = 0; i < s.Values.size(); ++i) {
      const std::string value = std::to_string(s.Values[i]);
      if (statement->SetParamValue("P" + std::to_string(i + 1), value, int32_t(value.size())) < 0)
        return Fail(s.ParamText);
    }
    if (!statement->IsPrepared() && statement->Prepare() < 0) return Fail(s.ParamText);
    const int32_t r = statement->Execute();
    if (r < 0) return Fail(s.ParamText);
    return statement->ResultRltnIdx() ? ReadResult(*statement) : r;
  }

private:
  std::array<std::unique_ptr<TQvlStatement>, Kinds> FPrepared;
};

class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& dir) { FDb = OpenSqliteBench(dir, 64 * 1024); }
  ~TSqliteSide() {
    for (sqlite3_stmt* s : FPrepared)
      sqlite3_finalize(s);
    sqlite3_close(FDb);
  }
  int64_t Step(sqlite3_stmt* statement) {
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c)
        Sum += sqlite3_column_bytes(statement, c) + sqlite3_column_int64(statement, c);
      ++rows;
    }
    return sqlite3_column_count(statement) > 0 ? rows : sqlite3_changes(FDb);
  }
  int64_t Fresh(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return 0;
    const int64_t rows = Step(statement);
    sqlite3_finalize(statement);
    return rows;
  }
  int64_t Prepared(int kind, const TMixStatement& s) {
    sqlite3_stmt*& statement = FPrepared[size_t(kind)];
    if (!statement) sqlite3_prepare_v2(FDb, LiteText(s.ParamText).c_str(), -1, &statement, nullptr);
    for (size_t i = 0; i < s.Values.size(); ++i)
      sqlite3_bind_int(statement, int(i + 1), s.Values[i]);
    const int64_t rows = Step(statement);
    sqlite3_reset(statement);
    return rows;
  }

  int64_t Sum = 0;
  sqlite3* FDb = nullptr;

private:
  std::array<sqlite3_stmt*, Kinds> FPrepared{};
};

// Per kind: the times and rows (returned or changed) of one side in one round.
struct TKindTotals {
  std::array<TTimes, Kinds> Times{};
  std::array<int64_t, Kinds> Rows{};
};

// Each kind's statements of the round one after another (the deletes remove the round's
// inserts), timed as a block: wall and thread CPU time.
template <class TSide> TKindTotals RunMix(TSide& side, bool prepared, int round) {
  TKindTotals totals;
  const char* onlyKind = std::getenv("ORMIDAL_BENCH_KIND");
  for (int kind = 0; kind < Kinds; ++kind)
    if (!onlyKind || std::string_view(onlyKind) == KindNames[size_t(kind)])
      totals.Times[size_t(kind)] = Measure([&] {
        for (int n = 0; n < PerKind; ++n) {
          const TMixStatement s = MixStatement(kind, round * PerKind + n);
          totals.Rows[size_t(kind)] += prepared ? side.Prepared(kind, s) : side.Fresh(s.Text);
        }
      });
  return totals;
}

// Per mode and kind, each round's engine and SQLite times.
std::map<std::string, std::vector<std::pair<TTimes, TTimes>>> Figures;

void BM_SmallStatementsAgainstSQLite(benchmark::State& state) {
  const char* roundsText = std::getenv("ORMIDAL_BENCH_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
  const char* modeText = std::getenv("ORMIDAL_BENCH_MODE");
  const std::string onlyMode = modeText ? modeText : "";
  for (auto _ : state) {
    TBenchDir engineDir, sqliteDir;
    TEngineSide engine(engineDir.Path(), 64 * 1024);
    TSqliteSide sqlite(sqliteDir.Path());
    for (const char* sql : Schema) {
      engine.Fresh(sql);
      Exec(sqlite.FDb, sql);
    }
    Exec(sqlite.FDb, "BEGIN");
    for (const std::string& sql : Rows()) {
      engine.Fresh(sql);
      Exec(sqlite.FDb, sql.c_str());
    }
    Exec(sqlite.FDb, "COMMIT");
    Exec(sqlite.FDb, "ANALYZE");
    if (engine.Failed) {
      state.SkipWithError("the engine failed to fill its tables");
      return;
    }
    int round = 0;
    for (const bool prepared : {false, true}) {
      const std::string mode = prepared ? "prepared" : "fresh";
      if (!onlyMode.empty() && onlyMode != mode) continue;
      // A warm-up round on both sides first.
      RunMix(engine, prepared, round);
      RunMix(sqlite, prepared, round++);
      for (int r = 0; r < rounds; ++r, ++round) {
        const TKindTotals e = RunMix(engine, prepared, round);
        const TKindTotals s = RunMix(sqlite, prepared, round);
        for (int kind = 0; kind < Kinds; ++kind) {
          Figures[mode + " " + KindNames[size_t(kind)]].emplace_back(e.Times[size_t(kind)],
                                                                     s.Times[size_t(kind)]);
          if (e.Rows[size_t(kind)] != s.Rows[size_t(kind)])
            state.SkipWithError(
                (mode + " " + KindNames[size_t(kind)] + ": the engine and SQLite differ").c_str());
        }
      }
    }
    if (engine.Failed) state.SkipWithError("a statement failed on the engine");
    benchmark::DoNotOptimize(sqlite.Sum);
  }
}

BENCHMARK(BM_SmallStatementsAgainstSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  RunRegisteredBenchmarks(argc, argv);
  std::printf("%-18s %22s %22s %16s\n", "statements", "engine us/stmt wall/cpu",
              "SQLite us/stmt wall/cpu", "ratio wall/cpu");
  for (auto& [name, rounds] : Figures) {
    if (rounds.empty() || rounds.front().second.Wall <= 0) continue; // a kind left out
    std::vector<double> ew, ec, sw, sc, rw, rc;
    for (auto [e, s] : rounds) {
      ew.push_back(e.Wall / PerKind * 1e6);
      ec.push_back(e.Cpu / PerKind * 1e6);
      sw.push_back(s.Wall / PerKind * 1e6);
      sc.push_back(s.Cpu / PerKind * 1e6);
      rw.push_back(e.Wall / s.Wall);
      rc.push_back(e.Cpu / s.Cpu);
    }
    std::printf("%-18s %10.2f %10.2f   %10.2f %10.2f   %6.2fx %6.2fx\n", name.c_str(), Median(ew),
                Median(ec), Median(sw), Median(sc), Median(rw), Median(rc));
  }
  std::printf("(%d statements of each kind a round; ratio: median over the rounds of engine "
              "time / SQLite time)\n",
              PerKind);
  return 0;
}
