// What the second users of the claim tests (the test program run again) share: the retry
// of a lock the first user's deferred unlock still holds, and the wait until a written
// table is given back.
#pragma once

#include "QvlTable.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

// Every retry question is answered Yes at once, as a user would: each retry waits for the
// lock as long as the program does (10 ms). A lock refused 2000 times (20 s and more) is
// answered No: the operation fails and the user ends with its error.
inline void RetryLockedTables() {
  SetMessageHook([](const TMessageRequest&) {
    static int asked = 0;
    return int(++asked > 2000 ? mrNo : mrYes);
  });
}

// Waits until table's write lock is given back (its rows are on disk); throws when it is
// still held after 10 s.
inline void WaitUntilWritten(TQvlTable& table) {
  auto usage = std::make_unique<TQvlDbTableUsage>();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    table.GetUsage(*usage);
    if (usage->WriteCount == 0 && usage->UpgradeCount == 0) return;
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(table.TableName() + " keeps its write lock");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
