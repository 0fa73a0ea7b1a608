/*
 * Gives programs file and directory access confined to a base directory, and reads and writes text
 * in the encoding of the file's kind. The class-level routines share one path: SafeNames splits
 * and checks the path, WalkToParent opens its directories one by one, and the work is done on the
 * last name relative to the parent's descriptor. An opened file becomes a TQplFileObject that owns
 * its stream. The reading and writing methods fetch it through Stream, which throws once the file
 * is closed.
 */
#include "QplFile.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "hvStrUtils.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Common exit for paths that are not allowed: engine error 187 with the reason as its argument.
[[noreturn]] void Refuse(const std::string& what) {
  throw EQvlEngine(187, {what});
}

// An open directory descriptor, closed when it goes.
class TDir {
public:
  // A negative descriptor means none. Declaring the moves removes the copies, so no two objects
  // close the same descriptor.
  explicit TDir(int fd = -1) : FFd(fd) {}
  ~TDir() {
    if (FFd >= 0) ::close(FFd);
  }
  TDir(TDir&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  // Swapping hands the old descriptor to the temporary on the right, which closes it when the
  // statement ends.
  TDir& operator=(TDir&& other) noexcept {
    std::swap(FFd, other.FFd);
    return *this;
  }
  int Fd() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

private:
  int FFd;
};

// The names of a program's path below the base directory. Refused: no base directory,
// an absolute path, a drive or stream (":"), "..", a NUL.
std::vector<std::string> SafeNames(const std::string* baseDirectory, const std::string& path) {
  if (!baseDirectory || baseDirectory->empty())
    Refuse("file access outside a procedure run by the user");
  if (path.empty() || path[0] == '/' || path[0] == '\\' ||
      path.find(':') != std::string::npos || path.find('\0') != std::string::npos)
    Refuse("the file path \"" + path + "\" outside the base directory");
  std::vector<std::string> names;
  std::string name;
  const auto flush = [&] {
    if (name == "..") Refuse("the file path \"" + path + "\" outside the base directory");
    if (!name.empty() && name != ".") names.push_back(name);
    name.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\')
      flush();
    else
      name += c;
  }
  flush();
  // Guarantees at least one name, which the callers need for names.back(). A path such as "." ends
  // here.
  if (names.empty()) Refuse("the file path \"" + path + "\" names the base directory");
  return names;
}

// The base directory itself may be a link, as O_NOFOLLOW is not set here; that restriction starts
// with the names below it.
TDir OpenBase(const std::string& baseDirectory) {
  const int fd = ::open(baseDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EQvlEngine(1, {baseDirectory});
  return TDir(fd);
}

// The directory holding the last name, walked without following links; create: missing
// directories are made on the way. An invalid descriptor when a directory is missing.
TDir WalkToParent(const std::string& baseDirectory, const std::vector<std::string>& names,
                  bool create) {
  TDir dir = OpenBase(baseDirectory);
  // O_NOFOLLOW guards just the last component of a path, so each name gets its own openat. With a
  // single name the loop does not run and the base directory is the parent.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    // The result is ignored on purpose: an existing directory makes it fail harmlessly, and a real
    // failure shows in the openat that follows. Directories made before a failure stay.
    if (create) ::mkdirat(dir.Fd(), names[i].c_str(), 0777);
    const int fd =
        ::openat(dir.Fd(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return TDir();
    dir = TDir(fd);
  }
  return dir;
}

// The kind of the entry without following a link: 'f' file, 'd' directory, 'l' link,
// '?' other, 0 none.
char EntryKind(int dirFd, const std::string& name) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : '?';
}

// Removes everything inside the directory; links are removed themselves.
bool EraseContent(int dirFd) {
  // closedir closes the descriptor it was given, so the listing works on a duplicate and dirFd
  // stays usable for the removals.
  const int fd = ::dup(dirFd);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return false;
  }
  // The names are gathered before anything is removed, because changing a directory while reading
  // it leaves open which entries readdir still returns.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  bool ok = true;
  for (const std::string& name : names) {
    if (EntryKind(dirFd, name) == 'd') {
      const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      TDir subDir(sub);
      // The call stands before ok so that it runs even after an earlier failure; one entry that
      // cannot be removed does not stop the others. The directory must be emptied before the
      // unlinkat below can remove it.
      ok = EraseContent(subDir.Fd()) && ok;
      ok = ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = ::unlinkat(dirFd, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

} // namespace

// ---- class-level routines ---------------------------------------------------------------

TQplFileObject::TQplFileObject(const TQplClass* fileClass, std::FILE* stream, TQplFileKind kind,
                               std::string name)
    : TQplObject(fileClass), FStream(stream), FKind(kind), FCodePage(GetAnsiCodePage()),
      FName(std::move(name)) {}

// An error while closing is lost here; Close is the way to learn of it.
TQplFileObject::~TQplFileObject() {
  if (FStream) std::fclose(FStream);
}

namespace {
// Opens a regular file below the base directory. The open does not wait (a FIFO or device
// would block the interpreter) and does not truncate: only once the target is known to be
// a regular file is it emptied (truncate) and switched to blocking I/O.
std::FILE* OpenStream(const std::string* baseDirectory, const std::string& filePath, int flags,
                      bool truncate, const char* mode) {
  const std::vector<std::string> names = SafeNames(baseDirectory, filePath);
  TDir parent = WalkToParent(*baseDirectory, names, false);
  // Missing directories are not made, not even when the file itself is to be created.
  if (parent.Fd() < 0) throw EQvlEngine(1, {filePath});
  const int fd = ::openat(parent.Fd(), names.back().c_str(),
                          flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) throw EQvlEngine(1, {filePath});
  // The status comes from the open descriptor rather than from the name again, so the file that is
  // checked is the file that is used.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      (truncate && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    throw EQvlEngine(1, {filePath});
  }
  // Unlike fopen, fdopen does not truncate for "wb". On success the stream owns the descriptor, so
  // from then on only fclose may close it.
  std::FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    ::close(fd);
    throw EQvlEngine(1, {filePath});
  }
  return stream;
}
} // namespace

// An existing file is emptied, a missing one is created. The stream can only be written.
std::unique_ptr<TQplFileObject> TQplFileObject::CreateFile(const TQplClass* fileClass,
                                                           const std::string* baseDirectory,
                                                           const std::string& filePath,
                                                           TQplFileKind kind) {
  std::FILE* stream = OpenStream(baseDirectory, filePath, O_WRONLY | O_CREAT, true, "wb");
  return std::make_unique<TQplFileObject>(fileClass, stream, kind, filePath);
}

std::unique_ptr<TQplFileObject> TQplFileObject::OpenFile(const TQplClass* fileClass,
                                                         const std::string* baseDirectory,
                                                         const std::string& filePath,
                                                         int32_t mode, TQplFileKind kind) {
  // Mode 1 writes, mode 2 reads and writes, any other value only reads. None of them creates or
  // empties a file: after mode 1, writing 3 bytes to a file of 10 replaces the first 3 and keeps
  // the other 7.
  std::FILE* stream = mode == 1   ? OpenStream(baseDirectory, filePath, O_WRONLY, false, "wb")
                      : mode == 2 ? OpenStream(baseDirectory, filePath, O_RDWR, false, "r+b")
                                  : OpenStream(baseDirectory, filePath, O_RDONLY, false, "rb");
  return std::make_unique<TQplFileObject>(fileClass, stream, kind, filePath);
}

// The walk skips the last name, so the added "." makes it cover the whole path: "a/b" becomes a,
// b, "." and both a and b are made. Directories that exist already are no error, but a file or
// link in the way gives error 3.
void TQplFileObject::CreateDirectory(const std::string* baseDirectory, const std::string& dirPath) {
  std::vector<std::string> names = SafeNames(baseDirectory, dirPath);
  names.push_back("."); // every name is a directory to walk into or make
  TDir dir = WalkToParent(*baseDirectory, names, true);
  if (dir.Fd() < 0) throw EQvlEngine(3, {dirPath});
}

// A link to a directory answers false, since links are not followed. A path that is not allowed
// throws instead of answering false.
bool TQplFileObject::DirectoryExists(const std::string* baseDirectory, const std::string& dirPath) {
  const std::vector<std::string> names = SafeNames(baseDirectory, dirPath);
  TDir parent = WalkToParent(*baseDirectory, names, false);
  return parent.Fd() >= 0 && EntryKind(parent.Fd(), names.back()) == 'd';
}

bool TQplFileObject::FileExists(const std::string* baseDirectory, const std::string& filePath) {
  const std::vector<std::string> names = SafeNames(baseDirectory, filePath);
  TDir parent = WalkToParent(*baseDirectory, names, false);
  return parent.Fd() >= 0 && EntryKind(parent.Fd(), names.back()) == 'f';
}

bool TQplFileObject::EraseFile(const std::string* baseDirectory, const std::string& filePath) {
  const std::vector<std::string> names = SafeNames(baseDirectory, filePath);
  TDir parent = WalkToParent(*baseDirectory, names, false);
  if (parent.Fd() < 0) return false;
  const char kind = EntryKind(parent.Fd(), names.back());
  // A link is removed itself and its target stays; directories and special files are left alone.
  if (kind != 'f' && kind != 'l') return false;
  return ::unlinkat(parent.Fd(), names.back().c_str(), 0) == 0;
}

bool TQplFileObject::EraseDirectory(const std::string* baseDirectory, const std::string& dirPath,
                                    bool recursively) {
  const std::vector<std::string> names = SafeNames(baseDirectory, dirPath);
  TDir parent = WalkToParent(*baseDirectory, names, false);
  if (parent.Fd() < 0 || EntryKind(parent.Fd(), names.back()) != 'd') return false;
  if (recursively) {
    const int fd = ::openat(parent.Fd(), names.back().c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    TDir dir(fd);
    // The result can be ignored: anything left inside makes the final unlinkat fail, and that
    // gives false. What was removed up to then stays removed.
    EraseContent(dir.Fd());
  }
  return ::unlinkat(parent.Fd(), names.back().c_str(), AT_REMOVEDIR) == 0;
}

// ---- instance operations ---------------------------------------------------------------

std::FILE* TQplFileObject::Stream() {
  if (!FStream) throw EQvlEngine(2, {FName + " (closed)"});
  return FStream;
}

// A second call does nothing. The member is cleared before fclose because the stream is gone even
// when fclose fails, and the destructor must not close it again. Buffered output is flushed here,
// so a failed write may surface only now, as error 10.
void TQplFileObject::Close() {
  if (!FStream) return;
  std::FILE* stream = FStream;
  FStream = nullptr;
  if (std::fclose(stream) != 0) throw EQvlEngine(10, {FName});
}

// Reads a byte and puts it back, since feof reports the end only after a read has failed. A read
// error counts as the end as well.
bool TQplFileObject::IsEndOfFile() {
  std::FILE* stream = Stream();
  const int c = std::fgetc(stream);
  if (c == EOF) return true;
  std::ungetc(c, stream);
  return false;
}

char16_t TQplFileObject::ReadChar() {
  std::FILE* stream = Stream();
  switch (FKind) {
  case tfkOem:
  case tfkAnsi: {
    const int c = std::fgetc(stream);
    if (c == EOF) throw EQvlEngine(2, {""});
    const char byte = static_cast<char>(c);
    // The byte is first mapped from OEM to ANSI and then decoded as code page 1252, whatever
    // FCodePage holds.
    if (FKind == tfkOem) return CodePageToWide(1252, std::string(1, OemToAnsiChar(byte)))[0];
    const std::u16string wide = CodePageToWide(FCodePage, std::string(1, byte));
    return wide.empty() ? u'?' : wide[0];
  }
  case tfkUnicode:
  case tfkBinary: {
    uint8_t two[2];
    if (std::fread(two, 1, 2, stream) != 2) throw EQvlEngine(2, {""});
    // The low byte comes first: the bytes 41 04 (hex) give 0x0441. A single byte left at the end
    // is an error.
    return static_cast<char16_t>(two[0] | (two[1] << 8));
  }
  default:
    throw EQvlEngine(2, {""});
  }
}

// "ab", carriage return, line feed, "cd" gives "ab" and then "cd"; a line feed alone ends a line
// too. An empty result can mean an empty line or the end of the file, so a caller has to ask
// IsEndOfFile to tell them apart.
std::u16string TQplFileObject::ReadLine() {
  std::u16string line;
  while (!IsEndOfFile()) {
    const char16_t c = ReadChar();
    if (c == 13) {
      // The line feed after it (a carriage return as the very last character ends the
      // line as well).
      if (!IsEndOfFile()) ReadChar();
      break;
    }
    if (c == 10) break;
    line += c;
  }
  return line;
}

void TQplFileObject::WriteString(std::u16string_view text) {
  // Returns before Stream is asked, so writing empty text to a closed file does not throw.
  if (text.empty()) return;
  std::FILE* stream = Stream();
  std::string bytes;
  switch (FKind) {
  case tfkAnsi:
    bytes = WideToCodePage(FCodePage, text);
    break;
  case tfkOem:
    bytes = WideToCodePage(1252, text);
    for (char& c : bytes)
      c = AnsiToOemChar(c);
    break;
  default:
    // Each UTF-16 unit is written low byte first, matching ReadChar; no byte order mark is added.
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
  }
  // A full count means the stream took the bytes, possibly just into its buffer.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
    throw EQvlEngine(3, {FName});
}

// The line end passes through the same conversion as the text, so in a Unicode file it takes four
// bytes. It is written for an empty line too.
void TQplFileObject::WriteLine(std::u16string_view line) {
  WriteString(line);
  WriteString(u"\r\n");
}
