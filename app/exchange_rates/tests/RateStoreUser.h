// The other user of the rate views' tests: the test program run again as
//   <test program> --store-day DIR DAY RATE
// opens the program database in DIR with its own data module, stores DAY with the EUR
// rate RATE, waits until the row is on disk, writes "stored" and ends with 0.
#pragma once

#include "DataModule2.h"
#include "DbFields.h"
#include "QvlTable.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

inline int RunRateStoreUser(int argc, char** argv) {
  if (argc != 5) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  try {
    TDataModule2 data(argv[2]);
    data.OpenAll();
    TQvlTable& table = *data.tbl_MNB_Arf;
    table.Insert();
    table.FieldByName("DAT")->SetAsString(argv[3]);
    table.FieldByName("EUR")->SetAsFloat(std::atof(argv[4]));
    table.Post();
    auto usage = std::make_unique<TQvlDbTableUsage>();
    for (int attempt = 0; attempt < 2000; ++attempt) {
      table.GetUsage(*usage);
      if (usage->WriteCount == 0 && usage->UpgradeCount == 0) break;
      usleep(5000);
    }
    data.CloseAll();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "stored" << std::endl;
  return 0;
}
