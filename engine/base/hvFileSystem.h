// The abstract file system through which every engine file is reached: a directory of
// operating-system files or a single-file container. Small integer handles, reads and
// writes at explicit 64-bit positions (no file pointer), byte-range locks, directory
// listing, rename and delete.
#pragma once

#include "OsFile.h"
#include "Streams.h"
#include "SysExceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ThvContainerDirectory;

// Attribute bits of a find record.
constexpr int32_t faReadOnly = 1;
constexpr int32_t faHidden = 2;
constexpr int32_t faSysFile = 4;
constexpr int32_t faVolumeID = 8;
constexpr int32_t faDirectory = 16;
constexpr int32_t faArchive = 32;
constexpr int32_t faAnyFile = 63;

// Open mode of a file system stream that creates its file.
constexpr uint32_t hvCreateMode = 65280;

// A file time as found: the DOS date (high word: year - 1980, month, day) and time (low
// word: hour, minute, seconds / 2) packed into 32 bits.
uint32_t PackFileDate(int year, int month, int day, int hour, int minute, int second);

// Windows name patterns: '*' any run of characters, '?' one character, any other pattern
// byte matching a name byte when same(patternByte, nameByte). step(name, i) moves i past
// the character at name[i].
template <class TSame, class TStep>
bool MatchNamePattern(std::string_view pattern, std::string_view name, TSame same, TStep step) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      step(name, n);
    } else if (p < pattern.size() && same(pattern[p], name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP; // the last star takes one more character
      step(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// Filled by the find operations.
struct ThvFindFileRec {
  uint32_t Time = 0; // file date-time, packed like the DOS date and time
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  int32_t ExcludeAttr = 0;
  // State of the search, owned by the file system that started it.
  std::shared_ptr<void> FindHandle;
  uint32_t DirIndex = 0;                    // entry index inside a container directory
  ThvContainerDirectory* VirtDir = nullptr; // the container directory being listed
  std::string PathPattern;                  // name pattern of the search
};

// A piece of memory that a scattered read fills or a gathered write takes.
using ThvFilePiece = OsFilePiece;

class ThvFileSystem {
public:
  virtual ~ThvFileSystem() = default;

  bool PhysicallyExclusive() const { return FPhysicallyExclusive; }
  void SetPhysicallyExclusive(bool value) { FPhysicallyExclusive = value; }

  virtual std::string GetBaseDirectory();
  virtual int32_t GetPageSize() = 0;
  virtual void SetPageSize(int32_t value) = 0;
  virtual void SetLastError(int32_t code) = 0;
  virtual void Open() {}
  virtual void Close() {}
  virtual bool SupportsExclusiveFiles() = 0;
  virtual int32_t GetLastError() = 0;
  virtual int32_t CreateFile(const std::string& filePath) = 0;
  // Creates filePath only when no file of that name exists (O_EXCL): a handle, or an
  // invalid one with LastError 183 when the name exists (or another failure). The default
  // tests for the name and then creates; file systems that can do both in one step do.
  virtual int32_t CreateNewFile(const std::string& filePath);
  // Opens filePath as OpenFile does, making it empty first when no file of that name exists
  // (a file others may make at the same moment: whoever makes it, all open the one file).
  // The default opens, makes the file when it is missing and opens again; file systems that
  // can do that in one step do.
  virtual int32_t OpenOrCreateFile(const std::string& filePath, uint32_t mode);
  // Creates a nameless file beside nearFile for the process's own scratch bytes: nobody
  // else opens it, and it vanishes when its handle closes or the process dies. The
  // default, for file systems without such files, answers an invalid handle; callers keep
  // those bytes elsewhere then.
  virtual int32_t CreateSpillFile(const std::string& nearFile);
  virtual int32_t OpenFile(const std::string& filePath, uint32_t mode) = 0;
  virtual int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) = 0;
  virtual int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) = 0;
  // Reads or writes the pieces' bytes one after another from pos as one transfer (at most
  // INT32_MAX bytes together): the bytes moved, as FileRead and FileWrite answer. The
  // defaults move them through one buffer with one FileRead or FileWrite; file systems that
  // can hand the pieces to the system as they lie do.
  virtual int32_t FileReadPieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                 int32_t count);
  virtual int32_t FileWritePieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                                  int32_t count);
  virtual int64_t GetFileSize(int32_t handle) = 0;
  virtual void SetFileSize(int32_t handle, int64_t size) = 0;
  virtual bool EndOfFile(int32_t handle, int64_t pos) = 0;
  virtual void CloseFile(int32_t handle) = 0;
  virtual int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual bool CreateDir(const std::string& dirPath) = 0;
  virtual bool RemoveDir(const std::string& dirPath) = 0;
  virtual int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) = 0;
  virtual int32_t FindNextFile(ThvFindFileRec& rec) = 0;
  virtual void FindFileClose(ThvFindFileRec& rec) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual int32_t Clear() = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  // Gives fileName's file the name target in one step, in place of the file target names
  // (if any): a process killed at any moment leaves target naming its old file or the new
  // one, never nothing. True on success, else false with LastError set and both names as
  // they were. The default, for file systems that cannot do it in one step, answers false
  // with LastError 50 (not supported).
  virtual bool ReplaceFile(const std::string& fileName, const std::string& target);
  // Gives fileName's file a second name, newName (which must not exist): the file keeps its
  // bytes under both until one is deleted or replaced. True on success, else false with
  // LastError set. The default answers false with LastError 50 (not supported); callers
  // then copy.
  virtual bool LinkFile(const std::string& fileName, const std::string& newName);
  virtual std::string ExpandFileName(const std::string& fileName) = 0;
  virtual bool ForcePath(const std::string& dirPath);
  // Hands what was written to handle down to the device, so that it survives a power cut
  // (a killed process loses nothing written already). True on success, else false with
  // LastError set. Any thread may call it for a handle it may write. The default, for file
  // systems without a device below them, does nothing and succeeds.
  virtual bool FileFlush(int32_t handle);
  // Makes the directory entries of dirPath (names created, renamed or deleted in it)
  // durable, as FileFlush does for a file's bytes. Same contract as FileFlush.
  virtual bool DirectoryFlush(const std::string& dirPath);
  // Whether a handle other than this one holds a byte-range lock touching startPos up to
  // endPos (exclusive): 1 yes, 0 no, negative on failure (LastError set). Takes and
  // leaves no lock, so it never disturbs the holder. Any thread may call it. The default
  // tries LockFile and gives a granted range back at once.
  virtual int32_t TestLock(int32_t handle, int64_t startPos, int64_t endPos);
  // Whether handle's file is still the file that fileName names: false once the name was
  // deleted or given to another file while the handle stayed open (an open handle of a
  // deleted operating-system file keeps its own byte-range locks, apart from those of a
  // new file of that name). The default, for file systems whose names cannot outlive
  // their files that way, answers true.
  virtual bool IsFileNamed(int32_t handle, const std::string& fileName);
  // The delimiter that joins a directory and a name in this file system.
  virtual char PathDelimiter() const { return '/'; }
  // Whether it refuses every change to its files (a database opened for reading only): a
  // step that would write is not even tried, so its failure does not stand for damage.
  virtual bool RefusesChanges() const { return false; }
  // Whether its files must survive a killed process whole (a flush all or nothing through
  // a journal, a table's flush mark). False for scratch files that nobody reads after the
  // process that made them: their flushes are written in place.
  virtual bool NeedsCrashSafety() const { return true; }

  std::string BaseDirectory() { return GetBaseDirectory(); }
  int32_t PageSize() { return GetPageSize(); }
  int32_t LastError() { return GetLastError(); }

  static bool IsValidHandle(int32_t handle) { return handle >= 0; }
  // "No locking support" for 1000, "Unknown reason" above, else the system's text.
  static std::string GetErrorMessage(int32_t errorCode);
  // A file (not a directory) of that name; the default searches with FindFirstFile.
  virtual bool FileExists(const std::string& fileName);
  // FileExists of each name, in order; a file system may answer them together (the OS one
  // lists a directory once for all the names in it that are missing as given).
  virtual std::vector<bool> FilesExist(const std::vector<std::string>& fileNames);
  bool DirectoryExists(const std::string& dirName);
  // Copies a file within this file system; into an existing directory under the source's
  // name. False when a file cannot be opened, a read fails, a write stores less than was
  // read or the copy's size differs from the source's; LastError tells the failing step.
  bool CopyFile(const std::string& source, const std::string& target);
  // Copies the directory tree srcDirName of fileSystem into dstDirName of this one;
  // raises EInOutError on the first failure (both handles closed).
  void CopyFrom(ThvFileSystem& fileSystem, const std::string& srcDirName,
                const std::string& dstDirName);
  // dir and name joined by PathDelimiter (name alone for an empty dir).
  std::string JoinPath(const std::string& dir, const std::string& name) const;

private:
  bool FPhysicallyExclusive = false;
};

// A file that does not exist / already exists, raised by the stream constructor.
class EhvFileNotFoundError : public EFOpenError {
public:
  using EFOpenError::EFOpenError;
};

class EhvFileAlreadyExistsError : public EFCreateError {
public:
  using EFCreateError::EFCreateError;
};

// The operating system's files. Names are resolved against the base directory when one
// is set (a relative name below it, ".\" and "..\" prefixes handled as in the engine's
// path rules), then without regard to letter case (OsResolveName), as Windows names are.
// Handles are the platform's (platform/os/OsFile.h): positioned I/O, share modes per
// handle, byte-range locks owned by the handle. Stateless besides the base directory;
// threads may share it. A relative base directory is resolved against the working
// directory once, when it is set: expanded names are then absolute, and a name built from
// one (a table's redo log beside its data file) does not get the base a second time.
class ThvOSFileSystem : public ThvFileSystem {
public:
  ThvOSFileSystem() = default;
  explicit ThvOSFileSystem(const std::string& baseDirectory) { SetBaseDirectory(baseDirectory); }

  void SetBaseDirectory(const std::string& value);

  std::string GetBaseDirectory() override { return FBaseDirectory; }
  int32_t GetPageSize() override { return 8192; }
  void SetPageSize(int32_t) override {}
  void SetLastError(int32_t code) override;
  bool SupportsExclusiveFiles() override { return true; }
  int32_t GetLastError() override;
  int32_t CreateFile(const std::string& filePath) override;
  int32_t CreateNewFile(const std::string& filePath) override;
  int32_t CreateSpillFile(const std::string& nearFile) override;
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t OpenOrCreateFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int32_t FileReadPieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                         int32_t count) override;
  int32_t FileWritePieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                          int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  // Only shrinks: a larger size leaves the file as it is.
  void SetFileSize(int32_t handle, int64_t size) override;
  bool EndOfFile(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  // Exclusive lock of the bytes startPos up to endPos (exclusive), low 32 bits of both;
  // writeLock does not change the lock. 1 granted, 0 held by another handle (LastError
  // 33), negative on any other failure.
  int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(const std::string& dirPath) override;
  bool RemoveDir(const std::string& dirPath) override;
  // Path is a directory followed by a name or a pattern of '*' and '?' ("*.*" is every
  // name); letter case does not matter. 0 when an entry was found, else an error code
  // (2 none found, 3 no such directory).
  int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) override;
  int32_t FindNextFile(ThvFindFileRec& rec) override;
  void FindFileClose(ThvFindFileRec& rec) override;
  bool DeleteFile(const std::string& fileName) override;
  int32_t Clear() override { return 0; }
  // Refuses (LastError 183) to replace an existing file, as Windows does.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool ReplaceFile(const std::string& fileName, const std::string& target) override;
  bool LinkFile(const std::string& fileName, const std::string& newName) override;
  std::string ExpandFileName(const std::string& fileName) override;
  bool FileFlush(int32_t handle) override;
  bool DirectoryFlush(const std::string& dirPath) override;
  // An open-file-description lock probe (F_OFD_GETLK), low 32 bits of both positions.
  int32_t TestLock(int32_t handle, int64_t startPos, int64_t endPos) override;
  // Same device and inode as the resolved name.
  bool IsFileNamed(int32_t handle, const std::string& fileName) override;
  // The name as given first (one stat); the directory is searched for another letter case
  // only when that is missing.
  bool FileExists(const std::string& fileName) override;
  std::vector<bool> FilesExist(const std::vector<std::string>& fileNames) override;

protected:
  // The name joined to the base directory, without letter-case resolution.
  std::string ExpandPlain(const std::string& fileName) const;

private:
  std::string FBaseDirectory;
};

// The operating system's files of a database opened for reading only. Whatever would make,
// change, rename or delete a file or a directory is refused with LastError 5 (access
// denied), as a directory the process cannot write refuses it, and files open for reading
// only: one guard where the session reaches its files, so that no path of the engine can
// write under a read-only open, whatever it forgets to ask.
class ThvReadOnlyOSFileSystem : public ThvOSFileSystem {
public:
  using ThvOSFileSystem::ThvOSFileSystem;

  int32_t CreateFile(const std::string& filePath) override;
  int32_t CreateNewFile(const std::string& filePath) override;
  int32_t CreateSpillFile(const std::string& nearFile) override;
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t OpenOrCreateFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int32_t FileWritePieces(int32_t handle, int64_t pos, const ThvFilePiece* pieces,
                          int32_t count) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool CreateDir(const std::string& dirPath) override;
  bool RemoveDir(const std::string& dirPath) override;
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool ReplaceFile(const std::string& fileName, const std::string& target) override;
  bool LinkFile(const std::string& fileName, const std::string& newName) override;
  bool RefusesChanges() const override { return true; }
};

// Scratch files that the engine names itself in the user's private directory (temporary
// tables): names are used exactly as given (no letter-case resolution, so no directory
// listing per call), and the files need no crash safety: a file left by a killed process is
// garbage that nothing reads, so flushes go in place without a journal and tables keep no
// flush mark. With exclusiveCreates every create is O_CREAT|O_EXCL (a name drawn at random
// that exists already is refused, and a planted file or link is never written through).
class ThvScratchFileSystem : public ThvOSFileSystem {
public:
  explicit ThvScratchFileSystem(bool exclusiveCreates = false)
      : FExclusiveCreates(exclusiveCreates) {}
  int32_t CreateFile(const std::string& filePath) override;
  std::string ExpandFileName(const std::string& fileName) override;
  bool FileExists(const std::string& fileName) override;
  std::vector<bool> FilesExist(const std::vector<std::string>& fileNames) override {
    return ThvFileSystem::FilesExist(fileNames);
  }
  bool NeedsCrashSafety() const override { return false; }

private:
  bool FExclusiveCreates;
};

// A TStream over one file of a file system (not owned).
class ThvFileSystemStream : public TStream {
public:
  // Mode hvCreateMode creates the file, any other opens it with that mode. Raises
  // EhvFileAlreadyExistsError / EFCreateError "Cannot create file "%s". %s" or
  // EhvFileNotFoundError / EFOpenError "Cannot open file "%s". %s".
  ThvFileSystemStream(const std::string& fileName, uint32_t mode, ThvFileSystem& fileSystem);
  // Wraps an open handle, which the stream closes.
  static std::unique_ptr<ThvFileSystemStream> CreateFromHandle(int32_t handle,
                                                               ThvFileSystem& fileSystem);
  ~ThvFileSystemStream() override;

  // A failed transfer moves nothing and leaves the position.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  // Shrinks through the file system; grows by writing a zero byte at the new end.
  void SetSize(int64_t newSize) override;

  // True when granted, false when held elsewhere; raises EStreamError on other failures.
  bool LockRange(int64_t startPos, int64_t length, bool forWrite);
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite);
  // True when another party holds a lock in the range; leaves no lock behind.
  bool IsRangeLocked(int64_t startPos, int64_t length);

  const std::string& FileName() const { return FFileName; }
  int32_t Handle() const { return FHandle; }

private:
  ThvFileSystemStream(int32_t handle, ThvFileSystem& fileSystem);

  std::string FFileName;
  int32_t FHandle = -1;
  int64_t FPosition = 0;
  ThvFileSystem* FFileSystem;
};

// Handle-level primitives over the platform's handles.
// Size of the file, or Exception "Windows cannot determine file size (%d).".
int64_t FileSizeOfHandle(int32_t handle);
// Sets the end of the file at size; true on success.
bool SetFileSizeOfHandle(int32_t handle, int64_t size);
// Range start..end (end exclusive) by the low 32 bits of both: 1 granted, 0 held elsewhere,
// negative on failure; the unlock answers 1 or 0.
int32_t LockFileRange(int32_t handle, int64_t start, int64_t end);
int32_t UnlockFileRange(int32_t handle, int64_t start, int64_t end);
int32_t OSGetLastError();
void OSSetLastError(int32_t code);
