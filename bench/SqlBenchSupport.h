// The SQL benchmarks' engine side: a catalog over a fresh directory with the engine's
// defaults as a user gets them, statements run from their text with every row and column
// of the result read; and SQLite opened the way its side runs in every SQL benchmark.
#pragma once

#include "BenchSupport.h"

#include "QplDatabase.h"
#include "QvlCatalog.h"
#include "QvlServices.h"
#include "QvlStatement.h"
#include "hvFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TSqlBenchEngine {
public:
  TSqlBenchEngine(const std::string& dir, int cacheKB) : FServices(1) {
    FServices.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    // Grouping writes its result tables in the private directory, outside the database.
    FServices.SetOSFileSystem(&FOs);
    FServices.SetPrivateDir(dir + "/private");
    FServices.StationId = 1;
    RegisterSqlExpressionFactories(FServices);
    FCatalog = std::make_unique<TQvlCatalog>(&FServices);
    FCatalog->StartUnlockThread = false;
    FCatalog->CacheSize = cacheKB;
    FCatalog->SetLocation(dir);
    FServices.OnFindRltnIdx = [this](const std::string& name) {
      return FCatalog->FindRltnIdx(name);
    };
    FServices.OnCalcRltnHdl = [this](TQvlRltnIdx rltnIdx) {
      return FCatalog->CalcRltnHdl(rltnIdx);
    };
    FCatalog->Open();
  }
  virtual ~TSqlBenchEngine() { FCatalog.reset(); }
  TSqlBenchEngine(const TSqlBenchEngine&) = delete;
  TSqlBenchEngine& operator=(const TSqlBenchEngine&) = delete;

  TQvlCatalog* Catalog() const { return FCatalog.get(); }
  TQvlServices& Services() { return FServices; }

  // Reads every row and column of the statement's result: the row count.
  int64_t ReadResult(TQvlStatement& statement) {
    TQvlRelation* result = FCatalog->GetRelation(statement.ResultRltnIdx());
    if (!result) return 0;
    FRecord.resize(size_t(result->RecordSize()));
    int64_t rows = 0;
    for (int32_t r = result->GetFirstRecordNo(); r >= 1; r = result->GetNextRecordNo(r)) {
      Failed |= result->ReadRecord(r, FRecord.data()) < 0;
      for (int16_t c = 1; c <= result->ColumnCount(); ++c) {
        TQvlDataValue value;
        result->GetValue(FRecord.data(), c, value, result->GetColumnDef(c)->DataType);
        benchmark::DoNotOptimize(value);
      }
      ++rows;
    }
    return rows;
  }
  // A new statement from the text, prepared, executed and read: the rows returned or
  // changed.
  int64_t Fresh(const std::string& sql) {
    TQvlStatement statement(FCatalog.get());
    int32_t r = statement.SetText(sql);
    if (r >= 0) r = statement.Prepare();
    if (r >= 0) r = statement.Execute();
    if (r < 0) return Fail(sql);
    const int64_t rows = statement.ResultRltnIdx() ? ReadResult(statement) : r;
    statement.Unprepare();
    return rows;
  }
  int64_t Fail(const std::string& sql) {
    if (!Failed) std::fprintf(stderr, "%s: %s\n", sql.c_str(), FServices.LastErrorMsg().c_str());
    Failed = true;
    return 0;
  }

  bool Failed = false;

private:
  ThvOSFileSystem FOs;
  TQvlServices FServices;
  std::unique_ptr<TQvlCatalog> FCatalog;
  std::vector<uint8_t> FRecord;
};

// SQLite's side: a database file in the directory, without waiting for the disk.
inline sqlite3* OpenSqliteBench(const std::string& dir, int cacheKB) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/sql.db").c_str(), &db);
  Exec(db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;");
  Exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKB)).c_str());
  return db;
}
