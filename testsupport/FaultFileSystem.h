// A file system for crash and I/O-failure tests: it forwards every call to an inner file
// system (the operating system's, an in-memory one) and counts the calls that change
// stored state: FileWrite, SetFileSize, CreateFile, CreateNewFile, CreateSpillFile,
// DeleteFile, RenameFile, ReplaceFile, LinkFile, FileFlush and DirectoryFlush. At a chosen
// count it either fails that call and every later one (a full disk: writes answer -1 with
// LastError 112, the other calls fail with the same code), or kills the process at once
// (SIGKILL, as an outside kill would), optionally after writing only a prefix of the
// buffer (a torn write).
//
// Use Fail/Kill at call N, run the workload, then reopen with a healthy file system and
// check. A dry run with neither set counts the calls of a workload (Changes()), so a
// test can spread N over the whole range. The counters are atomic; any thread may call.
#pragma once

#include "hvFileSystem.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

class TFaultFileSystem : public ThvFileSystem {
public:
  static constexpr int32_t DiskFull = 112;

  // inner is not owned and must outlive this object.
  explicit TFaultFileSystem(ThvFileSystem& inner) : FInner(inner) {}

  // Call number n (0-based, counted over all changing calls) and every later one fail,
  // with LastError code (a full disk; 5, access denied, for a medium that cannot be
  // written).
  void FailFrom(int64_t n, int32_t code = DiskFull) {
    FFailCode = code;
    FFailFrom = n;
  }
  // Call number n kills the process; a write then stores only its first tornBytes bytes
  // first (0: nothing of it).
  void KillAt(int64_t n, int32_t tornBytes = 0) {
    FKillAt = n;
    FTornBytes = tornBytes;
  }
  // Back to healthy; the count goes on.
  void Heal() {
    FFailFrom = -1;
    FKillAt = -1;
  }
  int64_t Changes() const { return FChanges.load(); }
  int64_t Failures() const { return FFailures.load(); }
  ThvFileSystem& Inner() { return FInner; }

  std::string GetBaseDirectory() override { return FInner.GetBaseDirectory(); }
  int32_t GetPageSize() override { return FInner.GetPageSize(); }
  void SetPageSize(int32_t value) override { FInner.SetPageSize(value); }
  void SetLastError(int32_t code) override { FInner.SetLastError(code); }
  void Open() override { FInner.Open(); }
  void Close() override { FInner.Close(); }
  bool SupportsExclusiveFiles() override { return FInner.SupportsExclusiveFiles(); }
  int32_t GetLastError() override { return FInner.GetLastError(); }
  int32_t CreateFile(const std::string& filePath) override {
    if (!Change()) return -1;
    return FInner.CreateFile(filePath);
  }
  int32_t CreateNewFile(const std::string& filePath) override {
    if (!Change()) return -1;
    return FInner.CreateNewFile(filePath);
  }
  int32_t CreateSpillFile(const std::string& nearFile) override {
    if (!Change()) return -1;
    return FInner.CreateSpillFile(nearFile);
  }
  int32_t OpenFile(const std::string& filePath, uint32_t mode) override {
    return FInner.OpenFile(filePath, mode);
  }
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override {
    return FInner.FileRead(handle, pos, data, count);
  }
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    const int64_t n = FChanges.fetch_add(1);
    if (n == FKillAt) {
      if (FTornBytes > 0) FInner.FileWrite(handle, pos, data, FTornBytes < count ? FTornBytes : count);
      Die();
    }
    if (FFailFrom >= 0 && n >= FFailFrom) return Refuse(), -1;
    return FInner.FileWrite(handle, pos, data, count);
  }
  int64_t GetFileSize(int32_t handle) override { return FInner.GetFileSize(handle); }
  void SetFileSize(int32_t handle, int64_t size) override {
    if (!Change()) throw EInOutError("Cannot set end of file", DiskFull);
    FInner.SetFileSize(handle, size);
  }
  bool EndOfFile(int32_t handle, int64_t pos) override { return FInner.EndOfFile(handle, pos); }
  void CloseFile(int32_t handle) override { FInner.CloseFile(handle); }
  int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override {
    return FInner.LockFile(handle, startPos, endPos, writeLock);
  }
  int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override {
    return FInner.UnlockFile(handle, startPos, endPos, writeLock);
  }
  int32_t TestLock(int32_t handle, int64_t startPos, int64_t endPos) override {
    return FInner.TestLock(handle, startPos, endPos);
  }
  bool IsFileNamed(int32_t handle, const std::string& fileName) override {
    return FInner.IsFileNamed(handle, fileName);
  }
  bool CreateDir(const std::string& dirPath) override { return FInner.CreateDir(dirPath); }
  bool RemoveDir(const std::string& dirPath) override { return FInner.RemoveDir(dirPath); }
  int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) override {
    return FInner.FindFirstFile(path, attr, rec);
  }
  int32_t FindNextFile(ThvFindFileRec& rec) override { return FInner.FindNextFile(rec); }
  void FindFileClose(ThvFindFileRec& rec) override { FInner.FindFileClose(rec); }
  bool DeleteFile(const std::string& fileName) override {
    return Change() && FInner.DeleteFile(fileName);
  }
  int32_t Clear() override { return FInner.Clear(); }
  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    return Change() && FInner.RenameFile(oldName, newName);
  }
  bool ReplaceFile(const std::string& fileName, const std::string& target) override {
    return Change() && FInner.ReplaceFile(fileName, target);
  }
  bool LinkFile(const std::string& fileName, const std::string& newName) override {
    return Change() && FInner.LinkFile(fileName, newName);
  }
  std::string ExpandFileName(const std::string& fileName) override {
    return FInner.ExpandFileName(fileName);
  }
  bool ForcePath(const std::string& dirPath) override { return FInner.ForcePath(dirPath); }
  char PathDelimiter() const override { return FInner.PathDelimiter(); }
  bool FileFlush(int32_t handle) override { return Change() && FInner.FileFlush(handle); }
  bool DirectoryFlush(const std::string& dirPath) override {
    return Change() && FInner.DirectoryFlush(dirPath);
  }

private:
  // Counts one changing call; false when it must fail (LastError set).
  bool Change() {
    const int64_t n = FChanges.fetch_add(1);
    if (n == FKillAt) Die();
    if (FFailFrom >= 0 && n >= FFailFrom) return Refuse(), false;
    return true;
  }
  void Refuse() {
    FFailures.fetch_add(1);
    FInner.SetLastError(FFailCode.load());
  }
  [[noreturn]] static void Die() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
  }

  ThvFileSystem& FInner;
  std::atomic<int64_t> FChanges{0};
  std::atomic<int64_t> FFailures{0};
  std::atomic<int64_t> FFailFrom{-1};
  std::atomic<int64_t> FKillAt{-1};
  std::atomic<int32_t> FFailCode{DiskFull};
  int32_t FTornBytes = 0;
};

// A fault file system handed to an owner that frees it (a session's data file system): its
// count of changes is left in changes when it goes, for the test to read afterwards.
class TCountingFaultFileSystem : public TFaultFileSystem {
public:
  TCountingFaultFileSystem(ThvFileSystem& inner, int64_t& changes)
      : TFaultFileSystem(inner), FChangesOut(changes) {}
  ~TCountingFaultFileSystem() override { FChangesOut = Changes(); }

private:
  int64_t& FChangesOut;
};

// A disk of limited room for full-disk tests: like the fault file system's inner one, but
// a write or a size change that would make the regular files of the base directory
// together larger than the room fails (writes answer -1, LastError 112, and store
// nothing), as on a small file system that has filled up. Space freed by cutting or
// deleting files is free again; the room may be changed at any time (SetRoom), from any
// thread.
class TFullDiskFileSystem : public TFaultFileSystem {
public:
  TFullDiskFileSystem(ThvFileSystem& inner, int64_t room) : TFaultFileSystem(inner), FRoom(room) {}

  void SetRoom(int64_t room) { FRoom = room; }
  // The bytes the base directory's regular files hold now.
  int64_t Used() {
    int64_t used = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GetBaseDirectory(), ec))
      if (entry.is_regular_file(ec)) used += int64_t(entry.file_size(ec));
    return used;
  }

  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    if (!Fits(handle, pos + count)) {
      SetLastError(DiskFull);
      return -1;
    }
    return TFaultFileSystem::FileWrite(handle, pos, data, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    if (!Fits(handle, size)) throw EInOutError("Cannot set end of file", DiskFull);
    TFaultFileSystem::SetFileSize(handle, size);
  }

private:
  // Whether the file of handle may reach end bytes.
  bool Fits(int32_t handle, int64_t end) {
    const int64_t growth = end - GetFileSize(handle);
    return growth <= 0 || Used() + growth <= FRoom.load();
  }

  std::atomic<int64_t> FRoom;
};
