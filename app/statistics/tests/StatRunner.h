// Runs of the incoming-invoice date statistics straight through TStatRun, as many as asked,
// each checking while its rows are there that Stat_tmp shows exactly them. A second user
// of the shared Stat_tmp runs the test program again as
//   <test program> --runs DIR COUNT [start]
// which opens the program database in DIR, runs COUNT runs and writes every key drawn
// ("key K"), the rows of its first run ("row SZOV|TAR|BAR|AR|ERT"), the span of its runs on
// the machine's monotonic clock ("span BEGIN END", microseconds) and "done" (or the first
// failure); it ends with 0 (1 on a failure). Each finished run writes "ran" at once, so
// that another user can be started while this one is at work. With "start" it writes
// "ready" once the database is open and waits for a line on its input before its first
// run, so that several users can be let go at one moment.
//
// A user who stops in the middle of their work runs it as
//   <test program> --stall DIR in-use|let-go|reading
// which opens the program database in DIR and appends a row to Stat_tmp, then writes
// "stopping" and stops itself (SIGSTOP): "in-use" while it holds the table, "let-go" right
// after it let the table go (the engine keeps it for its deferred unlock, whose thread
// stops with the process), "reading" while it reads the table as a result window does
// (others may read it too, but not write it). Continued, it deletes its row and writes
// "done".
#pragma once

#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "StatRun.h"
#include "UiApplication.h"

#include <QString>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

// The incoming-invoice date member as the runs use it.
inline const TRangeInputSpec& IncomingInvoiceDates() {
  static const TRangeInputSpec spec{
      .FormId = "TForm269",
      .Table = "In_Szamla",
      .Field = "SZLAKELET",
      .Variant = TRangeVariant::Date,
      .Select = "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMNETT) as SNETT, "
                "SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
      .CountColumn = "CSZLAKELET",
      .Sums = {{{"SNETT", "BAR"}, {"SAFA", "AR"}, {"SBR", "ERT"}}},
      .ResultForm = "TForm270",
  };
  return spec;
}

// count runs of three ranges each; answers the first failure, empty when none. keys
// receives every key drawn, firstRows (when given) the rows of the first run as
// "SZOV|TAR|BAR|AR|ERT".
inline std::string RunStatistics(TDataModule2& dataModule, int count, std::set<int32_t>& keys,
                                 std::vector<std::string>* firstRows = nullptr,
                                 const std::function<void()>& ran = nullptr) {
  TQvlDbQuery query;
  query.SetDatabaseName(dataModule.QvlDatabase1->DatabaseName());
  TQvlTable& statTmp = *dataModule.tbl_Stat_tmp;
  std::string failure;
  const std::array<bool, 5> flags = {true, false, true, true, false};
  const std::array<TRangeBounds, 5> bounds = {TRangeBounds{"2015.01.01", "2015.06.30"},
                                              {},
                                              {"2015.01.01", "2015.12.31"},
                                              {"2016.01.01", "2016.12.31"},
                                              {}};
  for (int i = 0; i < count && failure.empty(); ++i) {
    TStatRun run(IncomingInvoiceDates(), query, statTmp);
    run.RunRanges(flags, bounds, [&] {
      keys.insert(run.Key());
      int rows = 0;
      // Read as the result window reads them, between the other user's writes.
      WithStatTmp(statTmp, false, [&] {
        for (statTmp.First(); !statTmp.Eof(); statTmp.Next()) {
          ++rows;
          if (statTmp.FieldByName("SZUR")->AsInteger() != run.Key())
            failure = "a row of another run shows";
          if (i == 0 && firstRows)
            firstRows->push_back(statTmp.FieldByName("SZOV")->AsString() + "|" +
                                 statTmp.FieldByName("TAR")->AsString() + "|" +
                                 statTmp.FieldByName("BAR")->AsString() + "|" +
                                 statTmp.FieldByName("AR")->AsString() + "|" +
                                 statTmp.FieldByName("ERT")->AsString());
        }
      });
      if (rows != 3) failure = "the run shows " + std::to_string(rows) + " rows";
    });
    if (ran) ran();
  }
  return failure;
}

// Runs body(data module) as a user's program on the database in dir: answers body's exit
// code, or 1 after writing "runner: <failure>".
template <typename TBody> int AsUser(int argc, char** argv, const char* dir, TBody body) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  try {
    TDataModule2 dataModule(dir);
    dataModule.OpenAll();
    SetDataModule2(&dataModule);
    const int result = body(dataModule);
    SetDataModule2(nullptr);
    return result;
  } catch (const std::exception& e) {
    SetDataModule2(nullptr);
    std::cout << "runner: " << e.what() << std::endl;
    return 1;
  }
}

inline int RunStallingUser(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string how = argv[3];
  if (how != "in-use" && how != "let-go" && how != "reading") return 2;
  return AsUser(argc, argv, argv[2], [&](TDataModule2& dataModule) {
    TQvlTable& statTmp = *dataModule.tbl_Stat_tmp;
    constexpr int32_t Key = 7;
    statTmp.SetFilter(RunFilter(Key));
    statTmp.SetFiltered(true);
    const auto stop = [] {
      std::cout << "stopping" << std::endl;
      std::raise(SIGSTOP);
    };
    WithStatTmp(statTmp, true, [&] {
      statTmp.Insert();
      statTmp.FieldByName("SZOV")->SetAsString("stalled");
      statTmp.FieldByName("TAR")->SetAsInteger(1);
      statTmp.FieldByName("SZUR")->SetAsInteger(Key);
      statTmp.Post();
      if (how == "in-use") stop();
    });
    if (how == "let-go") stop();
    if (how == "reading") WithStatTmp(statTmp, false, [&] { stop(); });
    WithStatTmp(statTmp, true, [&] { statTmp.DeleteAll(); });
    dataModule.CloseAll();
    std::cout << "done" << std::endl;
    return 0;
  });
}

inline int RunStatRunner(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const bool waits = argc == 5 && std::string(argv[4]) == "start";
  return AsUser(argc, argv, argv[2], [&](TDataModule2& dataModule) {
    if (waits) {
      std::cout << "ready" << std::endl;
      std::string line;
      std::getline(std::cin, line);
    }
    const auto now = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    std::set<int32_t> keys;
    std::vector<std::string> firstRows;
    const long long began = now();
    const std::string failure = RunStatistics(dataModule, std::atoi(argv[3]), keys, &firstRows,
                                              [] { std::cout << "ran" << std::endl; });
    const long long ended = now();
    for (int32_t key : keys)
      std::cout << "key " << key << '\n';
    for (const std::string& row : firstRows)
      std::cout << "row " << row << '\n';
    std::cout << "span " << began << ' ' << ended << '\n';
    std::cout << (failure.empty() ? "done" : failure) << std::endl;
    return failure.empty() ? 0 : 1;
  });
}
