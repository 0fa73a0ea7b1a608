/*
 * Gives file access through one interface, ThvFileSystem, whose base methods build copying,
 * existence tests, piecewise transfers and lock tests from a few primitives that a derived class
 * supplies. ThvOSFileSystem supplies them for the host: it turns a caller's name into a path,
 * looks it up in any letter case where needed, and calls the Os layer. A scratch variant skips
 * that look-up, and a read-only variant refuses whatever would change the disk. Failures mostly
 * travel as an invalid handle, false or a short count plus a last error, which must be read before
 * another call replaces it. ThvFileSystemStream adds a position on top of one handle and turns
 * failed opens into exceptions.
 */
#include "hvFileSystem.h"

#include "OsFile.h"
#include "OsUtf8.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// File time as the packed DOS date and time of local time.
uint32_t DosDateTime(time_t t) {
  struct tm lt {};
  localtime_r(&t, &lt);
  // Years before 1980 do not fit the packed form, whose year field counts from 1980, so they
  // become its first day. A failed localtime_r leaves lt zeroed and ends here too.
  if (lt.tm_year < 80) return PackFileDate(1980, 1, 1, 0, 0, 0);
  return PackFileDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                      lt.tm_sec);
}

// Windows wildcards over case-folded names, '?' taking one UTF-8 character.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // The comparison is exact, so both strings must already be case-folded, as FindFirstFile does
  // with the pattern and FindNextFile with each name.
  return MatchNamePattern(
      pattern, name, [](char p, char n) { return p == n; },
      [](std::string_view s, size_t& i) { OsUtf8Decode(s, i); });
}

// The state of an operating-system directory search.
struct TOSFind {
  // Owned by this object: the destructor closes it, so the directory stays open as long as some
  // find record still shares the object.
  DIR* Dir = nullptr;
  std::string DirPath;
  std::string Pattern; // case-folded
  ~TOSFind() {
    if (Dir) closedir(Dir);
  }
};

// Closes a handle keeping the last error of the step before.
void CloseKeepingError(ThvFileSystem& fs, int32_t handle) {
  if (!ThvFileSystem::IsValidHandle(handle)) return;
  const int32_t error = fs.GetLastError();
  fs.CloseFile(handle);
  fs.SetLastError(error);
}

// Closes a handle when the scope ends. A close may write (a container's file writes its
// cached tiles) and fail: Close raises that failure; the end of a scope left by another
// failure, which is the one reported, lets it pass.
struct THandleGuard {
  ThvFileSystem& Fs;
  int32_t Handle;
  void Close() {
    const int32_t handle = Handle;
    // Cleared before the close, so that when CloseFile throws, the destructor does not close the
    // same handle a second time.
    Handle = -1;
    if (ThvFileSystem::IsValidHandle(handle)) Fs.CloseFile(handle);
  }
  ~THandleGuard() {
    try {
      Close();
    } catch (...) {
    }
  }
};

// Ends a search however the scope is left, by an exception too. It holds references only, so the
// record must be declared before the guard and thereby outlive it.
struct TFindGuard {
  ThvFileSystem& Fs;
  ThvFindFileRec& Rec;
  ~TFindGuard() { Fs.FindFileClose(Rec); }
};

std::string Quoted(const char* before, const std::string& name, const char* after) {
  return std::string(before) + "\"" + name + "\"" + after;
}

} // namespace

// ---- ThvFileSystem ----

std::string ThvFileSystem::GetBaseDirectory() {
  return std::string(1, PathDelimiter());
}

// A file system without real directories to prepare has nothing to do, so the default reports
// success.
bool ThvFileSystem::ForcePath(const std::string&) {
  return true;
}

// The existence test runs first because CreateFile alone does not promise to refuse an existing
// name. A directory of that name does not count as existing here, since FileExists leaves
// directories out.
int32_t ThvFileSystem::CreateNewFile(const std::string& filePath) {
  if (FileExists(filePath)) {
    SetLastError(183);
    return -1;
  }
  return CreateFile(filePath);
}

int32_t ThvFileSystem::OpenOrCreateFile(const std::string& filePath, uint32_t mode) {
  const int32_t handle = OpenFile(filePath, mode);
  // Only a missing file leads to creation; any other failure, such as a denied access, goes back
  // to the caller with its last error untouched.
  if (IsValidHandle(handle) || GetLastError() != OS_ERROR_FILE_NOT_FOUND) return handle;
  const int32_t created = CreateNewFile(filePath);
  // The new file is closed and opened again below, so that the handle returned carries the mode
  // the caller asked for and not that of the creation.
  if (IsValidHandle(created))
    CloseFile(created);
  else if (const int32_t error = GetLastError();
           error != OS_ERROR_ALREADY_EXISTS && error != OS_ERROR_FILE_EXISTS)
    return created; // made by another at the same moment: opened below
  return OpenFile(filePath, mode);
}

// The default offers no spill files; a caller sees an invalid handle and has to be ready for it.
int32_t ThvFileSystem::CreateSpillFile(const std::string&) {
  SetLastError(50); // not supported
  return -1;
}

namespace {

// The buffer of the default piecewise transfers, kept by each thread between calls: fresh
// memory of that size would be mapped and faulted in anew every time. A thread's static
// objects outlive its thread locals (a table closed as the main thread ends): the caller's
// own buffer serves then.
thread_local bool PieceBufferGone = false;
struct TPieceBuffer {
  std::vector<uint8_t> Data;
  ~TPieceBuffer() { PieceBufferGone = true; }
};
// Returns a buffer of at least size bytes, perhaps larger, since the kept one grows and does not
// shrink. Callers must therefore count with their own size. The content is valid only until the
// thread's next call, and own must live as long as the returned reference is used.
std::vector<uint8_t>& PieceBuffer(size_t size, std::vector<uint8_t>& own) {
  std::vector<uint8_t>* buffer = &own;
  if (!PieceBufferGone) {
    thread_local TPieceBuffer kept;
    buffer = &kept.Data;
  }
  if (buffer->size() < size) buffer->resize(size);
  return *buffer;
}

size_t PiecesSize(const ThvFilePiece* pieces, int32_t count) {
  size_t size = 0;
  for (int32_t i = 0; i < count; ++i)
    size += pieces[i].Size;
  return size;
}

} // namespace

// Reads the whole span with one FileRead and deals the bytes out in order. With pieces of 4, 8 and
// 4 bytes and 10 bytes read, the first gets 4, the second 6 and the third is left untouched. The
// result is the count of FileRead, so a short read shows as a smaller total.
int32_t ThvFileSystem::FileReadPieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                      int32_t count) {
  const size_t size = PiecesSize(pieces, count);
  // FileRead takes a 32-bit count, so a larger total is refused before any buffer is allocated.
  // The comma expression sets the error and then yields -1.
  if (size > size_t(INT32_MAX)) return SetLastError(OS_ERROR_INVALID_PARAMETER), -1;
  std::vector<uint8_t> own;
  uint8_t* buffer = PieceBuffer(size, own).data();
  const int32_t n = FileRead(handle, pos, buffer, int32_t(size));
  size_t at = 0;
  for (int32_t i = 0; i < count && n > 0 && at < size_t(n); ++i) {
    const size_t part = std::min(pieces[i].Size, size_t(n) - at);
    if (part) std::memcpy(pieces[i].Data, buffer + at, part);
    // Advances by the full piece and not by the part copied: after a partly filled piece, at is
    // past n and the loop ends.
    at += pieces[i].Size;
  }
  return n;
}

// Gathers the pieces into one block and writes it with a single FileWrite, so the result counts
// bytes over all pieces together.
int32_t ThvFileSystem::FileWritePieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                       int32_t count) {
  const size_t size = PiecesSize(pieces, count);
  if (size > size_t(INT32_MAX)) return SetLastError(OS_ERROR_INVALID_PARAMETER), -1;
  std::vector<uint8_t> own;
  uint8_t* buffer = PieceBuffer(size, own).data();
  size_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    // An empty piece may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (pieces[i].Size) std::memcpy(buffer + at, pieces[i].Data, pieces[i].Size);
    at += pieces[i].Size;
  }
  return FileWrite(handle, pos, buffer, int32_t(size));
}

bool ThvFileSystem::FileFlush(int32_t) {
  return true;
}

// Finds out by taking the lock for writing and giving it back at once. The result is turned round
// against LockFile: 0 means free, 1 means held, and a negative error passes through.
int32_t ThvFileSystem::TestLock(int32_t handle, int64_t startPos, int64_t endPos) {
  const int32_t result = LockFile(handle, startPos, endPos, true);
  if (result <= 0) return result < 0 ? result : 1;
  UnlockFile(handle, startPos, endPos, true);
  return 0;
}

// The default answers yes without looking; a file system whose names can be moved away from an
// open handle has to override it.
bool ThvFileSystem::IsFileNamed(int32_t, const std::string&) {
  return true;
}

bool ThvFileSystem::DirectoryFlush(const std::string&) {
  return true;
}

bool ThvFileSystem::ReplaceFile(const std::string&, const std::string&) {
  SetLastError(OS_ERROR_NOT_SUPPORTED);
  return false;
}

bool ThvFileSystem::LinkFile(const std::string&, const std::string&) {
  SetLastError(OS_ERROR_NOT_SUPPORTED);
  return false;
}

// Fields from the top bit down: year since 1980, month, day, hour, minute, and seconds halved, so
// odd seconds are lost. 2024-03-15 10:30:20 gives 44, 3, 15, 10, 30, 10, packed as 0x586F53CA.
// Later times compare greater as plain numbers. The year must be 1980 or later.
uint32_t PackFileDate(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
         static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
         static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second) / 2;
}

std::string ThvFileSystem::GetErrorMessage(int32_t errorCode) {
  // Codes from 1000 up are not the operating system's, so they are answered here and not looked up
  // in its texts.
  if (errorCode == 1000) return "No locking support";
  if (errorCode > 1000) return "Unknown reason";
  return OsErrorText(errorCode);
}

// Adds a delimiter only where one is missing: "a" and "b" give "a/b" when the delimiter is '/',
// and so do "a/" and "b". An empty dir leaves the name relative, where a delimiter in front would
// make it absolute.
std::string ThvFileSystem::JoinPath(const std::string& dir, const std::string& name) const {
  if (dir.empty()) return name;
  if (IsPathDelimiter(dir.back())) return dir + name;
  return dir + PathDelimiter() + name;
}

// Asking with attribute 0 leaves directories out of the search; Attr is tested again in case a
// file system reports one all the same. The record is closed whether or not something was found.
bool ThvFileSystem::FileExists(const std::string& fileName) {
  ThvFindFileRec rec;
  const bool found = FindFirstFile(fileName, 0, rec) == 0 && (rec.Attr & faDirectory) == 0;
  FindFileClose(rec);
  return found;
}

std::vector<bool> ThvFileSystem::FilesExist(const std::vector<std::string>& fileNames) {
  std::vector<bool> found;
  found.reserve(fileNames.size());
  for (const std::string& name : fileNames)
    found.push_back(FileExists(name));
  return found;
}

bool ThvFileSystem::DirectoryExists(const std::string& dirName) {
  std::string name = dirName;
  // A search takes the text after the last delimiter as the name to find, so "/data/x/" would ask
  // for an empty name. The loop stops at one character, which keeps a lone delimiter from becoming
  // empty.
  while (name.size() > 1 && IsPathDelimiter(name.back()))
    name.pop_back();
  if (name.empty()) return false;
  ThvFindFileRec rec;
  // faDirectory adds directories to the search but does not exclude files, hence the test of Attr.
  const bool found = FindFirstFile(name, faDirectory, rec) == 0 && (rec.Attr & faDirectory) != 0;
  FindFileClose(rec);
  return found;
}

// Copies in blocks until a short read marks the end. When target is an existing directory, the
// copy goes into it under the source's own name. On failure the last error is that of the failing
// step, and what was written so far stays in the target.
bool ThvFileSystem::CopyFile(const std::string& source, const std::string& target) {
  const std::string dest =
      DirectoryExists(target) ? JoinPath(target, ExtractFileName(source)) : target;
  constexpr int32_t chunk = 4096;
  const int32_t src = OpenFile(source, 0);
  if (!IsValidHandle(src)) return false;
  const int32_t dst = CreateFile(dest);
  if (!IsValidHandle(dst)) {
    CloseKeepingError(*this, src);
    return false;
  }
  std::vector<char> buffer(chunk);
  int64_t pos = 0;
  bool ok = true;
  for (;;) {
    const int32_t n = FileRead(src, pos, buffer.data(), chunk);
    // A source of exactly 8192 bytes takes three rounds: two full ones and one that reads 0 bytes,
    // writes 0 bytes and ends the loop.
    if (n < 0 || FileWrite(dst, pos, buffer.data(), n) != n) {
      ok = false;
      break;
    }
    pos += n;
    if (n < chunk) break;
  }
  // A short read in the middle of the file would end the loop early: the copy must have
  // the source's size.
  if (ok && GetFileSize(src) != pos) {
    SetLastError(OS_ERROR_READ_FAULT);
    ok = false;
  }
  CloseKeepingError(*this, dst);
  CloseKeepingError(*this, src);
  return ok;
}

// Copies the content of srcDirName, with its subdirectories, into dstDirName, which must already
// be there as it is not created here. The first failure raises EInOutError and leaves what was
// copied before. The last error comes from the side that failed: fileSystem for the source, this
// object for the target.
void ThvFileSystem::CopyFrom(ThvFileSystem& fileSystem, const std::string& srcDirName,
                             const std::string& dstDirName) {
  ThvFindFileRec rec;
  TFindGuard findGuard{fileSystem, rec};
  int32_t found = fileSystem.FindFirstFile(fileSystem.JoinPath(srcDirName, "*.*"), faAnyFile, rec);
  for (; found == 0; found = fileSystem.FindNextFile(rec)) {
    // Without this the recursion would enter the same directory again, or climb to its parent.
    if (rec.Name == "." || rec.Name == "..") continue;
    const std::string srcName = fileSystem.JoinPath(srcDirName, rec.Name);
    const std::string dstName = JoinPath(dstDirName, rec.Name);
    if (rec.Attr & faDirectory) {
      // CreateDir has to succeed, so a subdirectory that already exists in the target ends the
      // copy where CreateDir reports that as a failure.
      if (!CreateDir(dstName))
        throw EInOutError(Quoted("Cannot create directory ", dstName, "."), GetLastError());
      CopyFrom(fileSystem, srcName, dstName);
      continue;
    }
    THandleGuard src{fileSystem, fileSystem.OpenFile(srcName, 0)};
    if (!IsValidHandle(src.Handle))
      throw EInOutError(Quoted("Cannot open source file ", srcName, "."),
                        fileSystem.GetLastError());
    THandleGuard dst{*this, CreateFile(dstName)};
    if (!IsValidHandle(dst.Handle))
      throw EInOutError(Quoted("Cannot create file ", dstName, "."), GetLastError());
    constexpr int64_t chunk = 32768;
    // Taken once: bytes appended to the source during the copy are left out, while a source that
    // gets shorter fails at the read below.
    const int64_t size = fileSystem.GetFileSize(src.Handle);
    std::vector<char> buffer(static_cast<size_t>(std::min(size, chunk)));
    for (int64_t pos = 0; pos < size;) {
      // A file of 70000 bytes goes in steps of 32768, 32768 and 4464. A full count is expected
      // each time, so a short transfer is an error here, unlike in CopyFile.
      const auto n = static_cast<int32_t>(std::min(chunk, size - pos));
      if (fileSystem.FileRead(src.Handle, pos, buffer.data(), n) != n)
        throw EInOutError(Quoted("Cannot read source file ", srcName, "."),
                          fileSystem.GetLastError());
      if (FileWrite(dst.Handle, pos, buffer.data(), n) != n)
        throw EInOutError(Quoted("Cannot write file ", dstName, "."), GetLastError());
      pos += n;
    }
    // Closed explicitly so that a failure while closing reaches the caller; the guards'
    // destructors would swallow it. The target comes first, as its close may still write.
    dst.Close();
    src.Close();
  }
}

// ---- ThvOSFileSystem ----

void ThvOSFileSystem::SetBaseDirectory(const std::string& value) {
  // An empty or absolute value is kept as given. A relative one is fixed against the working
  // directory now, so a later change of that directory does not move the base.
  FBaseDirectory = value;
  if (value.empty() || IsAbsolutePath(value)) return;
  // With a null buffer getcwd allocates the result itself, which is why it is freed below.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return; // kept relative: names then follow the working directory
  FBaseDirectory = ExpandRelativePath(cwd, value);
  std::free(cwd);
}

void ThvOSFileSystem::SetLastError(int32_t code) {
  OsSetLastError(code);
}
int32_t ThvOSFileSystem::GetLastError() {
  return OsGetLastError();
}

// Works on the text alone, without asking the disk. ExpandFileName goes further and looks for the
// real letter case.
std::string ThvOSFileSystem::ExpandPlain(const std::string& fileName) const {
  return FBaseDirectory.empty() ? fileName : ExpandRelativePath(FBaseDirectory, fileName);
}

bool ThvOSFileSystem::FileExists(const std::string& fileName) {
  // A name with wildcards is a search, not a path, and goes to the base version below.
  if (fileName.find_first_of("*?") == std::string::npos) {
    const std::string expanded = ExpandPlain(fileName);
    struct stat st;
    if (stat(expanded.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
    // Missing as given: another letter case in its directory, when that directory reads
    // as given (else it is resolved first, the way FindFirstFile finds it).
    const size_t slash = expanded.find_last_of('/');
    const std::string name = slash == std::string::npos ? expanded : expanded.substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") {
      const int found = OsFileExistsInDirectory(
          slash == std::string::npos ? "." : expanded.substr(0, slash + 1), name);
      if (found == 0) OsSetLastError(OS_ERROR_FILE_NOT_FOUND);
      // A negative answer means the directory could not be read as given; only then does the
      // slower search below decide.
      if (found >= 0) return found == 1;
    }
  }
  return ThvFileSystem::FileExists(fileName);
}

std::vector<bool> ThvOSFileSystem::FilesExist(const std::vector<std::string>& fileNames) {
  // One answer per name, in the order given; a name that is not settled below stays false.
  std::vector<bool> found(fileNames.size(), false);
  // A name missing as given is looked up in its directory's one reading, kept by the scope
  // (the caller's, when it holds one) by case-folded name: many names, or many calls within
  // one scope, cost one read of the directory. Each directory as given is resolved once.
  TOsListingScope listings;
  std::map<std::string, std::string> resolvedDirs;
  // Many names in one directory are all answered from its reading: one read of the
  // directory costs less than a look-up of each name.
  constexpr size_t ListedFrom = 8;
  std::map<std::string, size_t> namesPerDir;
  std::vector<std::string> expandedNames;
  expandedNames.reserve(fileNames.size());
  for (const std::string& name : fileNames) {
    const std::string& expanded = expandedNames.emplace_back(ExpandPlain(name));
    const size_t slash = expanded.find_last_of('/');
    // Counted over all names before the first look-up, because the choice between single stats and
    // one reading depends on the total per directory. Three names in "/d/" are tried by stat
    // first; eight are all answered from the reading.
    ++namesPerDir[slash == std::string::npos ? "." : expanded.substr(0, slash + 1)];
  }
  for (size_t i = 0; i < fileNames.size(); ++i) {
    const std::string& name = fileNames[i];
    const std::string& expanded = expandedNames[i];
    const size_t slash = expanded.find_last_of('/');
    const std::string pattern = slash == std::string::npos ? expanded : expanded.substr(slash + 1);
    if (name.find_first_of("*?") != std::string::npos || pattern.empty() || pattern == "." ||
        pattern == "..") {
      // Wildcards and names that end in a delimiter or a dot part have no plain entry to look up,
      // so the single-name version handles them.
      found[i] = FileExists(name);
      continue;
    }
    const std::string given = slash == std::string::npos ? "." : expanded.substr(0, slash + 1);
    struct stat st;
    if (namesPerDir[given] < ListedFrom && stat(expanded.c_str(), &st) == 0 &&
        !S_ISDIR(st.st_mode)) {
      found[i] = true;
      continue;
    }
    // Missing as given (or one of many): in any letter case, found the way FindFirstFile
    // finds it.
    auto resolved = resolvedDirs.find(given);
    if (resolved == resolvedDirs.end()) {
      std::string dir;
      // A directory that does not resolve is kept as given, and that outcome is stored too, so the
      // failed look-up is not repeated for the next name.
      if (!OsResolveName(given, dir)) dir = given;
      resolved = resolvedDirs.emplace(given, dir).first;
    }
    // Any answer but 1 counts as missing, an unreadable directory included.
    found[i] = OsFileExistsInDirectory(resolved->second, pattern) == 1;
  }
  return found;
}

// Returns the path in the letter case found on disk, so that a name differing from an existing
// file only in case leads to that file.
std::string ThvOSFileSystem::ExpandFileName(const std::string& fileName) {
  const std::string expanded = ExpandPlain(fileName);
  std::string resolved;
  // A name that does not resolve is normal, for a file about to be created for instance, so the
  // look-up must not leave its own error behind.
  const int32_t error = OsGetLastError();
  if (!OsResolveName(expanded, resolved)) resolved = expanded;
  OsSetLastError(error);
  return resolved;
}

bool ThvOSFileSystem::FileFlush(int32_t handle) {
  return OsFileFlush(handle);
}

bool ThvOSFileSystem::DirectoryFlush(const std::string& dirPath) {
  return OsDirectoryFlush(ExpandFileName(dirPath.empty() ? std::string(".") : dirPath));
}

// Asks the Os layer directly, where the base version has to take the lock for a moment. The range
// is cut to 32 bits exactly as in LockFileRange; the two must stay alike, or the test would look
// at other bytes than the lock covers.
int32_t ThvOSFileSystem::TestLock(int32_t handle, int64_t startPos, int64_t endPos) {
  const auto lo = static_cast<uint32_t>(startPos);
  const auto hi = static_cast<uint32_t>(endPos);
  return OsRangeLockedByOther(handle, lo, static_cast<uint32_t>(hi - lo));
}

bool ThvOSFileSystem::IsFileNamed(int32_t handle, const std::string& fileName) {
  return OsFileIsNamed(handle, ExpandFileName(fileName));
}

int32_t ThvOSFileSystem::CreateFile(const std::string& filePath) {
  return OsFileCreate(ExpandFileName(filePath));
}

int32_t ThvOSFileSystem::CreateNewFile(const std::string& filePath) {
  // The test for an existing file and the creation are left to one call of the Os layer, in place
  // of the two steps of the base version.
  return OsFileCreateNew(ExpandFileName(filePath));
}

int32_t ThvOSFileSystem::CreateSpillFile(const std::string& nearFile) {
  const std::string path = ExpandFileName(nearFile);
  // Only the directory of nearFile matters: "/tmp/a" gives "/tmp", "/a" gives "/", and a name
  // without a slash gives the working directory.
  const size_t slash = path.find_last_of('/');
  return OsFileCreateUnnamed(slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash));
}

int32_t ThvOSFileSystem::OpenFile(const std::string& filePath, uint32_t mode) {
  // In this state the caller's bits 16 and 64 give way to 16 alone, while the other bits pass
  // through: mode 66 becomes 18. OpenOrCreateFile must apply the same change.
  if (PhysicallyExclusive()) mode = (mode & ~uint32_t{16 | 64}) | 16;
  return OsFileOpen(ExpandFileName(filePath), mode);
}

int32_t ThvOSFileSystem::OpenOrCreateFile(const std::string& filePath, uint32_t mode) {
  if (PhysicallyExclusive()) mode = (mode & ~uint32_t{16 | 64}) | 16;
  return OsFileOpenAlways(ExpandFileName(filePath), mode);
}

int32_t ThvOSFileSystem::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  // A negative position is answered with a count of 0 and not -1, here and in the three transfers
  // below; only the last error tells it from the end of the file.
  if (pos < 0) return OsSetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
  return OsFileRead(handle, pos, data, count);
}

int32_t ThvOSFileSystem::FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  if (pos < 0) return OsSetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
  return OsFileWrite(handle, pos, data, count);
}

int32_t ThvOSFileSystem::FileReadPieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                        int32_t count) {
  if (pos < 0) return OsSetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
  // The pieces are passed on as they are, without the detour through the shared buffer that the
  // base version takes.
  return OsFileReadPieces(handle, pos, pieces, count);
}

int32_t ThvOSFileSystem::FileWritePieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                         int32_t count) {
  if (pos < 0) return OsSetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
  return OsFileWritePieces(handle, pos, pieces, count);
}

int64_t ThvOSFileSystem::GetFileSize(int32_t handle) {
  return FileSizeOfHandle(handle);
}

void ThvOSFileSystem::SetFileSize(int32_t handle, int64_t size) {
  // This method only shortens. A size equal to or above the present one is ignored without an
  // error; ThvFileSystemStream::SetSize makes a file longer by writing.
  if (size >= GetFileSize(handle)) return;
  if (!SetFileSizeOfHandle(handle, size))
    throw EInOutError("Cannot set end of of file", OsGetLastError());
}

bool ThvOSFileSystem::EndOfFile(int32_t handle, int64_t pos) {
  return pos >= GetFileSize(handle);
}

void ThvOSFileSystem::CloseFile(int32_t handle) {
  if (IsValidHandle(handle)) OsFileClose(handle);
}

// The read or write flag is ignored: both kinds ask for the same lock on the host.
int32_t ThvOSFileSystem::LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool) {
  return LockFileRange(handle, startPos, endPos);
}

int32_t ThvOSFileSystem::UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool) {
  return UnlockFileRange(handle, startPos, endPos);
}

bool ThvOSFileSystem::CreateDir(const std::string& dirPath) {
  const std::string path = ExpandFileName(dirPath);
  // Like the other methods here that change names by a direct system call, it reports the change
  // to the Os layer through OsNoteNameMade or OsNoteNameGone, and only after the call has
  // succeeded.
  if (mkdir(path.c_str(), 0777) == 0) return OsNoteNameMade(path), true;
  OsSetLastError(OsErrorOfPath(errno, path));
  return false;
}

bool ThvOSFileSystem::RemoveDir(const std::string& dirPath) {
  const std::string path = ExpandFileName(dirPath);
  if (rmdir(path.c_str()) == 0) return OsNoteNameGone(path), true;
  OsSetLastError(OsErrorOfPath(errno, path));
  return false;
}

bool ThvOSFileSystem::DeleteFile(const std::string& fileName) {
  // The name as given is tried first: it is nearly always the file's own, and then needs
  // no look-up. Only a name missing as given is looked for in another letter case.
  std::string path = ExpandPlain(fileName);
  if (unlink(path.c_str()) == 0) return OsNoteNameGone(path), true;
  if (errno == ENOENT) {
    // With "data.txt" on disk and "Data.TXT" given, the first unlink finds nothing, the look-up
    // yields the real name and the second unlink removes it. An unchanged path would only fail
    // again.
    if (std::string resolved = ExpandFileName(fileName); resolved != path) {
      path = std::move(resolved);
      if (unlink(path.c_str()) == 0) return OsNoteNameGone(path), true;
    } else {
      // The look-up may have changed errno, so the result of the first unlink is put back for the
      // error report below.
      errno = ENOENT;
    }
  }
  // Saved before lstat, which may overwrite errno.
  const int error = errno;
  // A directory is no file to delete (unlink refuses one with EISDIR, or EPERM elsewhere).
  struct stat st;
  if ((error == EISDIR || error == EPERM) && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return OsSetLastError(OS_ERROR_ACCESS_DENIED), false;
  OsSetLastError(OsErrorOfPath(error, path));
  return false;
}

// Refuses to overwrite an existing target, unlike ReplaceFile. Renaming "a.txt" to "A.txt" works
// although both names resolve to the same file, because the new name is then taken as written.
bool ThvOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  const std::string from = ExpandFileName(oldName);
  std::string to = ExpandFileName(newName);
  // A change of letter case only resolves the new name to the old file: rename to the
  // name as given.
  if (to == from)
    to = FBaseDirectory.empty() ? newName : ExpandRelativePath(FBaseDirectory, newName);
  // Still the same after that, so there is nothing to rename and no system call is made.
  if (to == from) return true;
  const auto renamed = [&] {
    OsNoteNameGone(from);
    OsNoteNameMade(to);
    return true;
  };
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return renamed();
  if (errno == EINVAL) { // a file system without the no-replace flag
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // name.
    if (lstat(to.c_str(), &st) == 0) return OsSetLastError(OS_ERROR_ALREADY_EXISTS), false;
    if (rename(from.c_str(), to.c_str()) == 0) return renamed();
  }
  // ENOENT is put down to the old name, other failures such as an existing target to the new one,
  // so that the error is worked out for the path concerned.
  OsSetLastError(OsErrorOfPath(errno, errno == ENOENT ? from : to));
  return false;
}

// rename(2) takes the target's name from its old file and gives it to the new one as one
// step of the file system; a link at either name is renamed or replaced as the link, never
// followed.
bool ThvOSFileSystem::ReplaceFile(const std::string& fileName, const std::string& target) {
  const std::string from = ExpandFileName(fileName);
  const std::string to = ExpandFileName(target);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    OsSetLastError(OsErrorOfPath(errno, errno == ENOENT ? from : to));
    return false;
  }
  // Gone is reported before made: if both names are the same, the last report is that the name is
  // there.
  OsNoteNameGone(from);
  OsNoteNameMade(to);
  return true;
}

bool ThvOSFileSystem::LinkFile(const std::string& fileName, const std::string& newName) {
  const std::string from = ExpandFileName(fileName);
  const std::string to = ExpandFileName(newName);
  // A link at fileName is not followed: the new name is one more name of the link.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    OsSetLastError(OsErrorOfPath(errno, errno == ENOENT ? from : to));
    return false;
  }
  OsNoteNameMade(to);
  return true;
}

// Opens the directory and delivers the first match through FindNextFile, so both apply the same
// tests. Returns 0 or an error code, which is also set as the last error. On success rec holds the
// open search until FindFileClose.
int32_t ThvOSFileSystem::FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) {
  // The record may still hold an earlier search, which is ended first. For the same reason a new
  // record must be empty and not uninitialized.
  FindFileClose(rec);
  const std::string expanded =
      FBaseDirectory.empty() ? path : ExpandRelativePath(FBaseDirectory, path);
  const size_t slash = expanded.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : expanded.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? expanded : expanded.substr(slash + 1);
  if (pattern.empty()) return OsSetLastError(OS_ERROR_FILE_NOT_FOUND), OS_ERROR_FILE_NOT_FOUND;
  // By Windows custom "*.*" means every name, also one without a dot, which a literal match would
  // miss.
  if (pattern == "*.*") pattern = "*";
  std::string resolvedDir;
  if (OsResolveName(dir, resolvedDir)) dir = resolvedDir;
  auto find = std::make_shared<TOSFind>();
  find->Dir = opendir(dir.c_str());
  if (!find->Dir) {
    // A missing directory is reported as a missing path, to tell it from a directory that is there
    // but has no match.
    const int32_t code = errno == ENOENT ? OS_ERROR_PATH_NOT_FOUND : OsErrorFromErrno(errno);
    OsSetLastError(code);
    return code;
  }
  find->DirPath = dir;
  find->Pattern = OsFoldNameCase(pattern);
  // Keeps the special attributes the caller did not ask for; entries with one of them are skipped.
  // With attr 0 directories are left out, with faDirectory they come along with the plain files.
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.PathPattern = pattern;
  rec.FindHandle = find;
  if (FindNextFile(rec) == 0) return 0;
  // Nothing matched: the directory is closed at once, and the "no more files" of FindNextFile is
  // replaced by "file not found".
  FindFileClose(rec);
  OsSetLastError(OS_ERROR_FILE_NOT_FOUND);
  return OS_ERROR_FILE_NOT_FOUND;
}

int32_t ThvOSFileSystem::FindNextFile(ThvFindFileRec& rec) {
  auto* find = static_cast<TOSFind*>(rec.FindHandle.get());
  if (!find) return OsSetLastError(OS_ERROR_INVALID_HANDLE), OS_ERROR_INVALID_HANDLE;
  while (const dirent* entry = readdir(find->Dir)) {
    if (!WildcardMatch(find->Pattern, OsFoldNameCase(entry->d_name))) continue;
    struct stat st;
    const std::string full = JoinPath(find->DirPath, entry->d_name);
    // stat describes what a link points to; for a link to nowhere lstat describes the link itself,
    // so it is still listed. An entry that fails both, for instance one deleted since readdir, is
    // skipped.
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    int32_t entryAttr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    // Only a refused access marks an entry read-only. The mark is not among the excluded
    // attributes, so it does not hide the entry.
    if (access(full.c_str(), W_OK) != 0 && errno == EACCES) entryAttr |= faReadOnly;
    if (entryAttr & rec.ExcludeAttr) continue;
    rec.Attr = entryAttr;
    rec.Name = entry->d_name;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    rec.Time = DosDateTime(st.st_mtime);
    return 0;
  }
  OsSetLastError(OS_ERROR_NO_MORE_FILES);
  return OS_ERROR_NO_MORE_FILES;
}

void ThvOSFileSystem::FindFileClose(ThvFindFileRec& rec) {
  // Releasing the last reference runs the destructor of TOSFind, which closes the directory. A
  // second call finds an empty handle and does nothing, so callers may close after a failed search
  // too.
  rec.FindHandle.reset();
}

// ---- ThvScratchFileSystem ----

int32_t ThvScratchFileSystem::CreateFile(const std::string& filePath) {
  if (FExclusiveCreates) return CreateNewFile(filePath);
  return ThvOSFileSystem::CreateFile(filePath);
}

std::string ThvScratchFileSystem::ExpandFileName(const std::string& fileName) {
  // Replaces the look-up of letter case for the inherited methods that expand names through this
  // one, so scratch files must be named exactly as they were created.
  return ExpandPlain(fileName);
}

bool ThvScratchFileSystem::FileExists(const std::string& fileName) {
  struct stat st;
  if (stat(ExpandPlain(fileName).c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return true;
    // A directory of that name is no file; it is reported like a missing one.
    errno = ENOENT;
  }
  // A missing name is "file not found" without asking whether its directory is there (a
  // second stat per look-up): scratch files live in a directory the engine made itself.
  OsSetLastError(errno == ENOENT ? OS_ERROR_FILE_NOT_FOUND : OsErrorFromErrno(errno));
  return false;
}

// ---- ThvFileSystemStream ----

ThvFileSystemStream::ThvFileSystemStream(const std::string& fileName, uint32_t mode,
                                         ThvFileSystem& fileSystem)
    : FFileName(fileName), FFileSystem(&fileSystem) {
  if (mode == hvCreateMode) {
    FHandle = fileSystem.CreateFile(fileName);
    if (!ThvFileSystem::IsValidHandle(FHandle)) {
      // Read before the message is built, since expanding the name may change the last error.
      const int32_t error = fileSystem.GetLastError();
      const std::string message =
          Quoted("Cannot create file ", fileSystem.ExpandFileName(fileName), ". ") +
          ThvFileSystem::GetErrorMessage(error);
      // This case and the missing file below have exception types of their own, so callers can
      // react to them without parsing the text.
      if (error == OS_ERROR_ALREADY_EXISTS) throw EhvFileAlreadyExistsError(message);
      throw EFCreateError(message);
    }
  } else {
    FHandle = fileSystem.OpenFile(fileName, mode);
    if (!ThvFileSystem::IsValidHandle(FHandle)) {
      const int32_t error = fileSystem.GetLastError();
      const std::string message =
          Quoted("Cannot open file ", fileSystem.ExpandFileName(fileName), ". ") +
          ThvFileSystem::GetErrorMessage(error);
      if (error == OS_ERROR_FILE_NOT_FOUND) throw EhvFileNotFoundError(message);
      throw EFOpenError(message);
    }
  }
}

// Takes over an open handle, which the destructor will close; the caller must not close it as
// well. The file system is held by pointer and must outlive the stream. The file name stays empty.
ThvFileSystemStream::ThvFileSystemStream(int32_t handle, ThvFileSystem& fileSystem)
    : FHandle(handle), FFileSystem(&fileSystem) {}

std::unique_ptr<ThvFileSystemStream>
ThvFileSystemStream::CreateFromHandle(int32_t handle, ThvFileSystem& fileSystem) {
  return std::unique_ptr<ThvFileSystemStream>(new ThvFileSystemStream(handle, fileSystem));
}

ThvFileSystemStream::~ThvFileSystemStream() {
  if (ThvFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
}

int32_t ThvFileSystemStream::Read(void* buffer, int32_t count) {
  // The position belongs to the stream and is passed with each transfer, so two streams do not
  // disturb each other's place. A failure and the end of the file both give 0 and leave the
  // position unchanged.
  const int32_t n = FFileSystem->FileRead(FHandle, FPosition, buffer, count);
  if (n <= 0) return 0;
  FPosition += n;
  return n;
}

int32_t ThvFileSystemStream::Write(const void* buffer, int32_t count) {
  const int32_t n = FFileSystem->FileWrite(FHandle, FPosition, buffer, count);
  if (n <= 0) return 0;
  FPosition += n;
  return n;
}

// Only computes the new position, without checking it: it may lie past the end, and a negative one
// shows up at the next transfer. In a file of 100 bytes, soEnd with offset -10 gives 90.
int64_t ThvFileSystemStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::soBeginning:
    FPosition = offset;
    break;
  case TSeekOrigin::soCurrent:
    FPosition += offset;
    break;
  case TSeekOrigin::soEnd:
    FPosition = FFileSystem->GetFileSize(FHandle) + offset;
    break;
  }
  return FPosition;
}

int64_t ThvFileSystemStream::GetSize() {
  return FFileSystem->GetFileSize(FHandle);
}

void ThvFileSystemStream::SetSize(int64_t newSize) {
  const int64_t size = GetSize();
  if (newSize < size) {
    FFileSystem->SetFileSize(FHandle, newSize);
  } else if (newSize > size) {
    const char zero = 0;
    // Growing writes one zero byte at the last place: from 100 to 4096 bytes the write is at
    // position 4095. It goes through the file system directly, so the stream's position does not
    // move.
    if (FFileSystem->FileWrite(FHandle, newSize - 1, &zero, 1) != 1)
      throw EWriteError("Stream write error");
  }
}

bool ThvFileSystemStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  // The end is exclusive: start 100 and length 10 ask for bytes 100 to 109. 1 means taken and 0
  // held by another; other results raise an exception.
  const int32_t result = FFileSystem->LockFile(FHandle, startPos, startPos + length, forWrite);
  if (result == 1) return true;
  if (result == 0) return false;
  throw EStreamError("Cannot lock storage \"" + FFileName + "\"; error code = " + IntText(result));
}

void ThvFileSystemStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, forWrite);
}

bool ThvFileSystemStream::IsRangeLocked(int64_t startPos, int64_t length) {
  // Tries the lock for writing and gives it back at once. An error counts as locked here, where
  // LockRange would raise.
  if (FFileSystem->LockFile(FHandle, startPos, startPos + length, true) <= 0) return true;
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, true);
  return false;
}

// ---- handle-level primitives ----

int64_t FileSizeOfHandle(int32_t handle) {
  const int64_t size = OsFileSize(handle);
  // Raises here, so callers such as SetFileSize and EndOfFile can compare the result without
  // testing for a negative size.
  if (size < 0)
    throw Exception("Windows cannot determine file size (" + IntText(OsGetLastError()) + ").");
  return size;
}

bool SetFileSizeOfHandle(int32_t handle, int64_t size) {
  return OsFileSetSize(handle, size);
}

// The Os layer gets a 32-bit start and a length computed modulo 2^32, which stays right when the
// end crosses that border: 0xFFFFFFF0 to 0x100000010 gives lo 0xFFFFFFF0, hi 0x10 and length 0x20.
// UnlockFileRange must convert the same way to release the same range.
int32_t LockFileRange(int32_t handle, int64_t start, int64_t end) {
  const auto lo = static_cast<uint32_t>(start);
  const auto hi = static_cast<uint32_t>(end);
  return OsLockRange(handle, lo, static_cast<uint32_t>(hi - lo));
}

int32_t UnlockFileRange(int32_t handle, int64_t start, int64_t end) {
  const auto lo = static_cast<uint32_t>(start);
  const auto hi = static_cast<uint32_t>(end);
  return OsUnlockRange(handle, lo, static_cast<uint32_t>(hi - lo)) ? 1 : 0;
}

int32_t OSGetLastError() {
  return OsGetLastError();
}
void OSSetLastError(int32_t code) {
  OsSetLastError(code);
}

// ---- a read-only open ----

namespace {

// The -1 serves both as an invalid handle and as the failed count of a write, so the creating,
// opening and writing methods below share it.
int32_t RefusedHandle() {
  OsSetLastError(OS_ERROR_ACCESS_DENIED);
  return -1;
}

bool Refused() {
  OsSetLastError(OS_ERROR_ACCESS_DENIED);
  return false;
}

// Looks only at the two write modes; other bits in mode do not matter.
bool AsksToWrite(uint32_t mode) {
  return (mode & (fmOpenWrite | fmOpenReadWrite)) != 0;
}

} // namespace

int32_t ThvReadOnlyOSFileSystem::CreateFile(const std::string&) {
  return RefusedHandle();
}

int32_t ThvReadOnlyOSFileSystem::CreateNewFile(const std::string&) {
  return RefusedHandle();
}

int32_t ThvReadOnlyOSFileSystem::CreateSpillFile(const std::string&) {
  return RefusedHandle();
}

int32_t ThvReadOnlyOSFileSystem::OpenFile(const std::string& filePath, uint32_t mode) {
  return AsksToWrite(mode) ? RefusedHandle() : ThvOSFileSystem::OpenFile(filePath, mode);
}

int32_t ThvReadOnlyOSFileSystem::OpenOrCreateFile(const std::string& filePath, uint32_t mode) {
  if (AsksToWrite(mode)) return RefusedHandle();
  // Calls OpenFile and not the inherited OpenOrCreateFile, which would make a missing file.
  const int32_t handle = ThvOSFileSystem::OpenFile(filePath, mode);
  // A missing file would have to be made.
  if (!IsValidHandle(handle) && OsGetLastError() == OS_ERROR_FILE_NOT_FOUND) return RefusedHandle();
  return handle;
}

int32_t ThvReadOnlyOSFileSystem::FileWrite(int32_t, int64_t, const void*, int32_t) {
  return RefusedHandle();
}

int32_t ThvReadOnlyOSFileSystem::FileWritePieces(int32_t, int64_t, const ThvFilePiece*, int32_t) {
  return RefusedHandle();
}

void ThvReadOnlyOSFileSystem::SetFileSize(int32_t handle, int64_t size) {
  // Same rule as in the inherited method: a size that would not shorten the file is ignored, so
  // only a real cut is refused with an exception.
  if (size >= GetFileSize(handle)) return;
  OsSetLastError(OS_ERROR_ACCESS_DENIED);
  throw EInOutError("Cannot set end of of file", OS_ERROR_ACCESS_DENIED);
}

// This and the methods below that would change names stop before any path is resolved, so the
// answer is the same whether or not the name exists.
bool ThvReadOnlyOSFileSystem::CreateDir(const std::string&) {
  return Refused();
}

bool ThvReadOnlyOSFileSystem::RemoveDir(const std::string&) {
  return Refused();
}

bool ThvReadOnlyOSFileSystem::DeleteFile(const std::string&) {
  return Refused();
}

bool ThvReadOnlyOSFileSystem::RenameFile(const std::string&, const std::string&) {
  return Refused();
}

bool ThvReadOnlyOSFileSystem::ReplaceFile(const std::string&, const std::string&) {
  return Refused();
}

bool ThvReadOnlyOSFileSystem::LinkFile(const std::string&, const std::string&) {
  return Refused();
}
