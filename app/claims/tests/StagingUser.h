// The second user of the staging tests: the test program run again as
//   <test program> --stage DIR ROWS
// opens the program database in DIR with its own data module, registers a staging key on
// the receivables' staging table, stages ROWS settlement rows of 100 each under it and
// writes "<key> <staged count>". On a line on its input it releases the key (its staged
// rows and AZ_tmp row go), writes "free" and ends with 0; on "abandon" it ends at once,
// leaving both behind as a crashed program would.
#pragma once

#include "ChildProcess.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DetailStaging.h"
#include "OtherUser.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiDialogs.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

inline int RunStagingUser(int argc, char** argv) {
  if (argc != 4) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv); // the hourglass of the release
  try {
    RetryLockedTables();
    TDataModule2 data(argv[2]);
    data.OpenAll();
    SetDataModule2(&data);
    TDetailStaging staging([&data]() -> TQvlTable& { return *data.tbl_Vev_sz_k_tet_tmp; },
                           [&data]() -> TQvlTable& { return *data.tbl_AZ_tmp; });
    staging.Register();
    int rows = 0;
    std::from_chars(argv[3], argv[3] + std::char_traits<char>::length(argv[3]), rows);
    TQvlTable& table = *data.tbl_Vev_sz_k_tet_tmp;
    for (int i = 0; i < rows; ++i) {
      table.Insert();
      table.FieldByName("FIZMOD")->SetAsString("Készpénz");
      table.FieldByName("OSSZEG")->SetAsFloat(100);
      table.FieldByName("AZ")->SetAsInteger(staging.Key());
      table.Post();
    }
    // The rows on disk and the tables given back, as they would be long before a crash.
    for (TQvlTable* written : {data.tbl_Vev_sz_k_tet_tmp, data.tbl_AZ_tmp})
      WaitUntilWritten(*written);
    std::cout << staging.Key() << " " << staging.Count() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (line == "abandon") _exit(0);
    staging.Release();
    SetDataModule2(nullptr);
    std::cout << "free" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "staging user: " << e.what() << std::endl;
    return 1;
  }
}

// The second user, seen from the test.
class TStagingUser {
public:
  TStagingUser(const std::string& dir, int rows)
      : FProcess({"--stage", QString::fromStdString(dir), QString::number(rows)}) {
    const QStringList answer = FProcess.ReadLine().split(' ');
    Started = answer.size() == 2;
    if (Started) {
      Key = answer[0].toInt();
      Count = answer[1].toInt();
    }
  }
  bool Release() {
    FProcess.WriteLast("go");
    const bool freed = FProcess.ReadLine() == "free";
    return FProcess.EndedWell() && freed;
  }
  // Ends at once, leaving its key and rows behind.
  bool Abandon() {
    FProcess.WriteLast("abandon");
    return FProcess.EndedWell();
  }
  bool Started = false;
  int Key = -1, Count = -1;

private:
  TChildProcess FProcess;
};
