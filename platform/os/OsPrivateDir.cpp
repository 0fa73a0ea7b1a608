/*
 * Derives a per-user directory from the environment or the password database, creates it if needed
 * and checks it before handing out its path. The path goes through one check whichever source
 * supplied it, and a failure travels as errno until OsPrivateDir turns it into an exception. File
 * creation does not call that check itself.
 */
#include "OsPrivateDir.h"

#include "SysExceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // A relative HOME is passed over, since it would depend on the current directory.
  if (home && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw;
  passwd* result = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/')
    return result->pw_dir;
  return std::string();
}

} // namespace

bool OsEnsurePrivateDir(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') {
    errno = EINVAL;
    return false;
  }
  // Parents are made as the user's umask allows; only the last part has to be private.
  for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
    const std::string parent = dir.substr(0, pos);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  std::string last = dir;
  while (last.size() > 1 && last.back() == '/')
    last.pop_back();
  // The trailing slashes had to go first: with one left, the system would follow a link in spite
  // of O_NOFOLLOW. Owner and mode are then read and changed through this descriptor, so both
  // concern the same directory even if the name is switched meanwhile.
  const int fd = ::open(last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_uid != ::geteuid()) {
    errno = EPERM;
    ok = false;
  }
  // Only the owner's bits survive: 0755 becomes 0700, while 0500 is already private and stays.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
  // close may overwrite errno, which the caller needs for its message.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

std::string OsPrivateDir() {
  std::string base;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') {
    base = cache;
  } else {
    const std::string home = HomeDirectory();
    if (!home.empty()) base = home + "/.cache";
  }
  if (base.empty()) throw EInOutError("No private directory: the home directory is unknown");
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  const std::string dir = base + "/ormidal";
  if (!OsEnsurePrivateDir(dir)) {
    const int err = errno;
    throw EInOutError("Cannot use the private directory \"" + dir + "\": " + std::strerror(err),
                      err);
  }
  return dir + "/";
}

int OsCreatePrivateFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
