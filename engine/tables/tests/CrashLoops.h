// The two loops of the table crash tests over the changing calls of a workload whose whole
// run makes total changes: changes spread over the run (every one with
// ORMIDAL_LONG_TESTS=1, else about spread of them). For each, fresh() lays the files down,
// workload(fs) runs in a child on a fault file system over os, and check() looks at what
// the child left; a loop stops at the first fatal failure.
#pragma once

#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using TCrashWorkload = std::function<int(TFaultFileSystem& fs)>;

// The changes of one whole run, counted in a child like the runs that follow (the test
// process's page manager stays untouched), through a kill log at logPath; fresh() lays the
// files down first.
inline int64_t CountCrashChanges(ThvFileSystem& os, const std::string& logPath,
                                 const std::function<void()>& fresh,
                                 const TCrashWorkload& workload) {
  fresh();
  const int code = InChildProcess([&] {
    TFaultFileSystem counter(os);
    const int r = workload(counter);
    TKillLog(logPath).Mark(counter.Changes());
    return r;
  });
  EXPECT_EQ(code, 0);
  return TKillLog(logPath).Last();
}

inline int64_t CrashStride(int64_t total, int64_t spread) {
  return std::max<int64_t>(1, total / (LongTestsWanted() ? total : spread));
}

// The child is killed at the change, once for each torn length torns(change) gives (the
// bytes of the write in progress that reach the file).
inline void KillAtSpreadChanges(ThvFileSystem& os, int64_t total, int64_t spread,
                                const std::function<std::vector<int32_t>(int64_t)>& torns,
                                const std::function<void()>& fresh, const TCrashWorkload& workload,
                                const std::function<void()>& check) {
  const int64_t stride = CrashStride(total, spread);
  for (int64_t at = 1; at < total; at += stride)
    for (int32_t torn : torns(at)) {
      SCOPED_TRACE("kill at change " + std::to_string(at) + " torn " + std::to_string(torn));
      fresh();
      const TKillOutcome out = RunUntilKilled([&] {
        TFaultFileSystem fs(os);
        fs.KillAt(at, torn);
        return workload(fs);
      });
      ASSERT_TRUE(out.Killed) << out.ExitCode;
      check();
      if (::testing::Test::HasFatalFailure()) return;
    }
}

// Writes fail from the change on. The workload runs in a child all the same: a page manager
// left with writes it could not make is not the test process's to reuse.
inline void FailFromSpreadChanges(ThvFileSystem& os, int64_t total, int64_t spread,
                                  const std::function<void()>& fresh,
                                  const TCrashWorkload& workload,
                                  const std::function<void()>& check) {
  const int64_t stride = CrashStride(total, spread);
  for (int64_t at = stride / 2; at < total; at += stride) {
    SCOPED_TRACE("writes fail from change " + std::to_string(at));
    fresh();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem fs(os);
      fs.FailFrom(at);
      workload(fs);
      return 0;
    });
    ASSERT_FALSE(out.Killed);
    check();
    if (::testing::Test::HasFatalFailure()) return;
  }
}
