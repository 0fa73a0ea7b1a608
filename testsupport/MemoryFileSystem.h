// An in-memory file system for the storage tests: files live in a store that several
// file-system objects may share (as two processes share a directory), and reads and
// writes can be made to fail.
#pragma once

#include "hvFileSystem.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Keeps whole files as byte vectors in memory behind the ThvFileSystem interface. The store maps a
// path to shared bytes, and opening a path yields a numbered handle on those same bytes, so a
// write through one handle shows through the others, even from another file system over the same
// store. Handles, failure switches and counters belong to the file-system object, not to the
// store. Deleting or recreating a path changes only the map: handles opened earlier keep the old
// bytes until closed.
struct TMemoryFileStore {
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> Files;
};

class TMemoryFileSystem : public ThvFileSystem {
public:
  explicit TMemoryFileSystem(std::shared_ptr<TMemoryFileStore> store = nullptr,
                             int32_t pageSize = 8192)
      : FStore(store ? std::move(store) : std::make_shared<TMemoryFileStore>()),
        FPageSize(pageSize) {}

  std::shared_ptr<TMemoryFileStore> Store() const { return FStore; }
  // The name must exist, else at() throws. The reference dies with its vector, so fetch it again
  // after the file is recreated or deleted.
  std::vector<uint8_t>& File(const std::string& name) { return *FStore->Files.at(name); }

  int32_t FailWritesAfter = -1; // writes left before every write fails; -1 never
  bool FailReads = false;
  bool SpillFiles = true; // whether CreateSpillFile makes nameless files
  int32_t SpillFilesMade = 0;
  std::shared_ptr<std::vector<uint8_t>> LastSpillFile; // the newest spill file's bytes
  int32_t Writes = 0;
  int32_t Closed = 0;
  std::vector<uint32_t> OpenModes;

  int32_t GetPageSize() override { return FPageSize; }
  void SetPageSize(int32_t value) override { FPageSize = value; }
  void SetLastError(int32_t code) override { FLastError = code; }
  void Close() override { ++Closed; }
  bool SupportsExclusiveFiles() override { return true; }
  int32_t GetLastError() override { return FLastError; }
  int32_t CreateFile(const std::string& path) override {
    auto& file = FStore->Files[path];
    // A new vector instead of a clear(): handles still open on the former file keep its bytes.
    file = std::make_shared<std::vector<uint8_t>>();
    return AddHandle(file);
  }
  int32_t CreateSpillFile(const std::string&) override {
    if (!SpillFiles) return ThvFileSystem::CreateSpillFile({});
    ++SpillFilesMade;
    // Never entered in the store, so no path finds it; this pointer keeps the bytes readable after
    // the handle is closed, until the next spill file replaces it.
    LastSpillFile = std::make_shared<std::vector<uint8_t>>();
    return AddHandle(LastSpillFile);
  }
  int32_t OpenFile(const std::string& path, uint32_t mode) override {
    // Noted before the lookup, so failed opens are listed too.
    OpenModes.push_back(mode);
    auto it = FStore->Files.find(path);
    if (it == FStore->Files.end()) {
      FLastError = 2;
      return -1;
    }
    return AddHandle(it->second);
  }
  int32_t FileRead(int32_t h, int64_t pos, void* data, int32_t count) override {
    if (FailReads) return -1;
    auto& f = *FHandles.at(h);
    if (pos >= int64_t(f.size())) return 0;
    // Reads across the end come back short: 10 bytes in the file, pos 8 and count 4 give 2. The
    // minimum is taken in 64 bits, before narrowing.
    int32_t n = int32_t(std::min<int64_t>(count, int64_t(f.size()) - pos));
    std::copy_n(f.begin() + pos, n, static_cast<uint8_t*>(data));
    return n;
  }
  int32_t FileWrite(int32_t h, int64_t pos, const void* data, int32_t count) override {
    if (FailWritesAfter == 0) return -1;
    // With 2 here, two writes succeed and later ones return -1, leaving the bytes and Writes
    // unchanged; a negative value is never counted down.
    if (FailWritesAfter > 0) --FailWritesAfter;
    ++Writes;
    auto& f = *FHandles.at(h);
    // Writing past the end fills the gap with zeros: 2 bytes at pos 8 of a 4-byte file make it 10
    // long, with bytes 4 to 7 zero.
    if (int64_t(f.size()) < pos + count) f.resize(size_t(pos + count));
    auto* p = static_cast<const uint8_t*>(data);
    std::copy(p, p + count, f.begin() + pos);
    return count;
  }
  int64_t GetFileSize(int32_t h) override { return int64_t(FHandles.at(h)->size()); }
  // Like the operating system's file system: only ever shrinks.
  void SetFileSize(int32_t h, int64_t size) override {
    auto& f = *FHandles.at(h);
    if (size < int64_t(f.size())) f.resize(size_t(size));
  }
  bool EndOfFile(int32_t h, int64_t pos) override { return pos >= GetFileSize(h); }
  void CloseFile(int32_t h) override { FHandles.erase(h); }
  int32_t LockFile(int32_t, int64_t, int64_t, bool) override { return 1; }
  int32_t UnlockFile(int32_t, int64_t, int64_t, bool) override { return 1; }
  bool CreateDir(const std::string&) override { return true; }
  bool RemoveDir(const std::string&) override { return true; }
  // The path is looked up literally, without wildcards, so a search finds at most one file.
  int32_t FindFirstFile(const std::string& path, int32_t, ThvFindFileRec& rec) override {
    auto it = FStore->Files.find(path);
    if (it == FStore->Files.end()) return 2;
    rec.Name = path;
    rec.Attr = 0;
    rec.Size = int64_t(it->second->size());
    return 0;
  }
  int32_t FindNextFile(ThvFindFileRec&) override { return 18; }
  void FindFileClose(ThvFindFileRec&) override {}
  bool DeleteFile(const std::string& name) override { return FStore->Files.erase(name) > 0; }
  int32_t Clear() override { return 0; }
  bool RenameFile(const std::string&, const std::string&) override { return false; }
  std::string ExpandFileName(const std::string& name) override { return "/mem/" + name; }
  int32_t OpenHandles() const { return int32_t(FHandles.size()); }

private:
  // Numbers are not reused after a close, so a stale handle makes at() throw instead of reaching
  // another file.
  int32_t AddHandle(std::shared_ptr<std::vector<uint8_t>> file) {
    FHandles[FNextHandle] = std::move(file);
    return FNextHandle++;
  }

  std::shared_ptr<TMemoryFileStore> FStore;
  std::map<int32_t, std::shared_ptr<std::vector<uint8_t>>> FHandles;
  int32_t FNextHandle = 3;
  int32_t FPageSize;
  int32_t FLastError = 0;
};
