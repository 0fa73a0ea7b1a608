// The other user of the counter tests: the test program run again as
//   <test program> --draw DIR COUNT KILLAT [turns]
// opens the program database in DIR through its own data module and draws COUNT numbers
// of "SZSZNYSORSZ", writing each on its own line, then "done". It answers every retry
// question with Yes (it waits for the other user's lock); any other message ends it with 1.
// It writes "ready" once its tables are open and draws at once; with "turns" it waits for
// a line on its input before each draw, so that the test starts each of its own draws
// together with one of this user's and the two users' draws interleave. KILLAT > 0 kills
// the process at the KILLAT-th post of Config, after the row was written and before its
// transaction commits.
#pragma once

#include "ConfigCounter.h"
#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

inline bool IsRetryQuestion(const QString& text) {
  return text.endsWith(QStringLiteral("Megpróbáljuk újra ?"));
}

inline int RunCounterUser(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  const bool turns = argc == 6 && std::string(argv[5]) == "turns";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  bool strange = false;
  SetMessageHook([&strange](const TMessageRequest& request) {
    if (IsRetryQuestion(request.Text)) return int(mrYes);
    std::cerr << "counter user: " << request.Text.toStdString() << std::endl;
    strange = true;
    return int(mrOk);
  });
  const int count = std::stoi(argv[3]);
  const int killAt = std::stoi(argv[4]);
  try {
    TDataModule2 data(argv[2]);
    SetDataModule2(&data);
    data.OpenAll();
    int posts = 0;
    if (killAt > 0)
      data.tbl_Config->AfterPost = [&posts, killAt](TDataSet&) {
        if (++posts == killAt) ::kill(::getpid(), SIGKILL);
      };
    std::cout << "ready" << std::endl;
    for (int i = 0; i < count && !strange; ++i) {
      std::string go;
      if (turns && !std::getline(std::cin, go)) return 1;
      const std::optional<double> value =
          NextConfigCounter(QStringLiteral("SZSZNYSORSZ"), QStringLiteral("Config keresés:"), {});
      if (!value) return 1;
      std::cout << static_cast<long long>(*value) << std::endl;
    }
    std::cout << "done" << std::endl;
    data.CloseAll();
    SetDataModule2(nullptr);
  } catch (const std::exception& e) {
    std::cerr << "counter user: " << e.what() << std::endl;
    return 1;
  }
  return strange ? 1 : 0;
}
