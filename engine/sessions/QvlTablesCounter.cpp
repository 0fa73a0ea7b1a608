#include "QvlTablesCounter.h"

#include "OsFile.h"
#include "OsRandom.h"
#include "hvDelCompat.h"

#include <fcntl.h>
#include <sys/mman.h>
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
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == FileSize)
    map = ::mmap(nullptr, size_t(FileSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(map);
  if (LoadU32(bytes) != Tag || LoadU32(bytes + 4) != Version) {
    ::munmap(map, size_t(FileSize));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TQvlTablesCounter>(
      new TQvlTablesCounter(fd, map, path, uint64_t(st.st_dev), uint64_t(st.st_ino)));
}

bool TQvlTablesCounter::StillNamed() const {
  struct stat st {};
  return ::stat(FPath.c_str(), &st) == 0 && uint64_t(st.st_dev) == FDevice &&
         uint64_t(st.st_ino) == FInode;
}

TQvlTablesCounter::~TQvlTablesCounter() {
  ::munmap(FMap, size_t(FileSize));
  ::close(FFd);
}

// The count lies 8-aligned in a page shared with every process that maps the file: its
// atomic operations are seen by all of them. The engine runs on little-endian machines
// only, so the cell is the file's i64 as it stands.
int64_t* TQvlTablesCounter::CountCell() const {
  return reinterpret_cast<int64_t*>(static_cast<uint8_t*>(FMap) + 8);
}

int64_t TQvlTablesCounter::Count() const {
  return __atomic_load_n(CountCell(), __ATOMIC_ACQUIRE);
}

void TQvlTablesCounter::Bump() {
  __atomic_fetch_add(CountCell(), 1, __ATOMIC_ACQ_REL);
}
