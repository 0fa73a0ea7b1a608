// Runs of the incoming-invoice date statistics straight through TStatRun, as many as asked,
// each checking while its rows are there that Stat_tmp shows exactly them. The second user
// of the shared Stat_tmp test runs the test program again as
//   <test program> --runs DIR COUNT [meet]
// which opens the program database in DIR, runs COUNT runs, writes "done" (or the first
// failure) and ends with 0 (1 on a failure). With "meet" its first run, while its rows are
// there, writes "inside" and waits for a line on its input before it goes on.
#pragma once

#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "StatRun.h"
#include "UiApplication.h"

#include <QString>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <string>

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
// receives every key drawn. meet, when given, is called once, in the first run while its
// rows are there, after they were checked.
inline std::string RunStatistics(TDataModule2& dataModule, int count, std::set<int32_t>& keys,
                                 const std::function<void()>& meet = {}) {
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
      for (statTmp.First(); !statTmp.Eof(); statTmp.Next()) {
        ++rows;
        if (statTmp.FieldByName("SZUR")->AsInteger() != run.Key())
          failure = "a row of another run shows";
      }
      if (rows != 3) failure = "the run shows " + std::to_string(rows) + " rows";
      if (i == 0 && meet) meet();
    });
  }
  return failure;
}

inline int RunStatRunner(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const bool meets = argc == 5 && std::string(argv[4]) == "meet";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  try {
    TDataModule2 dataModule(argv[2]);
    dataModule.OpenAll();
    SetDataModule2(&dataModule);
    std::set<int32_t> keys;
    const std::string failure =
        RunStatistics(dataModule, std::atoi(argv[3]), keys, [meets, &dataModule] {
          if (!meets) return;
          std::cout << "inside" << std::endl;
          std::string line;
          std::getline(std::cin, line);
          // The first user read the table before it wrote "go": its read lock goes back
          // through its unlock thread, which a loaded machine may run later than this
          // user's 10 ms time-out. The writes go on once the table can be had alone (10 s
          // at most); the first user takes no lock from here on.
          TQvlTable probe;
          probe.SetDatabaseName(dataModule.QvlDatabase1->DatabaseName());
          probe.SetTableName("Stat_tmp");
          probe.Open();
          for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
            try {
              probe.LockTable(tltTotalLock);
              probe.UnlockTable(tltTotalLock);
              break;
            } catch (const std::exception&) {
              if (std::chrono::steady_clock::now() >= until) throw;
            }
          }
          probe.Close();
        });
    for (int32_t key : keys)
      std::cout << key << '\n';
    std::cout << (failure.empty() ? "done" : failure) << std::endl;
    SetDataModule2(nullptr);
    return failure.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cout << "runner: " << e.what() << std::endl;
    return 1;
  }
}
