// The killed user of the warehouse store tests: the test program run again as
//   <test program> --stock DIR KILLAT
// opens the program database in DIR through its own data module and stores one goods in
// of 12 pieces at 250 on the first product. KILLAT > 0 kills the process at the KILLAT-th
// post of Termek or Rakt_mozg (1: the product row, 2: the movement row), after the row was
// written and before the store's transaction commits. Any message ends it with 1.
#pragma once

#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "StockStore.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

inline TStockStore GoodsInOf12At250(int64_t stockBefore) {
  TStockStore store;
  store.NewStock = stockBefore + 12;
  store.UnitPrice = 250;
  store.Movement.BEVET = 12;
  store.Movement.KESZLE = double(stockBefore);
  store.Movement.KESZL = double(stockBefore + 12);
  store.Movement.AR = 3000;
  store.Movement.EGYSAR = 250;
  return store;
}

inline int RunStockUser(int argc, char** argv) {
  if (argc != 4) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  bool strange = false;
  SetMessageHook([&strange](const TMessageRequest& request) {
    std::cerr << "stock user: " << request.Text.toStdString() << std::endl;
    strange = true;
    return int(mrNo);
  });
  const int killAt = std::stoi(argv[3]);
  try {
    TDataModule2 data(argv[2]);
    SetDataModule2(&data);
    data.OpenAll();
    int posts = 0;
    const auto count = [&posts, killAt](TDataSet&) {
      if (++posts == killAt) ::kill(::getpid(), SIGKILL);
    };
    data.tbl_Termek->AfterPost = count;
    data.tbl_Rakt_mozg->AfterPost = count;
    data.tbl_Termek->First();
    const bool stored = StoreStockMovement(GoodsInOf12At250(5)).has_value();
    data.CloseAll();
    SetDataModule2(nullptr);
    return stored && !strange ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "stock user: " << e.what() << std::endl;
    return 1;
  }
}
