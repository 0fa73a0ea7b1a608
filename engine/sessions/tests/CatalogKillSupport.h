// A catalog operation run to its end or killed part-way in a child process, over a data
// file system that counts (and at the chosen change kills at) every changing call.
#pragma once

#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlCatalog.h"
#include "QvlServices.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// killAt 0: runs op whole in this process (it must succeed) and answers the number of
// changes it made; otherwise a child runs it and is killed at change killAt. The catalog
// is opened for op and closed again; the data file system is a plain one afterwards.
inline int64_t RunCatalogOpKilled(TQvlServices& services, TQvlCatalog& catalog,
                                  const std::string& dir, const std::function<int16_t()>& op,
                                  int64_t killAt) {
  ThvOSFileSystem inner(dir);
  auto owned = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* faulty = owned.get();
  if (killAt == 0) {
    services.SetDataFileSystem(std::move(owned));
    catalog.Open();
    EXPECT_EQ(op(), 0) << services.LastErrorMsg();
    catalog.Close();
    const int64_t changes = faulty->Changes();
    services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    return changes;
  }
  const TKillOutcome out = RunUntilKilled([&] {
    faulty->KillAt(killAt);
    services.SetDataFileSystem(std::move(owned));
    catalog.Open();
    op();
    return 0;
  });
  EXPECT_TRUE(out.Killed);
  return 0;
}
