// Shared pieces of the table-file tests: a page manager of their own over the in-memory
// file system, and client storages on it.
#pragma once

#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "MemoryFileSystem.h"
#include "QvlPageMan.h"

#include <functional>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct TTableFilesFixture {
  TTableFilesFixture() { PM.RegisterClient(1, 40960); }
  std::unique_ptr<TQvlClientStorage> Storage(const std::string& name, ThvFileSystem* fs = nullptr) {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, fs ? fs : &FS);
    c->SetName(name);
    return c;
  }
  std::vector<uint8_t>& Bytes(const std::string& name) { return FS.File(name); }
  TQvlPageManager PM;
  TMemoryFileSystem FS;
};

inline int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline int16_t I16(const std::vector<uint8_t>& b, size_t at) {
  int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Runs workload once to count its changing calls, then again in a child process killed at
// change numbers spread over that range (every one with ORMIDAL_LONG_TESTS=1), the killed
// write torn after tornBytes. Before each run the files are deleted; after each kill,
// check gets the last step the child marked done (-1: none).
inline void KillAtSpreadChanges(ThvOSFileSystem& os, const std::string& progressPath,
                                const std::vector<std::string>& files, int64_t spread,
                                int32_t tornBytes,
                                const std::function<int(ThvFileSystem&, const TKillLog*)>& workload,
                                const std::function<void(int64_t done)>& check) {
  auto clean = [&] {
    for (const std::string& f : files)
      os.DeleteFile(f);
  };
  int64_t total = 0;
  {
    clean();
    TFaultFileSystem dry(os);
    ASSERT_EQ(workload(dry, nullptr), 0);
    total = dry.Changes();
  }
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / spread);
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    clean();
    TKillLog log(progressPath);
    log.Reset();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem fs(os);
      fs.KillAt(at, tornBytes);
      return workload(fs, &log);
    });
    ASSERT_TRUE(out.Killed);
    check(log.Last());
  }
}
