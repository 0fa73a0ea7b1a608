// Scratch files held in memory while they are small: the files of temporary tables (a
// query's grouped or combined result, a check's report) are made, written, read and
// deleted without a system call until their bytes together pass a budget. The file whose
// write would pass it is then spilled: created on the disk file system under its own name
// (exclusively: a name taken there is refused), its bytes written there, and every later
// call on it goes to the disk. Callers see one file system throughout.
//
// A spill that cannot be completed (a full disk) leaves nothing on the disk and the file
// whole in memory; the write that asked for it fails with the disk's error, as a write to
// a full disk would.
//
// Only the store's own files exist for it: temporary tables look for, open, rename and
// delete their own files (a memo file, a flush mark, an index file), never another's, so
// a name the store did not make is not found, and a file of the disk that the store did
// not make is never opened, replaced or deleted through it. Byte-range locks are kept
// here, also after a spill: nobody outside this process opens a scratch file. Nameless
// spill files (the sorter's) are the disk's.
//
// Several objects may share one store (the catalog makes its temporary tables through an
// object whose creates are exclusive and opens them through another): a handle of one is
// valid in the other. Any thread may call.
#pragma once

#include "hvFileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

class ThvMemoryScratchStore;

class ThvMemoryScratchFileSystem : public ThvFileSystem {
public:
  // exclusiveCreates makes every create refuse an existing name (in memory or on disk).
  ThvMemoryScratchFileSystem(std::shared_ptr<ThvMemoryScratchStore> store, bool exclusiveCreates);
  ~ThvMemoryScratchFileSystem() override;
  // A store over the disk where its files go when they spill and where every name the
  // memory does not hold is looked up: the operating system's scratch files (exclusive
  // creates), or SpillDisk when it is set.
  static std::shared_ptr<ThvMemoryScratchStore> NewStore();
  // Not owned; when set, stores made from then on use it as their disk (tests put a
  // failing file system in).
  static ThvFileSystem* SpillDisk;

  // The bytes that files of one store may hold in memory together (tests lower it).
  static int64_t MemoryBudget;
  // What the store's files hold in memory now, and how many files have spilled so far.
  static int64_t MemoryUsed(const ThvMemoryScratchStore& store);
  static int32_t Spills(const ThvMemoryScratchStore& store);
  // Whether the file of that name lives in memory (made here and not spilled).
  bool InMemory(const std::string& fileName);
  // Deletes every file made here (in memory or spilled) whose name begins with stem; a
  // file of the disk that the store did not make is never touched.
  void DeleteOwnFiles(const std::string& stem);

  std::string GetBaseDirectory() override { return FDisk.BaseDirectory(); }
  int32_t GetPageSize() override { return FDisk.PageSize(); }
  void SetPageSize(int32_t) override {}
  void SetLastError(int32_t code) override;
  int32_t GetLastError() override;
  bool SupportsExclusiveFiles() override { return true; }
  int32_t CreateFile(const std::string& filePath) override;
  int32_t CreateNewFile(const std::string& filePath) override;
  int32_t CreateSpillFile(const std::string& nearFile) override;
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool EndOfFile(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  int32_t TestLock(int32_t handle, int64_t startPos, int64_t endPos) override;
  bool IsFileNamed(int32_t handle, const std::string& fileName) override;
  bool FileFlush(int32_t handle) override;
  bool DirectoryFlush(const std::string& dirPath) override { return FDisk.DirectoryFlush(dirPath); }
  bool CreateDir(const std::string& dirPath) override { return FDisk.CreateDir(dirPath); }
  bool RemoveDir(const std::string& dirPath) override { return FDisk.RemoveDir(dirPath); }
  // Listings are the disk's: files in memory are the engine's own and never searched for.
  int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) override {
    return FDisk.FindFirstFile(path, attr, rec);
  }
  int32_t FindNextFile(ThvFindFileRec& rec) override { return FDisk.FindNextFile(rec); }
  void FindFileClose(ThvFindFileRec& rec) override { FDisk.FindFileClose(rec); }
  bool DeleteFile(const std::string& fileName) override;
  int32_t Clear() override { return 0; }
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  std::string ExpandFileName(const std::string& fileName) override {
    return FDisk.ExpandFileName(fileName);
  }
  // The store's own files only (in memory or spilled), without asking the disk.
  bool FileExists(const std::string& fileName) override;
  char PathDelimiter() const override { return FDisk.PathDelimiter(); }
  bool NeedsCrashSafety() const override { return false; }

private:
  int32_t Create(const std::string& filePath, bool exclusive);

  std::shared_ptr<ThvMemoryScratchStore> FStore;
  ThvFileSystem& FDisk; // the store's
  bool FExclusiveCreates;
};
