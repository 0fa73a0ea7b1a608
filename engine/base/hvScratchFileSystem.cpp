/*
 * Keeps scratch files in memory and moves a file to disk when a write to it would push the store
 * over its memory budget. File system objects are thin fronts on a ThvMemoryScratchStore, which
 * holds the files by expanded name, the handle table and the count of bytes in use. A call locks
 * the store, resolves the handle with Find, then works on the bytes in memory or passes on to the
 * disk file system. After a spill the same handles go on working, now through one disk handle kept
 * by the file. Names and handles have separate lifetimes: a deleted file stays usable until its
 * last handle closes.
 */
#include "hvScratchFileSystem.h"

#include "OsFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// A file made in memory. Its name is empty once deleted (open handles keep its bytes).
struct TScratchFile {
  // While the file has a name, it is also the key of its entry in Files; Create, RenameFile and
  // DeleteFile change both together.
  std::string Name;
  std::vector<uint8_t> Bytes;
  // Once set it stays set: a spilled file does not return to memory, and Bytes is empty from then
  // on.
  bool Spilled = false;
  // A failed spill's file that the disk would not delete either: removed at the next
  // spill or delete.
  bool DiskLeftover = false;
  int32_t DiskHandle = -1; // of a spilled file while a handle is open
  // Number of open entries in the handle table that refer to this file. Release frees the bytes
  // only when it is 0 and the name is gone.
  int32_t Handles = 0;
  struct TRange {
    int32_t Handle;
    uint64_t Start, End;
  };
  // Ranges held through handles of this file. They stay here after a spill too, so locks taken
  // before it still count.
  std::vector<TRange> Locks;
};

// One slot of the handle table; its index is the handle number given to callers. A slot refers to
// a scratch file or, without File, to a disk handle of its own.
struct THandle {
  std::shared_ptr<TScratchFile> File; // none: a file of the disk
  int32_t DiskHandle = -1;
  bool Open = false;
};

// A lock range as the operating system's locks take it: the low 32 bits of both ends.
std::pair<uint64_t, uint64_t> LockRange(int64_t startPos, int64_t endPos) {
  // Only the length wraps at 32 bits, so a range across the 4 GiB mark stays in one piece: start
  // 0xFFFFFFF0 and end 0x100000010 give a length of 0x20 and the pair {0xFFFFFFF0, 0x100000010}.
  const auto lo = static_cast<uint32_t>(startPos);
  const auto length = static_cast<uint32_t>(static_cast<uint32_t>(endPos) - lo);
  return {lo, uint64_t(lo) + length};
}

// Whether the disk has anything under the name: a file, a directory or a link (even one
// that leads nowhere), which an exclusive create there would refuse.
bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// The state behind one or more file system objects. Its methods do not lock; the file system's
// methods hold Lock around them, and as std::mutex is not recursive they must not call each other
// while holding it.
class ThvMemoryScratchStore {
public:
  explicit ThvMemoryScratchStore(ThvFileSystem* disk) {
    if (disk) {
      // A disk passed in is only borrowed and must outlive the store; otherwise the store makes
      // and owns one.
      Disk = disk;
    } else {
      OwnedDisk = std::make_unique<ThvScratchFileSystem>(true);
      Disk = OwnedDisk.get();
    }
  }

  std::mutex Lock;
  std::unique_ptr<ThvFileSystem> OwnedDisk;
  ThvFileSystem* Disk = nullptr;
  std::unordered_map<std::string, std::shared_ptr<TScratchFile>> Files;
  std::vector<THandle> Handles;
  std::vector<int32_t> FreeHandles;
  // The sum of the Bytes sizes of all files, including deleted ones that still have open handles.
  // Code that changes the size of Bytes must adjust it, or the budget test in FileWrite drifts.
  int64_t Used = 0;
  int32_t Spills = 0;

  int32_t AddHandle(std::shared_ptr<TScratchFile> file, int32_t diskHandle) {
    int32_t h;
    // Numbers of closed handles are used again, which is why CloseFile has to drop the locks
    // recorded under its number.
    if (!FreeHandles.empty()) {
      h = FreeHandles.back();
      FreeHandles.pop_back();
    } else {
      h = int32_t(Handles.size());
      Handles.emplace_back();
    }
    if (file) ++file->Handles;
    Handles[size_t(h)] = {std::move(file), diskHandle, true};
    return h;
  }

  // The pointer leads into the Handles vector, so it is good only while Lock is held and until
  // AddHandle may grow the vector.
  THandle* Find(int32_t handle) {
    if (handle < 0 || size_t(handle) >= Handles.size() || !Handles[size_t(handle)].Open) {
      Disk->SetLastError(OS_ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return &Handles[size_t(handle)];
  }

  // The disk handle that calls on h go to: the disk file's, or the spilled file's.
  static int32_t DiskHandleOf(const THandle& h) {
    return h.File ? h.File->DiskHandle : h.DiskHandle;
  }

  // The file's bytes moved to the disk under its name; false (the disk's error set, the
  // file whole in memory, nothing left on the disk) when that cannot be done.
  bool Spill(TScratchFile& file) {
    // A leftover has this file's own name and would stand in the way of creating the new file.
    if (!RemoveLeftover(file)) return false;
    const int32_t h = Disk->CreateNewFile(file.Name);
    if (!ThvFileSystem::IsValidHandle(h)) return false;
    constexpr int32_t Chunk = 1 << 20;
    // Copies in pieces of at most 1 MiB, as FileWrite takes a 32-bit count; 2.5 MiB goes out as 1,
    // 1 and 0.5 MiB.
    for (size_t pos = 0; pos < file.Bytes.size(); pos += Chunk) {
      const int32_t count = int32_t(std::min<size_t>(Chunk, file.Bytes.size() - pos));
      if (Disk->FileWrite(h, int64_t(pos), file.Bytes.data() + pos, count) != count) {
        // Saved before the clean-up, whose own disk calls may change the last error. A short write
        // that set no error is reported as a full disk.
        int32_t error = Disk->GetLastError();
        if (error == 0) error = OS_ERROR_DISK_FULL;
        Disk->CloseFile(h);
        file.DiskLeftover = !Disk->DeleteFile(file.Name);
        Disk->SetLastError(error);
        return false;
      }
    }
    // From here the spill has succeeded. The bytes leave the budget, and the swap with an empty
    // vector frees the buffer, which clear() would keep allocated.
    Used -= int64_t(file.Bytes.size());
    std::vector<uint8_t>().swap(file.Bytes);
    file.Spilled = true;
    // Left open, since the write that caused the spill goes on through it; CloseFile closes it
    // with the file's last handle.
    file.DiskHandle = h;
    ++Spills;
    return true;
  }

  bool RemoveLeftover(TScratchFile& file) {
    if (file.DiskLeftover && !Disk->DeleteFile(file.Name)) return false;
    file.DiskLeftover = false;
    return true;
  }

  // A file no name and no handle reaches any more gives its memory back.
  void Release(TScratchFile& file) {
    if (file.Handles > 0 || !file.Name.empty()) return;
    // Running this again for the same file is harmless: Bytes is empty by then and nothing more is
    // subtracted. The same holds for a spilled file.
    Used -= int64_t(file.Bytes.size());
    std::vector<uint8_t>().swap(file.Bytes);
  }
};

// 8 MiB, compared with the Used count of a single store, so each store may fill it separately.
int64_t ThvMemoryScratchFileSystem::MemoryBudget = int64_t(8) << 20;
// Read when NewStore runs; a later change affects only stores made after it. With nullptr the
// store makes its own disk.
ThvFileSystem* ThvMemoryScratchFileSystem::SpillDisk = nullptr;

// Objects given the same store see the same files, handles and budget. FDisk is reached through
// FStore because the store parameter has been moved from, so FStore has to be initialised before
// it.
ThvMemoryScratchFileSystem::ThvMemoryScratchFileSystem(std::shared_ptr<ThvMemoryScratchStore> store,
                                                       bool exclusiveCreates)
    : FStore(std::move(store)), FDisk(*FStore->Disk), FExclusiveCreates(exclusiveCreates) {}

ThvMemoryScratchFileSystem::~ThvMemoryScratchFileSystem() = default;

std::shared_ptr<ThvMemoryScratchStore> ThvMemoryScratchFileSystem::NewStore() {
  return std::make_shared<ThvMemoryScratchStore>(SpillDisk);
}

int64_t ThvMemoryScratchFileSystem::MemoryUsed(const ThvMemoryScratchStore& store) {
  return store.Used;
}

int32_t ThvMemoryScratchFileSystem::Spills(const ThvMemoryScratchStore& store) {
  return store.Spills;
}

bool ThvMemoryScratchFileSystem::InMemory(const std::string& fileName) {
  std::lock_guard guard(FStore->Lock);
  const auto it = FStore->Files.find(FDisk.ExpandFileName(fileName));
  return it != FStore->Files.end() && !it->second->Spilled;
}

// The disk keeps the error code for memory files too, so callers find it in one place wherever the
// call failed.
void ThvMemoryScratchFileSystem::SetLastError(int32_t code) {
  FDisk.SetLastError(code);
}

int32_t ThvMemoryScratchFileSystem::GetLastError() {
  return FDisk.GetLastError();
}

int32_t ThvMemoryScratchFileSystem::Create(const std::string& filePath, bool exclusive) {
  const std::string name = FDisk.ExpandFileName(filePath);
  std::lock_guard guard(FStore->Lock);
  const auto it = FStore->Files.find(name);
  // The disk is asked as well: a name free in memory but taken there could not be created when the
  // file spills.
  if (exclusive && (it != FStore->Files.end() || NameTaken(name))) {
    FDisk.SetLastError(OS_ERROR_ALREADY_EXISTS);
    return -1;
  }
  if (it != FStore->Files.end()) {
    // Made afresh: the old file loses its name (and its disk file, when it spilled).
    TScratchFile& old = *it->second;
    // The disk goes first: if it refuses, the old file keeps its name and its entry.
    if ((old.Spilled && !FDisk.DeleteFile(name)) || !FStore->RemoveLeftover(old)) return -1;
    // Release looks at the name, so it must be cleared before the call. Handles still open on the
    // old file go on reading the old bytes.
    old.Name.clear();
    FStore->Release(old);
    FStore->Files.erase(it);
  }
  auto file = std::make_shared<TScratchFile>();
  file->Name = name;
  FStore->Files.emplace(name, file);
  return FStore->AddHandle(std::move(file), -1);
}

int32_t ThvMemoryScratchFileSystem::CreateFile(const std::string& filePath) {
  return Create(filePath, FExclusiveCreates);
}

int32_t ThvMemoryScratchFileSystem::CreateNewFile(const std::string& filePath) {
  return Create(filePath, true);
}

int32_t ThvMemoryScratchFileSystem::CreateSpillFile(const std::string& nearFile) {
  // Such a file lives on the disk from the start. Its handle is entered in the table so that
  // callers use one kind of handle number for both sorts of file.
  const int32_t h = FDisk.CreateSpillFile(nearFile);
  if (!IsValidHandle(h)) return h;
  std::lock_guard guard(FStore->Lock);
  return FStore->AddHandle(nullptr, h);
}

int32_t ThvMemoryScratchFileSystem::OpenFile(const std::string& filePath, uint32_t mode) {
  const std::string name = FDisk.ExpandFileName(filePath);
  std::lock_guard guard(FStore->Lock);
  const auto it = FStore->Files.find(name);
  if (it == FStore->Files.end()) return FDisk.SetLastError(OS_ERROR_FILE_NOT_FOUND), -1;
  TScratchFile& file = *it->second;
  // All handles of a spilled file share one disk handle. It is opened here only when the last
  // close has shut it.
  if (file.Spilled && !IsValidHandle(file.DiskHandle)) {
    file.DiskHandle = FDisk.OpenFile(name, mode);
    if (!IsValidHandle(file.DiskHandle)) return -1;
  }
  return FStore->AddHandle(it->second, -1);
}

int32_t ThvMemoryScratchFileSystem::FileRead(int32_t handle, int64_t pos, void* data,
                                             int32_t count) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return -1;
  if (!h->File || h->File->Spilled)
    return FDisk.FileRead(FStore->DiskHandleOf(*h), pos, data, count);
  if (pos < 0) return FDisk.SetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
  const std::vector<uint8_t>& bytes = h->File->Bytes;
  if (pos >= int64_t(bytes.size()) || count <= 0) return 0;
  // A read across the end is cut short: 5 bytes asked at position 8 of a 10-byte file give 2.
  const size_t n = std::min<size_t>(size_t(count), bytes.size() - size_t(pos));
  std::memcpy(data, bytes.data() + pos, n);
  return int32_t(n);
}

int32_t ThvMemoryScratchFileSystem::FileWrite(int32_t handle, int64_t pos, const void* data,
                                              int32_t count) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return -1;
  if (h->File && !h->File->Spilled) {
    if (pos < 0) return FDisk.SetLastError(OS_ERROR_NEGATIVE_SEEK), 0;
    if (count <= 0) return 0;
    TScratchFile& file = *h->File;
    const int64_t end = pos + count;
    // Only growth counts against the budget. With 100 bytes present, writing 30 at position 90
    // ends at 120 and grows the file by 20.
    const int64_t grows = std::max<int64_t>(0, end - int64_t(file.Bytes.size()));
    if (FStore->Used + grows <= MemoryBudget) {
      std::vector<uint8_t>& bytes = file.Bytes;
      const auto* from = static_cast<const uint8_t*>(data);
      if (grows > 0 && pos <= int64_t(bytes.size())) {
        // An append (a kept temporary table fills again after it was emptied): the new
        // part is copied in, never cleared first.
        const size_t inside = bytes.size() - size_t(pos);
        if (inside > 0) std::memcpy(bytes.data() + pos, from, inside);
        bytes.insert(bytes.end(), from + inside, from + count);
      } else {
        // A write past the end leaves zeros in the gap, as a file does.
        if (grows > 0) bytes.resize(size_t(end));
        std::memcpy(bytes.data() + pos, from, size_t(count));
      }
      // Counted only after the vector has grown, so an allocation that throws leaves Used correct.
      FStore->Used += grows;
      return count;
    }
    // The file being written is the one that moves, whatever the sizes of the others. If it fails,
    // the file is still whole in memory and the write has not been done at all.
    if (!FStore->Spill(file)) return -1;
  }
  return FDisk.FileWrite(FStore->DiskHandleOf(*h), pos, data, count);
}

int64_t ThvMemoryScratchFileSystem::GetFileSize(int32_t handle) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return -1;
  if (h->File && !h->File->Spilled) return int64_t(h->File->Bytes.size());
  return FDisk.GetFileSize(FStore->DiskHandleOf(*h));
}

void ThvMemoryScratchFileSystem::SetFileSize(int32_t handle, int64_t size) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) throw EInOutError("Cannot set end of of file", OS_ERROR_INVALID_HANDLE);
  if (h->File && !h->File->Spilled) {
    // Only shrinks, as on the disk.
    std::vector<uint8_t>& bytes = h->File->Bytes;
    if (size < 0 || size >= int64_t(bytes.size())) return;
    // Must come before the resize, as it needs the old size. The vector keeps its buffer, so
    // refilling the file can reuse it.
    FStore->Used -= int64_t(bytes.size()) - size;
    bytes.resize(size_t(size));
    return;
  }
  FDisk.SetFileSize(FStore->DiskHandleOf(*h), size);
}

bool ThvMemoryScratchFileSystem::EndOfFile(int32_t handle, int64_t pos) {
  // GetFileSize takes the lock itself, so none is taken here. For an invalid handle it answers -1,
  // which makes any position from 0 up count as the end.
  return pos >= GetFileSize(handle);
}

void ThvMemoryScratchFileSystem::CloseFile(int32_t handle) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return;
  // The local pointer keeps the file alive to the end of the block, even when it was deleted and
  // this handle was its last owner.
  if (std::shared_ptr<TScratchFile> file = std::move(h->File)) {
    std::erase_if(file->Locks, [handle](const auto& l) { return l.Handle == handle; });
    // A spilled file that still has a name remains on the disk after this and can be opened again;
    // DeleteFile removes it.
    if (--file->Handles == 0 && IsValidHandle(file->DiskHandle)) {
      FDisk.CloseFile(file->DiskHandle);
      file->DiskHandle = -1;
    }
    FStore->Release(*file);
  } else {
    FDisk.CloseFile(h->DiskHandle);
  }
  *h = {};
  FStore->FreeHandles.push_back(handle);
}

int32_t ThvMemoryScratchFileSystem::LockFile(int32_t handle, int64_t startPos, int64_t endPos,
                                             bool writeLock) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return -1;
  if (!h->File) return FDisk.LockFile(h->DiskHandle, startPos, endPos, writeLock);
  const auto [start, end] = LockRange(startPos, endPos);
  // Ranges are half-open, so [0, 10) and [10, 20) do not conflict. Ranges of the same handle never
  // conflict, and writeLock makes no difference for scratch files.
  for (const auto& l : h->File->Locks)
    if (l.Handle != handle && l.Start < end && start < l.End) {
      FDisk.SetLastError(OS_ERROR_LOCK_VIOLATION);
      return 0;
    }
  h->File->Locks.push_back({handle, start, end});
  return 1;
}

int32_t ThvMemoryScratchFileSystem::UnlockFile(int32_t handle, int64_t startPos, int64_t endPos,
                                               bool writeLock) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return 0;
  if (!h->File) return FDisk.UnlockFile(h->DiskHandle, startPos, endPos, writeLock);
  const auto [start, end] = LockRange(startPos, endPos);
  // The handle's ranges lose what lies in [start, end): a range across it is cut in two.
  std::vector<TScratchFile::TRange> kept;
  for (const auto& l : h->File->Locks) {
    if (l.Handle != handle || l.End <= start || end <= l.Start) {
      kept.push_back(l);
      continue;
    }
    // Example: unlocking [40, 60) of a held [0, 100) keeps [0, 40) from this line and [60, 100)
    // from the next.
    if (l.Start < start) kept.push_back({handle, l.Start, start});
    if (end < l.End) kept.push_back({handle, end, l.End});
  }
  h->File->Locks = std::move(kept);
  return 1;
}

// Answers 1 when another handle holds part of the range, 0 when none does and -1 for an invalid
// handle; nothing is locked.
int32_t ThvMemoryScratchFileSystem::TestLock(int32_t handle, int64_t startPos, int64_t endPos) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return -1;
  if (!h->File) return FDisk.TestLock(h->DiskHandle, startPos, endPos);
  const auto [start, end] = LockRange(startPos, endPos);
  for (const auto& l : h->File->Locks)
    if (l.Handle != handle && l.Start < end && start < l.End) return 1;
  return 0;
}

bool ThvMemoryScratchFileSystem::IsFileNamed(int32_t handle, const std::string& fileName) {
  const std::string name = FDisk.ExpandFileName(fileName);
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return false;
  if (!h->File) return FDisk.IsFileNamed(h->DiskHandle, fileName);
  // Follows renames, since RenameFile changes the name in the shared file object.
  return h->File->Name == name;
}

bool ThvMemoryScratchFileSystem::FileFlush(int32_t handle) {
  std::lock_guard guard(FStore->Lock);
  THandle* h = FStore->Find(handle);
  if (!h) return false;
  // Bytes in memory have nothing to flush.
  if (h->File && !h->File->Spilled) return true;
  return FDisk.FileFlush(FStore->DiskHandleOf(*h));
}

bool ThvMemoryScratchFileSystem::DeleteFile(const std::string& fileName) {
  const std::string name = FDisk.ExpandFileName(fileName);
  std::lock_guard guard(FStore->Lock);
  const auto it = FStore->Files.find(name);
  // Only files of this store can be deleted here; a file that merely exists on the disk is
  // reported as not found.
  if (it == FStore->Files.end()) return FDisk.SetLastError(OS_ERROR_FILE_NOT_FOUND), false;
  TScratchFile& file = *it->second;
  if ((file.Spilled && !FDisk.DeleteFile(name)) || !FStore->RemoveLeftover(file)) return false;
  file.Name.clear();
  FStore->Release(file);
  FStore->Files.erase(it);
  return true;
}

void ThvMemoryScratchFileSystem::DeleteOwnFiles(const std::string& stem) {
  const std::string prefix = FDisk.ExpandFileName(stem);
  std::vector<std::string> names;
  {
    std::lock_guard guard(FStore->Lock);
    // Names are collected first because DeleteFile takes the same lock and erases from the map
    // being walked.
    for (const auto& [name, file] : FStore->Files)
      if (name.starts_with(prefix)) names.push_back(name);
  }
  for (const std::string& name : names)
    DeleteFile(name);
}

bool ThvMemoryScratchFileSystem::RenameFile(const std::string& oldName,
                                            const std::string& newName) {
  const std::string from = FDisk.ExpandFileName(oldName);
  const std::string to = FDisk.ExpandFileName(newName);
  std::lock_guard guard(FStore->Lock);
  const auto it = FStore->Files.find(from);
  if (it == FStore->Files.end()) return FDisk.SetLastError(OS_ERROR_FILE_NOT_FOUND), false;
  // Renaming a file to its own name also ends here, as that name is in Files.
  if (FStore->Files.count(to) || FDisk.FileExists(to)) {
    FDisk.SetLastError(OS_ERROR_ALREADY_EXISTS);
    return false;
  }
  std::shared_ptr<TScratchFile> file = it->second;
  // The leftover has to go while the file still has its old name, because RemoveLeftover deletes
  // by that name.
  if (!FStore->RemoveLeftover(*file) || (file->Spilled && !FDisk.RenameFile(from, to)))
    return false;
  FStore->Files.erase(it);
  file->Name = to;
  FStore->Files.emplace(to, std::move(file));
  return true;
}

bool ThvMemoryScratchFileSystem::FileExists(const std::string& fileName) {
  const std::string name = FDisk.ExpandFileName(fileName);
  std::lock_guard guard(FStore->Lock);
  return FStore->Files.count(name) > 0;
}
