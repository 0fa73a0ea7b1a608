#include "QvlTablesCounter.h"

#include "OsFile.h"
#include "OsRandom.h"
#include "hvDelCompat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace {

void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreI64(uint8_t* p, int64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = uint8_t(uint64_t(v) >> (8 * i));
}
int64_t LoadI64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = v << 8 | p[i];
  return int64_t(v);
}

// The whole counter as it stands in the file; false when it is short or no counter.
bool ReadCounter(int fd, int64_t& count) {
  uint8_t bytes[TQvlTablesCounter::FileSize];
  if (::pread(fd, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes) ||
      LoadU32(bytes) != TQvlTablesCounter::Tag || LoadU32(bytes + 4) != TQvlTablesCounter::Version)
    return false;
  count = LoadI64(bytes + 8);
  return true;
}

// An exclusive lock on the counter's bytes, held by the open file description: waits for
// the bump of any other session, of this process or another.
bool LockCounter(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = TQvlTablesCounter::FileSize;
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Writes a fresh counter under a name of its own and links it into place: a reader never
// sees a short file, and of two sessions making it at once one wins and both use that one.
void MakeCounter(const std::string& path) {
  const std::string temporary =
      path + "." + std::to_string(::getpid()) + "-" + std::to_string(OsRandomSeed()) + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  uint8_t bytes[TQvlTablesCounter::FileSize] = {};
  StoreU32(bytes, TQvlTablesCounter::Tag);
  StoreU32(bytes + 4, TQvlTablesCounter::Version);
  const bool written = ::pwrite(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes);
  ::close(fd);
  // A refused link (EEXIST): another made it.
  if (written && ::link(temporary.c_str(), path.c_str()) == 0) OsNoteNameMade(path);
  ::unlink(temporary.c_str());
}

} // namespace

std::unique_ptr<TQvlTablesCounter> TQvlTablesCounter::Open(const std::string& directory,
                                                           bool create) {
  const std::string path = IncludeTrailingPathDelimiter(directory) + FileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    MakeCounter(path);
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  struct stat st {};
  int64_t count = 0;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != FileSize ||
      !ReadCounter(fd, count)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TQvlTablesCounter>(
      new TQvlTablesCounter(fd, path, uint64_t(st.st_dev), uint64_t(st.st_ino)));
}

bool TQvlTablesCounter::StillNamed() const {
  struct stat st {};
  return ::stat(FPath.c_str(), &st) == 0 && uint64_t(st.st_dev) == FDevice &&
         uint64_t(st.st_ino) == FInode;
}

TQvlTablesCounter::~TQvlTablesCounter() {
  ::close(FFd);
}

bool TQvlTablesCounter::Read(int64_t& count) const {
  return ReadCounter(FFd, count);
}

void TQvlTablesCounter::Bump() {
  // Without the lock (refused by the file system) a bump still moves the count; two at
  // once may then move it by one between them.
  const bool locked = LockCounter(FFd, F_WRLCK);
  int64_t count = 0;
  uint8_t bytes[FileSize] = {};
  ssize_t written = 0;
  if (ReadCounter(FFd, count)) {
    StoreI64(bytes, count + 1);
    written = ::pwrite(FFd, bytes, 8, 8);
  } else {
    // Shortened or overwritten by hand: written whole again, with a count no session can
    // have kept, so every graph kept before is listed again.
    StoreU32(bytes, Tag);
    StoreU32(bytes + 4, Version);
    StoreI64(bytes + 8, int64_t(uint64_t(OsRandomSeed()) << 31 ^ uint64_t(OsRandomSeed())));
    written = ::pwrite(FFd, bytes, sizeof bytes, 0);
  }
  // A write that failed leaves the count as it was or unreadable; the next bump tries again.
  (void)written;
  if (locked) LockCounter(FFd, F_UNLCK);
}
