/*
 * Splits and joins file paths as text, accepting both slash and backslash, and checks, creates and
 * empties directories through POSIX calls. The splitting functions rest on LastDelimiter.
 * Backslash is an ordinary name character to the system, so ForceDirectories and
 * DeleteDirectoryFiles convert it with WithSlashes first, whereas IsExistingFile and IsDirectory
 * pass the name on unchanged. DeleteDirectoryFiles checks and opens the directory, then
 * EmptyDirectory walks it; a refusal before the walk returns false, a failure during it raises
 * Exception.
 */
#include "hvDelCompat.h"

#include "QvlCommon.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool IsPathDelimiter(char c) {
  return c == '/' || c == '\\';
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  // An empty path stays empty: with a delimiter added it would mean the root.
  if (!s.empty() && !IsPathDelimiter(s.back())) s += PathDelim;
  return s;
}

namespace {

size_t LastDelimiter(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsPathDelimiter(path[i])) return i;
  return std::string_view::npos;
}

std::string WithSlashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

} // namespace

std::string ExtractFileDir(std::string_view path) {
  const size_t last = LastDelimiter(path);
  if (last == std::string_view::npos) return std::string();
  // The delimiter is dropped except where it matters: "/a/b" gives "/a", but "/a" gives "/",
  // because the root is nothing but its delimiter.
  if (last > 0 && !IsPathDelimiter(path[last - 1])) return std::string(path.substr(0, last));
  return std::string(path.substr(0, last + 1));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(LastDelimiter(path) + 1)); // npos + 1 is 0
}

// The three parts joined give the name again: dir keeps its last delimiter and ext its dot.
// "a.tar.gz" splits into "a.tar" and ".gz". name must not view the text of dir or title, which are
// overwritten while it is still being read.
void SplitFileName(std::string_view name, std::string& dir, std::string& title, std::string& ext) {
  const size_t last = LastDelimiter(name);
  const size_t start = last == std::string_view::npos ? 0 : last + 1;
  dir.assign(name.substr(0, start));
  const std::string_view file = name.substr(start);
  const size_t dot = file.rfind('.');
  title.assign(file.substr(0, dot));
  ext.assign(dot == std::string_view::npos ? std::string_view() : file.substr(dot));
}

std::string ExtractFileTitle(std::string_view name) {
  std::string dir, title, ext;
  SplitFileName(name, dir, title, ext);
  return title;
}

std::string MakeFilePath(std::string_view dir, std::string_view name, std::string_view ext) {
  // Directory and extension of name are dropped: "/d/", "x/a.txt" and ".db" give "/d/a.db".
  return IncludeTrailingPathDelimiter(dir) + ExtractFileTitle(name) + std::string(ext);
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && IsPathDelimiter(path[0]);
}

std::string ExpandRelativePath(std::string_view baseDir, std::string_view fileName) {
  if (fileName.empty()) return WithSlashes(IncludeTrailingPathDelimiter(baseDir));
  if (IsAbsolutePath(fileName)) return WithSlashes(fileName);
  // Every file name of a table passes here: the result is built in one string.
  std::string_view base = baseDir;
  std::string parent; // the directory a leading ".." climbed to
  if (!base.empty() && IsPathDelimiter(base.back())) base.remove_suffix(1);
  std::string_view name = fileName;
  if (name.size() >= 2 && name[0] == '.' && IsPathDelimiter(name[1])) name.remove_prefix(2);
  // Only leading ".." parts are resolved, each taking one directory off the base: "/a/b/" with
  // "../c.x" gives "/a/c.x". Later ones stay in the name.
  while (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsPathDelimiter(name[2])) {
    name.remove_prefix(3);
    // base may be a view of parent, so the new directory is built as a separate string first and
    // base is pointed at it straight after.
    parent = ExtractFileDir(base);
    base = parent;
  }
  // Climbing to the root leaves "/" as base; without this the result would start with two
  // delimiters.
  if (!base.empty() && IsPathDelimiter(base.back())) base.remove_suffix(1);
  std::string path;
  path.reserve(base.size() + 1 + name.size());
  path.append(base);
  path += PathDelim;
  path.append(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsExistingFile(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& dir) {
  const std::string path = WithSlashes(dir);
  // An empty path or the root needs no creating and counts as success.
  if (path.empty() || path.find_first_not_of('/') == std::string::npos) return true;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The error code is ignored and the outcome checked instead, so a directory that was already
  // there is a success too.
  return IsDirectory(path);
}

namespace {

[[noreturn]] void RaiseCannot(const char* format, const std::string& path) {
  throw Exception(QvlFormatOrRaw(format, {path}));
}

// Empties the directory open as dirFd (taken over and closed here). Entries are removed
// relative to the open directory, so a directory swapped for a link during the walk
// cannot redirect the deletion.
void EmptyDirectory(int dirFd, const std::string& path, bool recurse) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    RaiseCannot("Cannot remove directory \"%s\".", path);
  }
  // closedir also closes dirFd, on an exception as well, so the descriptor stays usable for the
  // calls in the loop and must not be closed separately.
  std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + PathDelim + name;
    struct stat st;
    // Links are looked at themselves, not followed, so a link to a directory is unlinked and its
    // target stays untouched.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // The entry vanished after it was listed, which is as good as deleted.
      if (errno == ENOENT) continue;
      RaiseCannot("Cannot delete file \"%s\".", full);
    }
    if (S_ISDIR(st.st_mode)) {
      // Directories whose name starts with a dot are kept even when recursing; files with such
      // names are deleted.
      if (!recurse || name[0] == '.') continue;
      const int sub =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) RaiseCannot("Cannot remove directory \"%s\".", full);
      // A directory can only be removed when empty, so its contents go first; the call also closes
      // sub.
      EmptyDirectory(sub, full, true);
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
        RaiseCannot("Cannot remove directory \"%s\".", full);
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      RaiseCannot("Cannot delete file \"%s\".", full);
    }
  }
}

} // namespace

bool DeleteDirectoryFiles(const std::string& dir, bool recurse) {
  if (!IsAbsolutePath(dir)) return false;
  const std::string path = WithSlashes(dir);
  char resolved[PATH_MAX];
  // realpath resolves links and ".." parts, so a path such as "/a/.." is recognised as the root
  // and refused.
  if (!::realpath(path.c_str(), resolved) || std::string_view(resolved) == "/") return false;
  // Without trailing delimiters, so that O_NOFOLLOW applies to the last part.
  std::string shown = path;
  while (shown.size() > 1 && shown.back() == '/')
    shown.pop_back();
  const int fd = ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Only the contents go; the directory itself remains.
  EmptyDirectory(fd, shown, recurse);
  return true;
}
