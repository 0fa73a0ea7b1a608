// Arbitrary bytes as a table's lock file and record-move log: two sessions of this process
// log in (refused with an engine error, or the file is repaired), lock, edit, move records,
// read the moves appended after their login and the usage, and log out. The input is a
// choice byte, a length byte and 4 x length bytes of lock file found at login; then a
// length byte, an offset byte and that many bytes written over the lock file once both
// sessions are in (a peer writing nonsense into slots whose owners are alive); the rest is
// appended to the move log.
#include "QvlCommon.h"
#include "QvlLocks.h"
#include "hvFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/ormidal-lockfuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

// Takes count bytes from the input (fewer at its end).
struct TInput {
  const uint8_t* Data;
  size_t Size;
  uint8_t Byte() {
    if (Size == 0) return 0;
    --Size;
    return *Data++;
  }
  std::string Take(size_t count) {
    count = std::min(count, Size);
    std::string bytes(reinterpret_cast<const char*>(Data), count);
    Data += count;
    Size -= count;
    return bytes;
  }
};

void Prepare(TQvlLockFile& lock, int64_t id) {
  lock.SetSessionId(id);
  lock.SetSessionName("Fuzz" + std::to_string(id));
  lock.SetLockingTimeout(0);
  lock.Sleep = [](uint32_t) {};
  lock.Random = [](int32_t) { return 0; };
}

void Exercise(TQvlLockFile& lock, uint8_t choice) {
  try {
    lock.LockTable(tltNone, TQvlTableLockType(1 + choice % 3), choice & 4);
    lock.LockRecord(1 + choice % 7);
    lock.SwitchRecordLock(1 + choice % 7, 2);
    lock.CheckUpdate();
    TQvlTableUsage usage;
    lock.GetLockInfo(usage);
    if (lock.TableLock() == tltWrite) lock.AddRecordMove(9, 3);
    lock.UnlockTableIfRequired(lock.TableLock(), tltNone);
    lock.UnlockTable(lock.TableLock(), tltNone);
    lock.UnlockRecord(0);
    if (lock.LockExclusive()) lock.UnlockExclusive();
  } catch (const EQvlEngine&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  const uint8_t choice = in.Byte();
  const std::string found = in.Take(size_t(in.Byte()) * 4);
  // The files' names are made lower case: "tab" is what a session opens for "Tab".
  const std::string lockName = Dir() + "/tab.qvll", moveName = Dir() + "/tab.qvlv";
  std::ofstream(lockName, std::ios::binary | std::ios::trunc) << found;
  std::ofstream(moveName, std::ios::binary | std::ios::trunc);

  ThvOSFileSystem fs;
  TQvlLockFile a(fs), b(fs);
  Prepare(a, 1);
  Prepare(b, 2);
  try {
    a.LogIn(Dir() + "/Tab", 6, false);
    b.LogIn(Dir() + "/TAB", 6, false);
  } catch (const EQvlEngine&) {
  }
  const size_t overLength = in.Byte();
  const std::streamoff overAt = in.Byte();
  const std::string over = in.Take(overLength);
  {
    std::fstream file(lockName, std::ios::binary | std::ios::in | std::ios::out);
    if (file && !over.empty()) file.seekp(overAt) << over;
  }
  std::ofstream(moveName, std::ios::binary | std::ios::app) << in.Take(in.Size);
  for (TQvlLockFile* lock : {&a, &b}) {
    if (!lock->LoggedIn()) continue;
    Exercise(*lock, choice);
    int32_t from = 0, to = 0;
    for (size_t i = 0; i <= size / 8 + 1; ++i) {
      try {
        if (!lock->ReadRecordMove(from, to)) break;
      } catch (const EQvlEngine&) {
      }
    }
  }
  a.LogOut();
  b.LogOut();
  ::unlink(lockName.c_str());
  ::unlink(moveName.c_str());
  return 0;
}
