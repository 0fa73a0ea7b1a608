// The single-file container (.qvld): a whole database kept in one file, divided into
// 8192-byte tiles, with an allocation table chaining each virtual file's tiles, a free
// list and a tree of directory files.
//
// One ThvCompoundFileImpl exists per container file and process; every user reaches it
// through its own ThvCompoundFileIntf (a ThvFileSystem) as one client. Clients of a
// process share one critical section; processes coordinate with byte-range locks on the
// lock bytes 768..777 and a change counter in the header.
//
// On-disk layout (little-endian, signed 32-bit unless noted):
//   tile 0, bytes 0..27   header: magic 0x39E47581, version 1, tile size 8192, tile
//                         count, root directory size, free-list head (negative = empty),
//                         change counter
//   bytes 28..767         zero; 768..777 lock bytes; 768..1023 never read
//   master file           starts at tile 0, size 1024 + 4 * tile count; the int at
//                         1024 + 4 * n is the successor of tile n (negative = chain end)
//   root directory        starts at tile 1; size in the header
//   directory entry       109 bytes: name[80] (8-bit, zero-terminated, empty = free),
//                         attr u8 (bit 0 = directory), size i64, created f64,
//                         modified f64 (days since 1899-12-30), first tile i32
//
// Crash safety: cached changes reach the file in flushes, and one flush (data tiles,
// directories, allocation table, header, the cut of a shortened file) is all or nothing.
// It is first written whole to a journal beside the container ("<name>-journal", layout
// in hvCompoundFileParts.h), then in place, then the journal is removed; a journal found
// later is replayed (complete) or dropped (incomplete) by whoever takes the write lock.
#pragma once

#include "SysExceptions.h"
#include "hvFileSystem.h"
#include "hvUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ThvVirtualFile;
class ThvMasterFile;
class ThvVirtualDirectory;
class ThvCompoundFileThread;
class ThvContainerStorage;
struct ThvJournalInfo;

constexpr uint32_t hvCompoundFileMagic = 0x39E47581;
constexpr int32_t hvCompoundFileVersion = 1;
constexpr int32_t hvCompoundTileSize = 8192;
constexpr int32_t hvDirEntrySize = 109;
constexpr int32_t hvMaxEntryNameLength = 79;
constexpr int32_t hvNoTile = -2147483648; // a free entry's first tile, an empty free list

class EhvCompoundFileError : public Exception {
public:
  explicit EhvCompoundFileError(std::string message, int16_t code = 0)
      : Exception(std::move(message)), Code(code) {}
  int16_t Code;
};

enum class ThvPhysicalLockType { pltNone, pltRead, pltWrite };

// Called by PerformCheck for every defect found: the file concerned (may be empty) and
// the description.
using ThvCompoundFileDefectEvent =
    std::function<void(const std::string& filePath, const std::string& msg)>;

// Where containers report what the caller does not see: a journal replayed or ignored,
// a flush of the lock thread that failed. Severity as in ThvLog (1 error, 2 warning).
using ThvCompoundFileLog =
    std::function<void(int32_t severity, const std::string& subsystem, const std::string& text)>;
// Process-wide; an empty function turns the reports off. Any thread may call it.
void SetCompoundFileLog(ThvCompoundFileLog log);

// One decoded directory entry; the name holds 8-bit bytes.
struct ThvDirEntry {
  std::string Name;
  uint8_t Attr = 0;
  int64_t Size = 0;
  double Created = 0;
  double Modified = 0;
  int32_t FirstTile = hvNoTile;

  bool IsDirectory() const { return (Attr & 1) != 0; }
  void Encode(uint8_t* out) const;
  static ThvDirEntry Decode(const uint8_t* in);
};

// The shared per-process, per-file implementation. Every operation that names a client
// takes the client number handed out by AddClient. Operations returning int32_t answer 0
// (or a positive value) or a negated operating-system error code.
class ThvCompoundFileImpl {
public:
  // hostFileSystem reaches the container file and its journal (not owned; nullptr: the
  // operating system's).
  ThvCompoundFileImpl(std::string fileName, bool readOnly, bool exclusive,
                      ThvFileSystem* hostFileSystem = nullptr);
  ~ThvCompoundFileImpl();
  ThvCompoundFileImpl(const ThvCompoundFileImpl&) = delete;
  ThvCompoundFileImpl& operator=(const ThvCompoundFileImpl&) = delete;

  // Writes a new, empty container (8301 bytes) under fileName, replacing any file there
  // and dropping a journal left beside it.
  static void NewFile(const std::string& fileName, ThvFileSystem* hostFileSystem = nullptr);
  // The journal's name for a container: its name as the host resolves it, with the suffix.
  static std::string JournalName(ThvFileSystem& hostFileSystem, const std::string& fileName);

  void Open();
  void Close();
  bool IsOpen() const;
  const std::string& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  int32_t PageSize() const { return FTileSize; }
  char Delimiter() const { return '\\'; }

  int32_t AddClient();
  // Ends whatever brackets the client still holds (its changes are kept) and frees it.
  void RemoveClient(int32_t client);
  int32_t ClientCount();
  // Flushes of the container are forced to the device while any client asks for it.
  void SetDurableFlush(int32_t client, bool value);

  // Writes every cached change now, under the client's write bracket, all or nothing;
  // forceToDevice makes it (and earlier flushes) durable whatever the setting. 0, or
  // -32 when the write lock is refused; raises EhvCompoundFileError (Code: the system's
  // error) when the flush fails, which leaves the file as it was or as the journal
  // completes it, and keeps the changes cached for the next flush.
  int32_t Flush(int32_t client, bool forceToDevice);

  bool BeginRead(int32_t client);
  bool BeginWrite(int32_t client);
  void EndRead(int32_t client);
  void EndWrite(int32_t client);

  // mustBeNew: an existing file is not emptied but refused (-183), in the same bracket.
  int32_t CreateFile(int32_t client, const std::string& path, ThvVirtualFile*& file,
                     bool mustBeNew = false);
  int32_t OpenFile(int32_t client, const std::string& path, ThvVirtualFile*& file);
  void CloseFile(int32_t client, ThvVirtualFile* file);
  int32_t FileRead(int32_t client, ThvVirtualFile* file, int64_t pos, void* data, int32_t count);
  int32_t FileWrite(int32_t client, ThvVirtualFile* file, int64_t pos, const void* data,
                    int32_t count);
  int64_t GetFileSize(int32_t client, ThvVirtualFile* file);
  int32_t SetFileSize(int32_t client, ThvVirtualFile* file, int64_t size);

  int32_t CreateDir(int32_t client, const std::string& path);
  int32_t RemoveDir(int32_t client, const std::string& path);
  int32_t DeleteFile(int32_t client, const std::string& path);
  int32_t RenameFile(int32_t client, const std::string& oldName, const std::string& newName);
  int32_t FindFirstFile(int32_t client, const std::string& path, int32_t attr, ThvFindFileRec& rec);
  int32_t FindNextFile(int32_t client, ThvFindFileRec& rec);
  void FindFileClose(int32_t client, ThvFindFileRec& rec);
  // The name rooted, each existing part spelled as its entry stores it (the rest as given):
  // one file has one expanded name, whatever letter case names it.
  std::string ExpandFileName(const std::string& fileName);
  int32_t ExportFile(int32_t client, const std::string& filePath, const std::string& target);
  int32_t ExportFiles(int32_t client, const std::string& mask, const std::string& dirName);
  // Needs an exclusively opened container; returns the number of defects.
  int32_t PerformCheck(int32_t client, const ThvCompoundFileDefectEvent& onDefect);
  bool HasOpenFiles();

  // Diagnostics.
  int32_t TileCount();
  int32_t FreePagesCount();
  void GetPageData(int32_t pageNo, std::vector<uint8_t>& data);
  int32_t GetFirstPageNo(int32_t client, const std::string& filePath);
  int32_t GetFreeListPage();
  int32_t GetSuccessorPage(int32_t pageNo);
  ThvPhysicalLockType PhysicalLockType() const { return FPhysicalLockType; }

  // The lock thread's step: releases the physical locks no client needs any more (a
  // failing flush is logged and the lock given back all the same). Returns false when the
  // critical section was busy.
  bool TryReleaseLocks();

private:
  friend class ThvVirtualFile;
  friend class ThvMasterFile;
  friend class ThvVirtualDirectory;
  friend class ThvRootDirectory;

  struct TClientLocks {
    int16_t Read = -1;
    int16_t Write = -1;
    bool Durable = false;
    bool InUse() const { return Read >= 0; }
  };
  struct TResolved;

  [[noreturn]] void Damaged(const std::string& what) const;
  // A tile number of a chain must lie inside the file and not before minTile.
  void CheckTileNo(int64_t tileNo, int32_t minTile);
  void CheckClient(int32_t client) const;
  bool OtherClientLocks(int32_t client, bool writeOnly) const;
  bool AnyClientWriting() const;
  bool AnyClientLocking() const;
  bool AnyClientDurable() const;
  bool PhysicalLock(bool write);
  void PhysicalUnlock();
  bool TakePhysicalLock(bool write);
  void CheckChangeCounter();
  void BumpChangeCounter();
  void ReloadAll();
  bool HasUncommitted() const;
  // Empty, or the message of a flush that failed.
  std::string ReleaseLocks(bool fromLockThread = false);
  void ReadHeaderTile(std::vector<uint8_t>& data);
  void ValidateHeader(const std::vector<uint8_t>& data) const;

  // Flushing through the journal.
  void Commit(bool durable);
  void PrepareAll();
  // False when a journal is in the way (nothing written then).
  bool WriteJournal(const ThvJournalInfo& info, const std::vector<const uint8_t*>& tiles,
                    bool durable);
  void RemoveJournal(bool durable);
  bool JournalPresent();
  bool JournalIsOurs();
  // Replays a complete journal of this container, drops any other; needs the write lock.
  void RecoverJournal();
  // For a read-only open: raises when a complete journal waits to be replayed.
  void CheckJournalReadOnly();
  void MakeRoom();
  void DropClosedFiles();
  int32_t IoError(int32_t fallback) const;

  // Allocation table.
  int32_t Successor(int32_t tile);
  void SetSuccessor(int32_t tile, int32_t next);
  int32_t HeaderInt(int offset);
  void SetHeaderInt(int offset, int32_t value);
  int32_t AllocateTile(int32_t lastTile);
  void ReleaseChain(ThvVirtualFile& file, int64_t keepTiles);
  std::vector<int32_t> FreeList();
  void WriteFreeList(const std::vector<int32_t>& tiles);
  void ReadTile(int32_t tileNo, uint8_t* data);
  void WriteTile(int32_t tileNo, const uint8_t* data, int32_t firstTile);

  // Paths and directories.
  void SplitPath(const std::string& path, std::vector<std::string>& dirs, std::string& name) const;
  int32_t ResolveDir(const std::vector<std::string>& dirs, ThvVirtualDirectory*& dir);
  int32_t Resolve(const std::string& path, TResolved& out);
  ThvVirtualDirectory* DirectoryObject(ThvVirtualDirectory* parent, int32_t index);
  ThvVirtualFile* FileObject(ThvVirtualDirectory* parent, int32_t index, bool create);
  ThvVirtualFile* ClosedFileObject(ThvVirtualDirectory* parent, int32_t index);
  void Register(std::unique_ptr<ThvVirtualFile> file);
  void Discard(ThvVirtualFile* file);
  bool InUse(ThvVirtualDirectory* parent, int32_t index);
  std::string EntryPath(ThvVirtualDirectory* dir, const std::string& name) const;

  std::string FFileName;
  std::string FJournalName;
  std::string FDirName;
  int32_t FTileSize = hvCompoundTileSize;
  ThvFileSystem* FHostFileSystem;
  std::unique_ptr<ThvContainerStorage> FFile;
  ThvMasterFile* FMasterFile = nullptr;
  ThvVirtualDirectory* FRootDir = nullptr;
  std::vector<std::unique_ptr<ThvVirtualFile>> FVirtualFiles;
  std::vector<TClientLocks> FLocks;
  int32_t FLockPosition = 768;
  // Changed under the critical section; PhysicalLockType reads it without (diagnostics).
  std::atomic<ThvPhysicalLockType> FPhysicalLockType = ThvPhysicalLockType::pltNone;
  bool FCounterBumped = false;
  // The change counter the file holds as far as this process knows; after a flush that
  // failed once its journal was complete, the counter that journal leaves behind.
  uint32_t FDiskCounter = 0;
  bool FPendingJournal = false;
  uint32_t FPendingCounter = 0;
  bool FCutPending = false; // the tile count went down: cut the file in the next flush
  bool FCommitting = false;
  bool FCommitFailed = false; // the lock thread waits for the next write before retrying
  bool FReadOnly;
  bool FExclusive;
  std::unique_ptr<ThvCompoundFileThread> FCompoundFileThread;
  ThvCriticalSection FCriticalSection;
};

// One user's face of a container: a ThvFileSystem with handles from 32 up.
class ThvCompoundFileIntf : public ThvFileSystem {
public:
  ThvCompoundFileIntf() = default;
  explicit ThvCompoundFileIntf(std::string fileName) : FFileName(std::move(fileName)) {}
  ~ThvCompoundFileIntf() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool RefusesChanges() const override { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool SharedAccess() const { return FSharedAccess; }
  void SetSharedAccess(bool value);
  bool IsOpen() const { return FCompoundFileImpl != nullptr; }
  char Delimiter() const { return '\\'; }
  char PathDelimiter() const override { return '\\'; }
  int32_t FreePagesCount();
  int32_t PageCount();
  // The implementation object this user is a client of (nullptr when closed).
  ThvCompoundFileImpl* Impl() const { return FCompoundFileImpl.get(); }
  // The file system that reaches the container file and its journal (not owned; nullptr,
  // the default: the operating system's). Set before Open; a client joining an object
  // already open uses that object's.
  void SetHostFileSystem(ThvFileSystem* value);
  // Forces every flush to the device (the journal before the container is touched, the
  // container before the journal goes), so that a flush survives a power cut, not only a
  // killed process. Off by default.
  bool DurableFlush() const { return FDurable; }
  void SetDurableFlush(bool value);
  // Writes every change cached so far, all or nothing, as the lock release would; raises
  // EhvCompoundFileError when that fails (the changes stay cached).
  void Flush();

  void Open() override;
  void Close() override;
  void NewFile();

  int32_t GetPageSize() override { return FPageSize; }
  void SetPageSize(int32_t value) override { (void)value; }
  void SetLastError(int32_t code) override { FLastError = code; }
  int32_t GetLastError() override;
  bool SupportsExclusiveFiles() override { return false; }
  int32_t CreateFile(const std::string& filePath) override;
  // Under one write lock: a file of that name is refused (LastError 183), never emptied.
  int32_t CreateNewFile(const std::string& filePath) override;
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool EndOfFile(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(const std::string& dirPath) override;
  bool RemoveDir(const std::string& dirPath) override;
  int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) override;
  int32_t FindNextFile(ThvFindFileRec& rec) override;
  void FindFileClose(ThvFindFileRec& rec) override;
  bool DeleteFile(const std::string& fileName) override;
  int32_t Clear() override { return 0; }
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  std::string ExpandFileName(const std::string& fileName) override;
  // The whole container's cached changes are written and forced to the device (a virtual
  // file has no durability of its own apart from the container's).
  bool FileFlush(int32_t handle) override;
  bool DirectoryFlush(const std::string& dirPath) override;

  bool BeginRead();
  bool BeginWrite();
  void EndRead();
  void EndWrite();

  // True when the file starts with the magic, or cannot be read at all.
  static bool IsCompoundFile(const std::string& fileName);
  void Compress();
  void ExportFile(const std::string& filePath, const std::string& target);
  void ExportFiles(const std::string& mask, const std::string& dirName, bool recurse);
  int32_t PerformCheck(const ThvCompoundFileDefectEvent& onCompoundFileDefect);

  void GetPageData(int32_t pageNo, std::vector<uint8_t>& data);
  int32_t GetFirstPageNo(const std::string& filePath);
  int32_t GetFreeListPage();
  int32_t GetSuccessorPage(int32_t pageNo);
  bool HasOpenFiles();

private:
  void CheckOpen() const;
  void CheckWritable() const;
  ThvVirtualFile* FileOf(int32_t handle);
  int32_t AddHandle(ThvVirtualFile* file);
  int32_t Result(int32_t code);
  bool ForcedFlush();

  std::shared_ptr<ThvCompoundFileImpl> FCompoundFileImpl;
  int32_t FClientHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::vector<ThvVirtualFile*> FFileHandles;
  int32_t FLastError = 0;
  int32_t FPageSize = hvCompoundTileSize;
  std::string FFileName;
  bool FSharedAccess = true;
  bool FDurable = false;
  ThvFileSystem* FHostFileSystem = nullptr;
};
