// The process-wide page manager: registries of file systems and open storages, and one
// cache of file tiles shared by every storage and session. Table files read and write
// pages through client storages and the page sites that pin cached tiles.
#pragma once

#include "SysExceptions.h"
#include "hvUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ThvFileSystem;
class ThvCryptor;
class ThvLog;
class TQvlEncryption;
class TQvlPageManager;
class TQvlStorage;
class TQvlClientStorage;
class TQvlStoragePageSite;
class TQvlJournal;

using TQvlStorageHdl = uint32_t;

// What a look for a storage's flush journal found and did.
enum class TQvlJournalRecovery {
  jrNone,      // no journal
  jrDiscarded, // an unfinished journal: the file is back at its state before that flush
  jrReplayed,  // a complete journal: its flush was finished in the file
  jrDamaged    // a damaged journal: not applied, reported in the log and removed
};

// Failures of the page manager: plain messages, mapped to engine errors by the tables.
class EQvlPageManager : public Exception {
public:
  using Exception::Exception;
};
class EQvlPMStorageNotFound : public EQvlPageManager {
public:
  using EQvlPageManager::EQvlPageManager;
};
class EQvlPMStorageAccessDenied : public EQvlPageManager {
public:
  using EQvlPageManager::EQvlPageManager;
};

// Where the page manager writes its log lines: severity (1 information, 2 warning,
// 3 error), the subsystem name and the formatted text.
using TQvlPageManagerLog =
    std::function<void(int32_t severity, const std::string& subsystem, const std::string& text)>;

// One cached buffer: a tile, or the group of tiles of one page larger than a tile.
class TQvlStoragePage {
public:
  explicit TQvlStoragePage(TQvlPageManager* pageManager, int32_t size);
  uint8_t* Memory() const { return FMemory.get(); }

  TQvlPageManager* FPageManager;
  std::unique_ptr<uint8_t[]> FMemory;
  // 0 clean; > 0 modified, the client that first modified it; -1 invalid. Written under
  // the page manager's lock, read without it by the sites that pin the tile.
  std::atomic<int32_t> FClientHdl{0};
  TQvlStorageHdl FStorageHdl = 0;
  int32_t FTileNo = 0;
  int32_t FMemorySize;
  TQvlStoragePage* FNextInHash = nullptr;
  int32_t FLocks = 0;
  TQvlStoragePage* FNextModified = nullptr;
};

// One open physical file with its cached tiles.
class TQvlStorage {
public:
  TQvlStorage(ThvFileSystem* fileSystem, std::string name, std::string path, int32_t fileHdl,
              bool readOnly, bool exclusive, std::unique_ptr<TQvlEncryption> encryption);
  ~TQvlStorage();

  std::string FName;
  std::string FPath; // the resolved path: storages of one file system are matched by it
  ThvFileSystem* FFileSystem;
  bool FReadOnly;
  bool FExclusive;
  int32_t FFileHdl;
  std::unique_ptr<TQvlEncryption> FEncryption;
  int32_t FTileSize;
  int32_t FTileCount = 0;
  int32_t FPageSize = 0;
  int32_t FRefCounter = 0;
  std::vector<TQvlStoragePage*> FCachedPages; // hash chains
  int32_t FCachedCount = 0;
  TQvlStoragePage* FFirstModifiedPage = nullptr;
  // This process's journal of the flush under way: started by a flush and removed when
  // the flush has finished; a flush whose in-place writes failed leaves it committed, to
  // be finished first by the next flush (or replayed after a reopen).
  std::unique_ptr<TQvlJournal> FJournal;

  std::string JournalName() const;

  int32_t TileSize() const { return FTileSize; }
  int32_t TilesPerPage() const { return TilesPerPageFor(FPageSize); }
  int32_t TilesPerPageFor(int32_t pageSize) const {
    return FTileSize >= pageSize ? 1 : pageSize / FTileSize;
  }
  TQvlStoragePage* FindCachedTile(int32_t tileNo) const;
  void AddCachedTile(TQvlStoragePage* tile);
  void RemoveCachedTile(TQvlStoragePage* tile);
  void AddModifiedTile(TQvlStoragePage* tile);
  void UpdateTileCount();
  // Calls callback on every cached tile; a tile for which it answers true leaves its
  // chain. Afterwards tiles that are no longer modified leave the modified list.
  void ForEachCachedTile(const std::function<bool(TQvlStoragePage*)>& callback);

private:
  void Rehash(size_t length);
};

struct TQvlFileSystemEntry {
  std::string FName;
  std::unique_ptr<ThvFileSystem> FFileSystem;
  int32_t FReferenceCounter = 0;
  void AddReference() { ++FReferenceCounter; }
  bool ReleaseReference() { return --FReferenceCounter < 1; }
};

class TQvlPageManager {
public:
  TQvlPageManager();
  ~TQvlPageManager();
  TQvlPageManager(const TQvlPageManager&) = delete;
  TQvlPageManager& operator=(const TQvlPageManager&) = delete;

  // File-system registry. Names are matched exactly.
  bool AddFileSystem(const std::string& name, std::unique_ptr<ThvFileSystem> fileSystem);
  ThvFileSystem* GetFileSystem(const std::string& name);
  void ReleaseFileSystem(ThvFileSystem* fileSystem);

  void RegisterClient(int32_t clientHdl, int32_t cacheSizeKB);
  void UnregisterClient(int32_t clientHdl, int32_t cacheSizeKB);
  // The session's durability setting (off unless set): when on, a flush asked for by this
  // client forces its journal to the device before the in-place writes, and the file
  // before the journal is removed, so that the flush also survives a power cut. Off, a
  // flush survives a killed process but not a power cut.
  void SetDurableFlush(int32_t clientHdl, bool durable);
  bool DurableFlush(int32_t clientHdl) const;

  // Called with the lock held (page sites).
  TQvlStoragePage* ReadStorageTile(int32_t clientHdl, TQvlStorageHdl storageHdl, int32_t tileNo,
                                   int32_t tileCount);
  TQvlStoragePage* NewStorageTile(int32_t clientHdl, TQvlStorageHdl storageHdl, int32_t tileNo,
                                  int32_t tileCount);
  void UpdateStorageDir(TQvlStorageHdl storageHdl);
  void SetLog(TQvlPageManagerLog log);
  // Writes the page manager's lines into an engine log (not owned; nullptr detaches).
  void SetLog(ThvLog* log);

  // Internal operations, public for the client storages and page sites.
  TQvlStorageHdl CreateStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                               ThvCryptor* cryptor);
  TQvlStorageHdl OpenStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                             ThvCryptor* cryptor, bool exclusive, bool readOnly);
  void CloseStorage(int32_t clientHdl, TQvlStorageHdl storageHdl);
  TQvlStorage* GetStorage(TQvlStorageHdl storageHdl) const;
  void MarkModified(TQvlStoragePage* tile);
  void RecycleTile(TQvlStoragePage* tile);
  // Drops every cached tile of the storage; pinned ones become invalid.
  void DiscardTiles(TQvlStorage* storage);
  // Writes every modified tile of the storage, all or nothing through the storage's
  // journal. On failure the tiles stay modified and the file is as the journal can
  // restore it.
  void FlushStorage(TQvlStorage* storage, bool durable = false);
  // Replays or discards the journal of the storage file name that a session which is no
  // longer alive left beside it, using fileHdl (open for writing) on the file. Raises
  // EQvlPageManager when the journal cannot be read or applied (it then stays).
  TQvlJournalRecovery RecoverFile(ThvFileSystem* fileSystem, const std::string& fileName,
                                  int32_t fileHdl);
  // The journal's part of dropping this process's unflushed changes (Undo, Invalidate): a
  // committed journal is finished, an uncommitted one discarded.
  void DropJournal(TQvlStorage* storage, bool durable);
  // As the storage closes with changes it could not write: a committed journal stays for
  // recovery, an uncommitted one is discarded as far as the file system lets it.
  void LeaveJournal(TQvlStorage* storage);
  [[noreturn]] void RaiseError(const std::string& context, const std::string& message);
  void Log(int32_t severity, const std::string& text);

  ThvCriticalSection& CriticalSection() { return FCriticalSection; }
  int64_t CacheLimit() const { return FCacheLimit; }
  int64_t CacheSize() const { return FCacheSize; }
  // Pooled (free) buffers of all size classes.
  int32_t PooledTileCount() const;

private:
  TQvlStorageHdl AddStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                            const std::string& path, int32_t fileHdl, bool readOnly, bool exclusive,
                            ThvCryptor* cryptor);
  TQvlStorageHdl RegisterStorage(std::unique_ptr<TQvlStorage> storage);
  void CheckCacheLimit();
  void TrimTilePools();
  void ReleaseCleanTiles();
  TQvlStoragePage* AllocateTile(int32_t size);
  TQvlStoragePage* LoadTile(TQvlStorage* storage, TQvlStorageHdl storageHdl, int32_t tileCount,
                            int32_t tileNo);
  void ReadTiles(TQvlStorage* storage, TQvlStoragePage* tile, int32_t firstTile, int32_t byteOffset,
                 int32_t size);
  void DestroyStorage(TQvlStorageHdl storageHdl);
  void FinishJournal(TQvlStorage* storage, bool durable);
  void DiscardJournal(TQvlStorage* storage);

  std::vector<std::unique_ptr<TQvlFileSystemEntry>> FFileSystems;
  std::vector<std::unique_ptr<TQvlStorage>> FStorages;
  std::vector<std::vector<std::unique_ptr<TQvlStoragePage>>> FTileCaches;
  mutable ThvCriticalSection FCriticalSection;
  TQvlPageManagerLog FLog;
  int64_t FCacheLimit = 0;
  int64_t FCacheSize = 0;
  std::vector<int32_t> FDurableClients;
};

// The process-wide page manager, created on first use.
TQvlPageManager* PageManager();

// A table file's view of one storage with its own page size.
class TQvlClientStorage {
public:
  TQvlClientStorage(TQvlPageManager* pageManager, ThvCryptor* cryptor, int32_t clientHdl,
                    ThvFileSystem* fileSystem);
  // Same page manager, file system and client handle as storage.
  static std::unique_ptr<TQvlClientStorage> CreateSibling(const TQvlClientStorage& storage);
  ~TQvlClientStorage();
  TQvlClientStorage(const TQvlClientStorage&) = delete;
  TQvlClientStorage& operator=(const TQvlClientStorage&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  bool ReadOnly() const;
  bool Exclusive() const;
  int32_t ClientHdl() const { return FPageManClientHdl; }
  TQvlPageManager* PageManager() const { return FPageManager; }
  ThvFileSystem* FileSystem() const { return FFileSystem; }
  TQvlStorageHdl StorageHdl() const { return FStorageHdl; }
  TQvlStorage* Storage() const { return FStorage; }

  void NewStorage();
  void Open(bool readOnly, bool exclusive);
  // Closes the storage; the last close of a storage writes its modified tiles and raises
  // (leaving this client open) when that fails.
  void Close();
  bool IsOpen() const { return FStorageHdl != 0; }

  int64_t Size() const;
  int32_t PageCount() const;
  int32_t PageSize() const { return FPageSize; }
  int32_t TileSize() const;
  void SetPageCount(int32_t pageCount);
  void SetPageSize(int32_t pageSize);
  void Flush();
  void Undo();
  void Invalidate();
  void UpdateDir();
  // The recovery hook for a file whose writer died: replays the journal of an unfinished
  // flush (or discards one that never committed) and drops the cached tiles, so that the
  // file and this process's view of it are the last flushed state. Call it only when no
  // live session can be writing the file: the caller holds the file's write lock, taken
  // over from a holder that died, and does so before it rolls back the dead session's
  // transaction. An exclusive open does the same by itself. A journal of this process's
  // own flush is never touched (jrNone). Raises EQvlPageManager when the journal cannot be
  // read or applied.
  TQvlJournalRecovery RecoverJournal();
  bool DurableFlush() const { return FPageManager->DurableFlush(FPageManClientHdl); }

  std::unique_ptr<TQvlStoragePageSite> CreatePageSite();
  std::unique_ptr<TQvlStoragePageSite> ReadPage(int32_t pageNo);
  std::unique_ptr<TQvlStoragePageSite> NewPage(int32_t pageNo);
  TQvlStoragePageSite* WorkPage() const { return FWorkPage.get(); }

  // Raw file access bypassing the cache and encryption.
  int32_t ReadDirect(int64_t pos, void* buffer, int32_t size);
  int32_t WriteDirect(int64_t pos, const void* buffer, int32_t size);

private:
  void CheckPageSize(int32_t pageSize) const;
  void Attached(TQvlStorageHdl hdl);

  TQvlPageManager* FPageManager;
  ThvFileSystem* FFileSystem;
  ThvCryptor* FCryptor;
  int32_t FPageSize = 0;
  int32_t FPageManClientHdl;
  TQvlStorageHdl FStorageHdl = 0;
  TQvlStorage* FStorage = nullptr;
  std::string FName;
  std::unique_ptr<TQvlStoragePageSite> FWorkPage;
};

// A cursor on one page of a client storage: pins the cached tile that holds the page.
// Integers are little-endian. Offsets are checked against the page size.
class TQvlStoragePageSite {
public:
  explicit TQvlStoragePageSite(TQvlClientStorage* clientStorage);
  ~TQvlStoragePageSite();
  TQvlStoragePageSite(const TQvlStoragePageSite&) = delete;
  TQvlStoragePageSite& operator=(const TQvlStoragePageSite&) = delete;
  std::unique_ptr<TQvlStoragePageSite> CreateSibling() const;

  int32_t PageSize() const { return FClientStorage->PageSize(); }
  int32_t PageNo() const { return FPageNo; }
  TQvlClientStorage* ClientStorage() const { return FClientStorage; }

  void LoadPage(int32_t pageNo);
  void InitPage(int32_t pageNo);
  void UnloadPage();
  void MovePage(int32_t pageNo);

  uint32_t ReadInt8(int32_t offset);
  uint32_t ReadInt16(int32_t offset);
  int32_t ReadInt32(int32_t offset);
  std::string ReadWPAnsiString(int32_t offset);
  std::u16string ReadWPWideString(int32_t offset);
  void WriteInt8(int32_t offset, uint8_t value);
  void WriteInt16(int32_t offset, uint16_t value);
  void WriteInt32(int32_t offset, int32_t value);
  void WriteWPAnsiString(int32_t offset, const std::string& value);
  void WriteWPAnsiString(const std::string& value, int32_t& offset);
  void WriteWPWideString(int32_t offset, const std::u16string& value);
  void WriteWPWideString(const std::u16string& value, int32_t& offset);
  void Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(const void* source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(TQvlStoragePageSite& source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyTo(int32_t offsetFrom, void* dest, int32_t offsetTo, int32_t count);

  // Raises unless count bytes from offset lie inside the page.
  void CheckRange(int32_t offset, int32_t count);
  // The page inside the pinned buffer; callers writing through it call Modify.
  uint8_t* Memory() { return GetAddress(0); }
  uint8_t* GetAddress(int32_t offset) {
    EnsureValid();
    return FStorageTile->Memory() + FTileOffset + offset;
  }
  void Modify() {
    // A tile already modified keeps its first client: no lock on the per-write path.
    if (FStorageTile->FClientHdl.load(std::memory_order_relaxed) == 0) ModifySlow();
  }

private:
  void AttachTile(bool create);
  void ReleaseTile();
  void EnsureValid() {
    if (FStorageTile == nullptr || FStorageTile->FClientHdl.load(std::memory_order_relaxed) < 0)
      Reattach();
  }
  void Reattach();
  void ModifySlow();
  [[noreturn]] void RaiseInvalidPage(int32_t pageNo);

  TQvlClientStorage* FClientStorage;
  int32_t FPageNo = -1;
  int32_t FTileOffset = 0;
  TQvlStoragePage* FStorageTile = nullptr;
};
