// The other user of the change-guard tests: the test program run again as
//   <test program> --claim DIR FROM TO
// opens the program database in DIR with its own data module and renumbers the
// receivable FROM to TO, or deletes it when TO is "-"; it writes "done" once its change is
// on disk and ends with 0.
#pragma once

#include "DataModule2.h"
#include "DbFields.h"
#include "OtherUser.h"
#include "ProgramData.h"
#include "QvlTable.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <string>

inline int RunClaimUser(int argc, char** argv) {
  if (argc != 5) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  try {
    RetryLockedTables();
    TDataModule2 data(argv[2]);
    data.OpenAll();
    SetDataModule2(&data);
    TQvlTable& head = *data.tbl_Vev_sz_k;
    if (!head.Locate("SZLASZ", Variant(std::string(argv[3])), 0)) return 3;
    if (std::string(argv[4]) == "-") {
      head.Delete();
    } else {
      head.Edit();
      head.FieldByName("SZLASZ")->SetAsString(argv[4]);
      head.Post();
    }
    WaitUntilWritten(head);
    data.CloseAll();
    SetDataModule2(nullptr);
    std::cout << "done" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "claim user: " << e.what() << std::endl;
    return 1;
  }
}
