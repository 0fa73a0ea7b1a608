// What the second users of the claim tests (the test program run again) share: the retry
// of a lock the first user's deferred unlock still holds, and the wait until a written
// table is given back.
#pragma once

#include "QvlTable.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <memory>
#include <unistd.h>

// Every retry question is answered Yes after a short wait, as a user would.
inline void RetryLockedTables() {
  SetMessageHook([](const TMessageRequest&) {
    usleep(20000);
    return int(mrYes);
  });
}

// Waits until table's write lock is given back (its rows are on disk).
inline void WaitUntilWritten(TQvlTable& table) {
  auto usage = std::make_unique<TQvlDbTableUsage>();
  for (int attempt = 0; attempt < 2000; ++attempt) {
    table.GetUsage(*usage);
    if (usage->WriteCount == 0 && usage->UpgradeCount == 0) return;
    usleep(5000);
  }
}
