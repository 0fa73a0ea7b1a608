#include "OsFile.h"

#include "OsFreshListing.h"
#include "OsUtf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

thread_local int32_t tlsLastError = 0;

int32_t Fail(int32_t code) {
  tlsLastError = code;
  return -1;
}

int32_t FailErrno() {
  return Fail(OsErrorFromErrno(errno));
}

int32_t FailPath(const std::string& path) {
  return Fail(OsErrorOfPath(errno, path));
}

struct TRange {
  uint64_t Start;
  uint64_t Length;
};

// What the process knows of each open handle: whether it may write, and the ranges it
// locked (to keep the Windows rules that a handle cannot lock a range twice and unlocks
// exactly what it locked).
struct THandleInfo {
  bool CanWrite = false;
  std::vector<TRange> Locks;
};

std::mutex gHandlesMutex;
std::unordered_map<int32_t, THandleInfo>& Handles() {
  static auto* handles = new std::unordered_map<int32_t, THandleInfo>;
  return *handles;
}

bool Overlaps(const TRange& a, uint64_t start, uint64_t length) {
  return a.Start < start + length && start < a.Start + a.Length;
}

bool ValidRange(uint64_t start, uint64_t length) {
  constexpr auto maxOff = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  return start <= maxOff && length <= maxOff - start;
}

struct flock MakeLock(short type, uint64_t start, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0; // required for open-file-description locks
  return fl;
}

// Takes the share of a freshly opened descriptor; closes it and fails with 32 when the
// share conflicts with another open handle.
int32_t TakeShare(int fd, bool exclusive, bool canWrite) {
  while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int32_t code =
        errno == EWOULDBLOCK ? OS_ERROR_SHARING_VIOLATION : OsErrorFromErrno(errno);
    close(fd);
    return Fail(code);
  }
  std::lock_guard guard(gHandlesMutex);
  Handles()[fd] = THandleInfo{canWrite, {}};
  return fd;
}

bool ShareIsExclusive(uint32_t share) {
  return share == fmShareExclusive || share == fmShareDenyWrite || share == fmShareDenyRead ||
         share > fmShareDenyNone;
}

// A process holding many tables keeps about five descriptors open for each (data file,
// indexes, lock file, move log), and a delete from a parent opens all of its children at
// once: an ordinary login's soft limit of open files (1024 on Debian, against a hard limit
// of half a million) runs out where root's often does not, and a flush that cannot open its
// journal loses the table's changes. Before the first open the soft limit is raised to the
// hard one, to at most 65536 (nothing here waits with select(), whose sets end at 1024).
void RaiseOpenFileLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  });
}

int OpenDescriptor(const std::string& path, int flags) {
  RaiseOpenFileLimit();
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

} // namespace

int32_t OsErrorFromErrno(int e) {
  switch (e) {
  case 0:
    return OS_ERROR_SUCCESS;
  case ENOENT:
    return OS_ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return OS_ERROR_PATH_NOT_FOUND;
  case EMFILE:
  case ENFILE:
    return OS_ERROR_TOO_MANY_OPEN_FILES;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return OS_ERROR_ACCESS_DENIED;
  case EBADF:
    return OS_ERROR_INVALID_HANDLE;
  case ENOMEM:
    return OS_ERROR_NOT_ENOUGH_MEMORY;
  case EBUSY:
  case ETXTBSY:
    return OS_ERROR_SHARING_VIOLATION;
  case EAGAIN:
    return OS_ERROR_LOCK_VIOLATION;
  case EEXIST:
    return OS_ERROR_ALREADY_EXISTS;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return OS_ERROR_DISK_FULL;
  case EINVAL:
  case EOVERFLOW:
    return OS_ERROR_INVALID_PARAMETER;
  case ENOTEMPTY:
    return OS_ERROR_DIR_NOT_EMPTY;
  case ENAMETOOLONG:
    return OS_ERROR_FILENAME_EXCED_RANGE;
  case ELOOP:
    return OS_ERROR_CANT_RESOLVE_FILENAME;
  case ENOLCK:
  case ENOSYS:
  case EOPNOTSUPP:
    return OS_ERROR_NOT_SUPPORTED;
  case EIO:
    return OS_ERROR_READ_FAULT;
  default:
    return OS_ERROR_INVALID_FUNCTION;
  }
}

int32_t OsErrorOfPath(int e, const std::string& path) {
  if (e != ENOENT) return OsErrorFromErrno(e);
  // Windows tells a missing name in an existing directory (2) from a missing directory (3).
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return OS_ERROR_FILE_NOT_FOUND;
  struct stat st;
  const std::string dir = path.substr(0, slash);
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? OS_ERROR_FILE_NOT_FOUND
                                                            : OS_ERROR_PATH_NOT_FOUND;
}

int32_t OsGetLastError() {
  return tlsLastError;
}
void OsSetLastError(int32_t code) {
  tlsLastError = code;
}

std::string OsErrorText(int32_t code) {
  switch (code) {
  case OS_ERROR_SUCCESS:
    return "The operation completed successfully.";
  case OS_ERROR_INVALID_FUNCTION:
    return "Incorrect function.";
  case OS_ERROR_FILE_NOT_FOUND:
    return "The system cannot find the file specified.";
  case OS_ERROR_PATH_NOT_FOUND:
    return "The system cannot find the path specified.";
  case OS_ERROR_TOO_MANY_OPEN_FILES:
    return "The system cannot open the file.";
  case OS_ERROR_ACCESS_DENIED:
    return "Access is denied.";
  case OS_ERROR_INVALID_HANDLE:
    return "The handle is invalid.";
  case OS_ERROR_NOT_ENOUGH_MEMORY:
    return "Not enough storage is available to process this command.";
  case OS_ERROR_READ_FAULT:
    return "The system cannot read from the specified device.";
  case OS_ERROR_WRITE_FAULT:
    return "The system cannot write to the specified device.";
  case OS_ERROR_SHARING_VIOLATION:
    return "The process cannot access the file because it is being used by another process.";
  case OS_ERROR_LOCK_VIOLATION:
    return "The process cannot access the file because another process has locked a portion "
           "of the file.";
  case OS_ERROR_HANDLE_EOF:
    return "Reached the end of the file.";
  case OS_ERROR_NOT_SUPPORTED:
    return "The request is not supported.";
  case OS_ERROR_FILE_EXISTS:
    return "The file exists.";
  case OS_ERROR_INVALID_PARAMETER:
    return "The parameter is incorrect.";
  case OS_ERROR_DISK_FULL:
    return "There is not enough space on the disk.";
  case OS_ERROR_NEGATIVE_SEEK:
    return "An attempt was made to move the file pointer before the beginning of the file.";
  case OS_ERROR_DIR_NOT_EMPTY:
    return "The directory is not empty.";
  case OS_ERROR_NOT_LOCKED:
    return "The segment is already unlocked.";
  case OS_ERROR_ALREADY_EXISTS:
    return "Cannot create a file when that file already exists.";
  case OS_ERROR_FILENAME_EXCED_RANGE:
    return "The filename or extension is too long.";
  case OS_ERROR_CANT_RESOLVE_FILENAME:
    return "The name of the file cannot be resolved by the system.";
  default: {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, code);
    return "System error " + std::string(digits, r.ptr) + ".";
  }
  }
}

int32_t OsFileOpen(const std::string& path, uint32_t mode) {
  const uint32_t access = mode & 3;
  const uint32_t share = mode & 0x70;
  if (access == 3) return Fail(OS_ERROR_INVALID_PARAMETER);
  // Read-only handles are opened for writing too when permitted, so that their byte-range
  // locks can be exclusive (an exclusive lock needs a writable descriptor); the handle
  // table still refuses writes through them.
  int fd = -1;
  if (access == fmOpenRead) fd = OpenDescriptor(path, O_RDWR);
  if (fd < 0)
    fd = OpenDescriptor(path, access == fmOpenRead    ? O_RDONLY
                              : access == fmOpenWrite ? O_WRONLY
                                                      : O_RDWR);
  if (fd < 0) return FailPath(path);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int32_t code = S_ISDIR(st.st_mode) ? OS_ERROR_ACCESS_DENIED : OsErrorFromErrno(errno);
    close(fd);
    return Fail(code);
  }
  return TakeShare(fd, ShareIsExclusive(share), access != fmOpenRead);
}

int32_t OsFileOpenAlways(const std::string& path, uint32_t mode) {
  const int32_t handle = OsFileOpen(path, mode);
  if (handle >= 0 || OsGetLastError() != OS_ERROR_FILE_NOT_FOUND) return handle;
  // Made with O_EXCL, which follows no link: a link planted under the name is never
  // written through; its name then stays "not found".
  const int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    OsNoteNameMade(path);
    return TakeShare(fd, ShareIsExclusive(mode & 0x70), (mode & 3) != fmOpenRead);
  }
  if (errno != EEXIST) return FailPath(path);
  return OsFileOpen(path, mode); // made by another at the same moment
}

int32_t OsFileCreate(const std::string& path) {
  // A name that is not there yet is made empty and needs no truncation; a truncation of an
  // empty file would still mark it for the file system's write-out at its close.
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    OsNoteNameMade(path);
    return TakeShare(fd, true, true);
  }
  if (errno != EEXIST) return FailPath(path);
  fd = OpenDescriptor(path, O_RDWR | O_CREAT);
  if (fd < 0) return FailPath(path);
  if (TakeShare(fd, true, true) < 0) return -1;
  if (ftruncate(fd, 0) != 0) {
    const int32_t code = OsErrorFromErrno(errno);
    OsFileClose(fd);
    return Fail(code);
  }
  return fd;
}

int32_t OsFileCreateNew(const std::string& path) {
  const int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return FailPath(path);
  OsNoteNameMade(path);
  return TakeShare(fd, true, true);
}

int32_t OsFileCreateUnnamed(const std::string& directory) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  RaiseOpenFileLimit();
  int fd;
  do {
    fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string path = dir + "/.unnamed-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0 && unlink(path.c_str()) != 0) {
      const int32_t code = OsErrorFromErrno(errno);
      close(fd);
      return Fail(code);
    }
  }
  if (fd < 0) return Fail(errno == ENOENT ? OS_ERROR_PATH_NOT_FOUND : OsErrorFromErrno(errno));
  return TakeShare(fd, true, true);
}

bool OsFileClose(int32_t handle) {
  std::lock_guard guard(gHandlesMutex);
  // Forget the handle before the descriptor number can be reused by another open.
  if (Handles().erase(handle) == 0) return Fail(OS_ERROR_INVALID_HANDLE), false;
  if (close(handle) != 0 && errno != EINTR) return FailErrno(), false;
  return true;
}

int32_t OsFileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  if (pos < 0) return Fail(OS_ERROR_NEGATIVE_SEEK);
  if (count < 0) return Fail(OS_ERROR_INVALID_PARAMETER);
  auto* p = static_cast<char*>(data);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = pread(handle, p + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    if (n == 0) {
      tlsLastError = OS_ERROR_HANDLE_EOF;
      break;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t OsFileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  if (pos < 0) return Fail(OS_ERROR_NEGATIVE_SEEK);
  if (count < 0) return Fail(OS_ERROR_INVALID_PARAMETER);
  {
    std::lock_guard guard(gHandlesMutex);
    const auto it = Handles().find(handle);
    if (it == Handles().end()) return Fail(OS_ERROR_INVALID_HANDLE);
    if (!it->second.CanWrite) return Fail(OS_ERROR_ACCESS_DENIED);
  }
  const auto* p = static_cast<const char*>(data);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(handle, p + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    if (n == 0) return Fail(OS_ERROR_DISK_FULL);
    done += static_cast<int32_t>(n);
  }
  return done;
}

namespace {

// Moves the pieces' bytes through preadv or pwritev, a batch of pieces per call, again
// from where a short transfer stopped. Answers the bytes moved, -1 on an error.
int32_t TransferPieces(int32_t handle, int64_t pos, const OsFilePiece* pieces, int32_t count,
                       bool write) {
  if (pos < 0) return Fail(OS_ERROR_NEGATIVE_SEEK);
  if (count < 0 || (count > 0 && !pieces)) return Fail(OS_ERROR_INVALID_PARAMETER);
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i)
    total += pieces[i].Size;
  if (total > uint64_t(std::numeric_limits<int32_t>::max()))
    return Fail(OS_ERROR_INVALID_PARAMETER);
  constexpr int32_t Batch = 256;
  iovec iov[Batch];
  int32_t done = 0;
  int32_t first = 0; // the first piece not wholly moved
  size_t skip = 0;   // bytes of it moved already
  while (first < count) {
    int32_t n = 0;
    for (int32_t i = first; i < count && n < Batch; ++i, ++n) {
      const size_t from = i == first ? skip : 0;
      iov[n].iov_base = static_cast<char*>(pieces[i].Data) + from;
      iov[n].iov_len = pieces[i].Size - from;
    }
    const ssize_t moved =
        write ? pwritev(handle, iov, n, pos + done) : preadv(handle, iov, n, pos + done);
    if (moved < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    if (moved == 0) {
      bool empty = true;
      for (int32_t i = 0; i < n; ++i)
        empty &= iov[i].iov_len == 0;
      if (!empty) {
        if (write) return Fail(OS_ERROR_DISK_FULL);
        tlsLastError = OS_ERROR_HANDLE_EOF;
        break;
      }
    }
    done += static_cast<int32_t>(moved);
    // Past the pieces moved whole, into the one moved in part.
    size_t left = static_cast<size_t>(moved);
    while (first < count && left >= pieces[first].Size - skip) {
      left -= pieces[first].Size - skip;
      skip = 0;
      ++first;
    }
    skip += left;
  }
  return done;
}

} // namespace

int32_t OsFileReadPieces(int32_t handle, int64_t pos, const OsFilePiece* pieces, int32_t count) {
  return TransferPieces(handle, pos, pieces, count, false);
}

int32_t OsFileWritePieces(int32_t handle, int64_t pos, const OsFilePiece* pieces, int32_t count) {
  {
    std::lock_guard guard(gHandlesMutex);
    const auto it = Handles().find(handle);
    if (it == Handles().end()) return Fail(OS_ERROR_INVALID_HANDLE);
    if (!it->second.CanWrite) return Fail(OS_ERROR_ACCESS_DENIED);
  }
  return TransferPieces(handle, pos, pieces, count, true);
}

int64_t OsFileSize(int32_t handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return FailErrno();
  return st.st_size;
}

bool OsFileSetSize(int32_t handle, int64_t size) {
  if (size < 0) return Fail(OS_ERROR_NEGATIVE_SEEK), false;
  while (ftruncate(handle, size) != 0) {
    if (errno != EINTR) return FailErrno(), false;
  }
  return true;
}

bool OsFileFlush(int32_t handle) {
  if (fdatasync(handle) != 0) return FailErrno(), false;
  return true;
}

bool OsDirectoryFlush(const std::string& dirPath) {
  const int fd = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno(), false;
  const bool ok = ::fsync(fd) == 0;
  if (!ok) FailErrno();
  ::close(fd);
  return ok;
}

bool OsFileIsNamed(int32_t handle, const std::string& path) {
  struct stat byHandle, byName;
  if (fstat(handle, &byHandle) != 0) return FailErrno(), false;
  if (stat(path.c_str(), &byName) != 0) return FailErrno(), false;
  return byHandle.st_dev == byName.st_dev && byHandle.st_ino == byName.st_ino;
}

int32_t OsLockRange(int32_t handle, uint64_t start, uint64_t length) {
  if (!ValidRange(start, length)) return Fail(OS_ERROR_INVALID_PARAMETER);
  std::lock_guard guard(gHandlesMutex);
  const auto it = Handles().find(handle);
  if (it == Handles().end()) return Fail(OS_ERROR_INVALID_HANDLE);
  if (length == 0) return 1;
  for (const TRange& r : it->second.Locks)
    if (Overlaps(r, start, length)) return Fail(OS_ERROR_LOCK_VIOLATION), 0;
  struct flock fl = MakeLock(F_WRLCK, start, length);
  int rc;
  while ((rc = fcntl(handle, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EBADF) {
    // A descriptor that could only be opened read-only cannot hold an exclusive lock; a
    // shared one still keeps out every writer's lock.
    fl = MakeLock(F_RDLCK, start, length);
    while ((rc = fcntl(handle, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
    }
  }
  if (rc != 0) {
    if (errno == EAGAIN || errno == EACCES) return Fail(OS_ERROR_LOCK_VIOLATION), 0;
    return FailErrno();
  }
  it->second.Locks.push_back({start, length});
  return 1;
}

bool OsUnlockRange(int32_t handle, uint64_t start, uint64_t length) {
  std::lock_guard guard(gHandlesMutex);
  const auto it = Handles().find(handle);
  if (it == Handles().end()) return Fail(OS_ERROR_INVALID_HANDLE), false;
  if (length == 0) return true;
  auto& locks = it->second.Locks;
  for (auto r = locks.begin(); r != locks.end(); ++r) {
    if (r->Start != start || r->Length != length) continue;
    struct flock fl = MakeLock(F_UNLCK, start, length);
    int rc;
    while ((rc = fcntl(handle, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return FailErrno(), false;
    locks.erase(r);
    return true;
  }
  return Fail(OS_ERROR_NOT_LOCKED), false;
}

int32_t OsRangeLockedByOther(int32_t handle, uint64_t start, uint64_t length) {
  if (!ValidRange(start, length) || length == 0) return Fail(OS_ERROR_INVALID_PARAMETER);
  struct flock fl = MakeLock(F_WRLCK, start, length);
  if (fcntl(handle, F_OFD_GETLK, &fl) != 0) return FailErrno();
  return fl.l_type == F_UNLCK ? 0 : 1;
}

namespace {

bool IsAsciiName(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Whether a directory entry's name folds to folded (a name folded by OsFoldNameCase). Only
// letters outside ASCII fold through the decoder: a folded letter stays inside its script.
bool FoldsTo(std::string_view entry, const std::string& folded) {
  if (!IsAsciiName(entry)) return OsFoldNameCase(std::string(entry)) == folded;
  if (entry.size() != folded.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i)
    if (FoldAscii(entry[i]) != folded[i]) return false;
  return true;
}

// Calls visit with the name of each entry of dir but "." and "..", read in large batches
// straight from the directory; false when dir cannot be opened as a directory or a read
// of it fails (the caller then looks the name up the long way, not in half a listing).
template <typename Visit> bool ReadDirectory(const std::string& dir, Visit&& visit) {
  const int fd = OpenDescriptor(dir.empty() ? std::string(".") : dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  alignas(dirent64) char batch[16384];
  for (;;) {
    const ssize_t n = getdents64(fd, batch, sizeof batch);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(name);
    }
  }
  close(fd);
  return true;
}

// The readings of directories kept while a TOsListingScope is open on this thread, each
// under its directory as written (no trailing slash; "." for the current one). The names
// are kept by their folded form (OsFoldNameCase), so a look-up costs no walk over the
// directory: a scope over thousands of tables stays linear in their number.
struct TListing {
  std::string Dir;
  std::unordered_map<std::string, std::vector<std::string>> ByFolded;
  void Add(std::string name) { ByFolded[OsFoldNameCase(name)].push_back(std::move(name)); }
  void Remove(const std::string& name) {
    const auto found = ByFolded.find(OsFoldNameCase(name));
    if (found == ByFolded.end()) return;
    std::erase(found->second, name);
    if (found->second.empty()) ByFolded.erase(found);
  }
};
// A thread's static objects outlive its thread locals (the main thread's end after them):
// a table closed then keeps no readings, the flag telling that they are gone.
thread_local bool tlsListingsGone = false;
struct TListings {
  int Depth = 0;
  std::vector<TListing> Kept;
  ~TListings() { tlsListingsGone = true; }
};
thread_local TListings tlsListings;

// Whether a scope is open on this thread (never after its readings are gone).
bool InListingScope() {
  return !tlsListingsGone && tlsListings.Depth > 0;
}

std::string ListingKey(const std::string& dir) {
  size_t end = dir.size();
  while (end > 1 && dir[end - 1] == '/')
    --end;
  return end == 0 ? std::string(".") : dir.substr(0, end);
}

// The scope's reading of dir, read now when it has none; null outside a scope or when dir
// cannot be read.
TListing* KeptListing(const std::string& dir) {
  if (!InListingScope()) return nullptr;
  const std::string key = ListingKey(dir);
  for (TListing& listing : tlsListings.Kept)
    if (listing.Dir == key) return &listing;
  TListing listing{key, {}};
  if (!ReadDirectory(dir, [&](std::string_view name) { listing.Add(std::string(name)); }))
    return nullptr;
  return &tlsListings.Kept.emplace_back(std::move(listing));
}

// Enters a change of this thread to path's directory in the scope's readings: made (true)
// or gone. The reading of that directory is brought up to date; any other reading is
// dropped, since it may be the same directory written another way.
void NoteChange(const std::string& path, bool made) {
  if (!InListingScope() || tlsListings.Kept.empty()) return;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0               ? std::string("/")
                                                     : ListingKey(path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto& kept = tlsListings.Kept;
  const auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const TListing& listing) { return listing.Dir == dir; });
  if (same == kept.end() || name.empty() || name == "." || name == "..") {
    kept.clear();
    return;
  }
  TListing listing = std::move(*same);
  kept.clear();
  listing.Remove(name);
  if (made) listing.Add(name);
  kept.push_back(std::move(listing));
}

// ReadDirectory, through the scope's reading of dir when a scope is open.
template <typename Visit> bool ForEachEntry(const std::string& dir, Visit&& visit) {
  if (!InListingScope()) return ReadDirectory(dir, visit);
  const TListing* listing = KeptListing(dir);
  if (!listing) return false;
  for (const auto& [folded, names] : listing->ByFolded)
    for (const std::string& name : names)
      visit(std::string_view(name));
  return true;
}

// Calls visit with each name in dir equal to folded (a name folded by OsFoldNameCase)
// without regard to case; false when dir cannot be read.
template <typename Visit>
bool ForEachMatch(const std::string& dir, const std::string& folded, Visit&& visit) {
  if (!InListingScope())
    return ReadDirectory(dir, [&](std::string_view name) {
      if (FoldsTo(name, folded)) visit(name);
    });
  const TListing* listing = KeptListing(dir);
  if (!listing) return false;
  if (const auto found = listing->ByFolded.find(folded); found != listing->ByFolded.end())
    for (const std::string& name : found->second)
      visit(std::string_view(name));
  return true;
}

// The names in dir equal to component without regard to case: how many, and the last one;
// -1 when dir cannot be read.
int MatchesInDirectory(const std::string& dir, const std::string& component, std::string& match) {
  int matches = 0;
  const bool read = ForEachMatch(dir, OsFoldNameCase(component), [&](std::string_view name) {
    ++matches;
    match = name;
  });
  return read ? matches : -1;
}

// Whether a directory path is written the way a resolution writes it: no empty, "." or
// ".." component (a leading "/" aside).
bool PlainDirectory(const std::string& dir) {
  size_t i = dir[0] == '/' ? 1 : 0;
  if (i >= dir.size()) return false;
  while (i <= dir.size()) {
    size_t end = dir.find('/', i);
    if (end == std::string::npos) end = dir.size();
    const std::string_view part(dir.data() + i, end - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = end + 1;
  }
  return true;
}

} // namespace

TOsListingScope::TOsListingScope() {
  if (!tlsListingsGone) ++tlsListings.Depth;
}

TOsListingScope::~TOsListingScope() {
  if (!tlsListingsGone && --tlsListings.Depth == 0) tlsListings.Kept.clear();
}

TOsFreshListingScope::TOsFreshListingScope() {
  tlsListings.Kept.clear();
  ++tlsListings.Depth;
}

TOsFreshListingScope::~TOsFreshListingScope() {
  --tlsListings.Depth;
  tlsListings.Kept.clear();
}

void OsNoteNameMade(const std::string& path) {
  NoteChange(path, true);
}

void OsNoteNameGone(const std::string& path) {
  NoteChange(path, false);
}

bool OsForEachNameInDirectory(const std::string& dir,
                              const std::function<void(std::string_view)>& visit) {
  return ForEachEntry(dir, visit);
}

std::string OsFoldNameCase(const std::string& name) {
  if (IsAsciiName(name)) {
    std::string out(name);
    for (char& c : out)
      c = FoldAscii(c);
    return out;
  }
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();)
    OsUtf8Append(out, OsFoldChar(OsUtf8Decode(name, i)));
  return out;
}

int OsFileExistsInDirectory(const std::string& dir, const std::string& name) {
  bool found = false;
  const bool read = ForEachMatch(dir, OsFoldNameCase(name), [&](std::string_view entry) {
    if (found) return;
    std::string full = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    full.append(entry);
    struct stat st;
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return;
    found = !S_ISDIR(st.st_mode);
  });
  return read ? found : -1;
}

bool OsResolveName(const std::string& path, std::string& resolved) {
  if (path.empty() || Exists(path)) {
    resolved = path;
    return true;
  }
  // The common case of a missing name: its directory exists as given. Only the last
  // component is then looked up, without a look at every directory above it.
  const size_t last = path.find_last_of('/');
  if (last != std::string::npos && last > 0 && last + 1 < path.size()) {
    const std::string dir = path.substr(0, last);
    const std::string name = path.substr(last + 1);
    std::string match;
    // A directory that cannot be read as given (missing, another letter case) is
    // resolved component by component below.
    const int matches = name != "." && name != ".." && PlainDirectory(dir)
                            ? MatchesInDirectory(dir, name, match)
                            : -1;
    if (matches > 1) return Fail(OS_ERROR_CANT_RESOLVE_FILENAME), false;
    if (matches >= 0) {
      resolved = dir + "/" + (matches == 1 ? match : name);
      return true;
    }
  }
  std::string result = path[0] == '/' ? "/" : "";
  bool missing = false; // an earlier component was not found: keep the rest as given
  size_t i = 0;
  while (i < path.size()) {
    const size_t slash = path.find('/', i);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(i, end - i);
    i = end == path.size() ? end : end + 1;
    if (component.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    const std::string candidate = result + component;
    if (missing || component == "." || component == ".." || Exists(candidate)) {
      result = candidate;
      continue;
    }
    std::string match;
    const int matches = std::max(MatchesInDirectory(result, component, match), 0);
    if (matches > 1) return Fail(OS_ERROR_CANT_RESOLVE_FILENAME), false;
    if (matches == 0) missing = true;
    result += matches == 1 ? match : component;
  }
  if (path.back() == '/' && result.back() != '/') result += '/';
  resolved = result;
  return true;
}
