// The process-wide page manager: registries of file systems and open storages, and one
// cache of file tiles shared by every storage and session. Table files read and write
// pages through client storages and the page sites that pin cached tiles.
#pragma once

#include "QvlTileMemory.h"
#include "SysExceptions.h"
#include "hvBytes.h"
#include "hvUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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
// Refused because another handle holds the file alone (or this one would and another has
// it open): in use, not forbidden.
class EQvlPMStorageInUse : public EQvlPMStorageAccessDenied {
public:
  using EQvlPMStorageAccessDenied::EQvlPMStorageAccessDenied;
};

// Where the page manager writes its log lines: severity (1 information, 2 warning,
// 3 error), the subsystem name and the formatted text.
using TQvlPageManagerLog =
    std::function<void(int32_t severity, const std::string& subsystem, const std::string& text)>;

// One cached buffer: a tile, or the group of tiles of one page larger than a tile. What a
// page visit touches (the memory, state, pin count and marks) shares the first cache line,
// and the object starts on one: a visit to a tile that is not in the processor's cache
// then waits for one memory access instead of two.
class alignas(64) TQvlStoragePage {
public:
  // The buffer comes from the page manager's tile memory and goes back there.
  explicit TQvlStoragePage(TQvlPageManager* pageManager, int32_t size);
  ~TQvlStoragePage();
  TQvlStoragePage(const TQvlStoragePage&) = delete;
  TQvlStoragePage& operator=(const TQvlStoragePage&) = delete;
  uint8_t* Memory() const { return FMemory; }

  uint8_t* FMemory;
  // 0 clean; > 0 modified, the client that first modified it; -1 invalid. Written under
  // the page manager's lock, read without it by the sites that pin the tile.
  std::atomic<int32_t> FClientHdl{0};
  int32_t FTileNo = 0;
  int32_t FMemorySize;
  int32_t FLocks = 0;
  TQvlStorageHdl FStorageHdl = 0;
  // One of the page manager's lists of cached tiles (TQvlTileList) by state, least
  // recently used first; FList says which (0: none, the tile is pooled). A tile used
  // again is marked FReferenced instead of moved: it goes to the back when it reaches the
  // front (second chance), so that pinning costs no list work.
  int8_t FList = 0;
  bool FReferenced = false;
  // Modified, and these very bytes were written early (to its storage's spill file or
  // journal): the tile may leave the cache and be read back from there. Cleared by the
  // next write through a site.
  std::atomic<bool> FWrittenEarly{false};
  // Two bits per page of the buffer: set by a reader that checked the page's structure,
  // cleared whenever the bytes are read from the file again (TQvlStoragePageSite::Verified).
  std::atomic<uint64_t> FVerified{0};
  TQvlStoragePage* FLruPrev = nullptr;
  TQvlStoragePage* FLruNext = nullptr;
  TQvlPageManager* FPageManager;
  // The storage's list of modified tiles (newest first).
  TQvlStoragePage* FNextModified = nullptr;
  TQvlStoragePage* FPrevModified = nullptr;
};

// Owns a tile: destroys it and gives its memory back to its page manager's tile memory,
// which also holds the tiles themselves (TQvlPageManager::AllocateTile).
struct TQvlTileDeleter {
  void operator()(TQvlStoragePage* tile) const;
};
using TQvlTileOwner = std::unique_ptr<TQvlStoragePage, TQvlTileDeleter>;

// One entry of a storage's table of cached tiles. The tile number and whether the tile is
// still valid sit beside the pointer, so that a look-up compares in the table's own memory
// and touches only the tile it finds. Tile is nullptr in an empty entry.
struct TQvlCachedTileEntry {
  TQvlStoragePage* Tile = nullptr;
  int32_t TileNo = 0;
  bool Valid = false;
};

// An intrusive doubly linked list of tiles through FLruPrev/FLruNext.
struct TQvlTileList {
  TQvlStoragePage* First = nullptr;
  TQvlStoragePage* Last = nullptr;
  int64_t Count = 0;
  void PushBack(TQvlStoragePage* tile);
  void Remove(TQvlStoragePage* tile);
};

// A modified buffer written early and dropped from the cache.
struct TQvlSpilledTile {
  int32_t ClientHdl; // the client that modified it
  int32_t TileCount; // tiles of the buffer
};

// Where a storage's modified tiles go when written early: a nameless spill file of the
// process takes them tile by tile at their own positions, aligned as in the storage's file,
// and only the flush puts them into the journal; without one (a file system that cannot
// make it), the journal takes them at once.
enum class TQvlEarlyStore : int8_t { esNone, esSpillFile, esJournal };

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
  // A file of a file system without crash safety (NeedsCrashSafety): flushes and early
  // writes go in place, never through a journal.
  bool FScratch;
  int32_t FFileHdl;
  std::unique_ptr<TQvlEncryption> FEncryption;
  int32_t FTileSize;
  int32_t FTileCount = 0;
  // Bytes the last tile lacks in the file: a file cut short inside a tile (files are
  // written in whole tiles, so a sound one never is). The tile reads with zeros there, but
  // the storage's size ends where the file does, so that owners who check their counts
  // against it see the cut. Gone once the storage grows or is cut to whole tiles.
  int32_t FShortBy = 0;
  int32_t FPageSize = 0;
  int32_t FRefCounter = 0;
  // Cached tiles by tile number: open addressing with linear probing, at most half full.
  // A tile made invalid while pinned stays (not Valid) until its site lets it go, so one
  // tile number may have two entries; only a valid one is ever found.
  std::vector<TQvlCachedTileEntry> FCachedPages;
  int32_t FCachedCount = 0;
  TQvlStoragePage* FFirstModifiedPage = nullptr;
  // This process's journal of the flush under way: started by a flush and removed when
  // the flush has finished; a flush whose in-place writes failed leaves it committed, to
  // be finished first by the next flush (or replayed after a reopen).
  std::unique_ptr<TQvlJournal> FJournal;
  // Modified buffers that left the cache (by their first tile), whose bytes only the
  // spill file or journal holds; read back from there.
  std::unordered_map<int32_t, TQvlSpilledTile> FSpilled;
  // Where modified tiles below the journal's base size are written early until the next
  // flush: chosen by the first such write (a spill file when the file system makes one).
  TQvlEarlyStore FEarlyStore = TQvlEarlyStore::esNone;
  // The nameless spill file (esSpillFile): tile n at n * tile size, enciphered as in the
  // storage's file. The flush copies its tiles into the journal and closes it.
  int32_t FSpillHdl = -1;
  // Writing modified tiles early failed: none are tried again until the next flush.
  bool FNoSpill = false;
  // Flushes of this storage stop before their commit record (a commit over several
  // tables decides elsewhere, see QvlCommitJournal.h); FPrepared: a flush stopped so, its
  // journal holding every modified tile, waiting for CommitPrepared or an undo.
  bool FHoldCommit = false;
  bool FPrepared = false;
  // Made fresh (TQvlClientStorage::NewStorage) and not yet flushed whole: its file holds
  // no state anybody could want back, so that flush writes in place with no journal.
  bool FFresh = false;
  // Counts the changes that can move items between pages or make cached pages stale: a
  // tree's insert or delete, a new page count, an undo, cached tiles discarded. A reader
  // that remembers a page position trusts it only while the count stays the same.
  std::atomic<uint64_t> FChangeCount{0};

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
  void RemoveModifiedTile(TQvlStoragePage* tile);
  void UpdateTileCount();
  // Calls callback on every cached tile; a tile for which it answers true leaves its
  // chain. Afterwards tiles that are no longer modified leave the modified list.
  void ForEachCachedTile(const std::function<bool(TQvlStoragePage*)>& callback);

private:
  size_t HomeOf(int32_t tileNo) const;
  // The entry of this very tile (numbered tileNo), or -1.
  ptrdiff_t EntryOf(int32_t tileNo, const TQvlStoragePage* tile) const;
  void RemoveEntry(int32_t tileNo, const TQvlStoragePage* tile);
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
  // Drops the cached tiles from tileCount on (pinned ones become invalid), their entries
  // in an unfinished journal and their early-written bytes.
  void CutTiles(TQvlStorage* storage, int32_t tileCount);
  // Puts a cached tile into the list of its state (under the lock).
  void Place(TQvlStoragePage* tile);
  // The tile is written: clean, and in the list of clean tiles.
  void SetClean(TQvlStoragePage* tile);
  // Drops every cached tile of the storage; pinned ones become invalid.
  void DiscardTiles(TQvlStorage* storage);
  // Writes every modified tile of the storage, all or nothing through the storage's
  // journal. On failure the tiles stay modified and the file is as the journal can
  // restore it.
  void FlushStorage(TQvlStorage* storage, bool durable = false);
  // Writes the commit record of a flush prepared under FHoldCommit and finishes it.
  void CommitPreparedStorage(TQvlStorage* storage, bool durable);
  // After a flush reached the file: its modified tiles are clean, early writes forgotten.
  void MarkFlushed(TQvlStorage* storage);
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
  // Forgets what was written early for the storage's next flush (written or dropped): the
  // spill file goes, and the next early write chooses where it goes anew.
  void ForgetEarlyWrites(TQvlStorage* storage);
  [[noreturn]] void RaiseError(const std::string& context, const std::string& message);
  void Log(int32_t severity, const std::string& text);

  ThvCriticalSection& CriticalSection() { return FCriticalSection; }
  // The tile buffers' memory (under the lock).
  TQvlTileMemory& TileMemory() { return FTileMemory; }
  int64_t CacheLimit() const { return FCacheLimit; }
  int64_t CacheSize() const { return FCacheSize; }
  // Pooled (free) buffers of all size classes.
  int32_t PooledTileCount() const;
  // Tiles written early (to a spill file or journal, or in place beyond a journal's base
  // size) so far.
  int64_t SpilledTileCount() const { return FSpillCount; }

private:
  TQvlStorageHdl AddStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                            const std::string& path, int32_t fileHdl, bool readOnly, bool exclusive,
                            ThvCryptor* cryptor);
  TQvlStorageHdl RegisterStorage(std::unique_ptr<TQvlStorage> storage);
  // A buffer of size bytes for a tile about to be cached: a pooled one, a new one while the
  // cache is below its limit, else the least recently used clean tile's, else one freed by
  // writing modified tiles early (to their spill files or journals) and dropping them. Constant time per
  // tile on average; beyond the limit only when every tile is pinned.
  TQvlStoragePage* AllocateTile(int32_t size);
  bool EvictOne();
  TQvlStoragePage* TakeUnused(TQvlTileList& list, int8_t id, int64_t& looks);
  bool FreePooled(int32_t keepSize);
  // Writes a batch of the least recently used modified tiles that are not pinned early: to
  // their storages' spill files or journals (in place beyond a journal's base size); false
  // when none could be.
  bool SpillSome();
  void SpillStorage(TQvlStorage* storage, std::vector<TQvlStoragePage*>& tiles);
  // Writes modified tiles of one storage (in tile order) where its flush journal wants
  // them: wholly beyond the journal's base size in place, the others into the journal
  // (but for those whose bytes it holds already), or, written early to a spill file,
  // there. Starts the journal when there is none. Raises.
  void WriteTilesForFlush(TQvlStorage* storage, const std::vector<TQvlStoragePage*>& tiles,
                          bool durable, bool early);
  // Whether a flush (not an early write) of the storage writes every tile in place, with
  // no journal: a scratch file, or a fresh one that nothing was written early from.
  static bool FlushesInPlace(const TQvlStorage* storage);
  // Puts the tiles that only the storage's spill file holds into the journal. Raises.
  void CopySpilledToJournal(TQvlStorage* storage);
  void Unlist(TQvlStoragePage* tile);
  // Drops pooled buffers and clean tiles until the cache is within its limit.
  void Shrink();
  TQvlStoragePage* LoadTile(TQvlStorage* storage, TQvlStorageHdl storageHdl, int32_t tileCount,
                            int32_t tileNo);
  void ReadTiles(TQvlStorage* storage, TQvlStoragePage* tile, int32_t firstTile, int32_t byteOffset,
                 int32_t size);
  void DestroyStorage(TQvlStorageHdl storageHdl);
  void FinishJournal(TQvlStorage* storage, bool durable);
  void DiscardJournal(TQvlStorage* storage);

  std::vector<std::unique_ptr<TQvlFileSystemEntry>> FFileSystems;
  std::vector<std::unique_ptr<TQvlStorage>> FStorages;
  // Before the tiles: their buffers go back to it as they are destroyed.
  TQvlTileMemory FTileMemory;
  std::map<int32_t, std::vector<TQvlTileOwner>> FTileCaches; // pooled, by size
  TQvlTileList FEvictable; // clean, or written early
  TQvlTileList FSpillable; // modified
  TQvlTileList FStuck;     // modified, of storages that cannot write early
  bool FOverLimitLogged = false;
  int64_t FSpillCount = 0;
  mutable ThvCriticalSection FCriticalSection;
  TQvlPageManagerLog FLog;
  int64_t FCacheLimit = 0;
  int64_t FCacheSize = 0;
  std::vector<int32_t> FDurableClients;
  std::vector<uint8_t> FWriteBuffer; // staging for WriteTilesForFlush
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
  // The storage's change count (TQvlStorage::FChangeCount); NoteChange raises it.
  uint64_t ChangeCount() const {
    return FStorage ? FStorage->FChangeCount.load(std::memory_order_relaxed) : 0;
  }
  void NoteChange() {
    if (FStorage) FStorage->FChangeCount.fetch_add(1, std::memory_order_relaxed);
  }

  // Makes the file anew. Fresh: until its first flush is whole nothing that outlives a
  // kill names the file, or what names it deletes or makes anew a file cut short; that
  // flush then needs no journal (TQvlStorage::FFresh).
  void NewStorage(bool fresh = false);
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
  // While held, a flush prepares its journal without the commit record and leaves the
  // tiles modified (PreparedTileCount then answers the tile count its commit needs, else
  // -1); CommitPrepared writes the commit record, applies the journal and ends the hold.
  // Undo drops a prepared flush (the file as it was). Raise EQvlPageManager.
  void SetHoldCommit(bool hold);
  int32_t PreparedTileCount() const;
  std::string JournalName() const;
  void CommitPrepared();
  void Undo();
  // Gives up a storage whose making or opening failed: when open, drops what was written
  // (Undo) and closes it. Raises nothing: the caller reports the failure that made it give
  // up, and a journal that could not be dropped stays for the recovery of the next open.
  void Abandon() noexcept;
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
  // Inline: a tree reads its header fields at every step.
  uint32_t ReadInt16(int32_t offset) {
    CheckRange(offset, 2);
    return LoadLE<uint16_t>(GetAddress(offset));
  }
  int32_t ReadInt32(int32_t offset) {
    CheckRange(offset, 4);
    return LoadLE<int32_t>(GetAddress(offset));
  }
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

  // Whether a reader checked the structure of this page (kind 0 or 1, the reader's
  // choice) since its bytes were last read from the file; SetVerified records such a
  // check. A tree checks what it reads from a file once instead of at every visit.
  bool Verified(int32_t kind);
  void SetVerified(int32_t kind);

  // Raises unless count bytes from offset lie inside the page.
  void CheckRange(int32_t offset, int32_t count) {
    if (offset < 0 || count < 0 || int64_t(offset) + count > PageSize())
      RaiseOutsidePage(offset);
  }
  // The page inside the pinned buffer; callers writing through it call Modify.
  uint8_t* Memory() { return GetAddress(0); }
  uint8_t* GetAddress(int32_t offset) {
    EnsureValid();
    return FStorageTile->Memory() + FTileOffset + offset;
  }
  void Modify() {
    // A tile already modified keeps its first client: no lock on the per-write path.
    if (FStorageTile->FClientHdl.load(std::memory_order_relaxed) == 0 ||
        FStorageTile->FWrittenEarly.load(std::memory_order_relaxed))
      ModifySlow();
  }

private:
  void AttachTile(bool create);
  void ReleaseTile();
  uint64_t VerifiedBit(int32_t kind) const;
  void EnsureValid() {
    if (FStorageTile == nullptr || FStorageTile->FClientHdl.load(std::memory_order_relaxed) < 0)
      Reattach();
  }
  void Reattach();
  void ModifySlow();
  [[noreturn]] void RaiseInvalidPage(int32_t pageNo);
  [[noreturn]] void RaiseOutsidePage(int32_t offset);

  TQvlClientStorage* FClientStorage;
  int32_t FPageNo = -1;
  int32_t FTileOffset = 0;
  TQvlStoragePage* FStorageTile = nullptr;
};
