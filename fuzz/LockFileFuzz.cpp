// Arbitrary bytes as a table's lock file and record-move log: two sessions of this process
// log in (refused with an engine error, or the file is repaired), lock, edit, move records,
// read the moves appended after their login and the usage, and log out. The input is one
// length byte, that many bytes of lock file, the rest appended to the move log once both
// sessions are in.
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
    lock.UnlockTable(lock.TableLock(), tltNone);
    lock.UnlockRecord(0);
    if (lock.LockExclusive()) lock.UnlockExclusive();
  } catch (const EQvlEngine&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t lockSize = std::min<size_t>(data[0] * 4, size - 1);
  const std::string base = Dir() + "/Tab";
  std::ofstream(base + ".qvll", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(lockSize));
  std::ofstream(base + ".qvlv", std::ios::binary | std::ios::trunc);

  ThvOSFileSystem fs;
  TQvlLockFile a(fs), b(fs);
  Prepare(a, 1);
  Prepare(b, 2);
  try {
    a.LogIn(base, 6, false);
    b.LogIn(base, 6, false);
  } catch (const EQvlEngine&) {
  }
  std::ofstream(base + ".qvlv", std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(data + 1 + lockSize),
             std::streamsize(size - 1 - lockSize));
  for (TQvlLockFile* lock : {&a, &b}) {
    if (!lock->LoggedIn()) continue;
    Exercise(*lock, data[0]);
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
  ::unlink((base + ".qvll").c_str());
  ::unlink((base + ".qvlv").c_str());
  return 0;
}
