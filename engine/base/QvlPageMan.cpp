#include "QvlPageMan.h"

#include "OsFile.h"
#include "QvlPageManJournal.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"
#include "hvLog.h"
#include "hvMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>
#include <mutex>
#include <pthread.h>

namespace {

constexpr size_t MinHashLength = 64;
// A batch of tiles written early moves about this many bytes.
constexpr int64_t SpillBatchBytes = 1 << 20;

// Tables of cached tiles have a power-of-two length; a tile number's home entry is taken
// from the high bits of its product with 2^64 / golden ratio, which spreads the runs of
// neighbouring numbers that files are made of.
size_t HashLength(size_t wanted) {
  size_t n = MinHashLength;
  while (n < wanted)
    n *= 2;
  return n;
}

// The lists of unpinned tiles.
enum : int8_t { NoList = 0, EvictableList = 1, SpillableList = 2, StuckList = 3 };

using TLock = std::lock_guard<ThvCriticalSection>;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

const char* const CannotWriteTile = "Saving tile: Cannot write tile to storage";

void CipherBlocks(TQvlEncryption* encryption, uint8_t* data, int32_t size, int32_t blockSize,
                  bool encrypt) {
  for (int32_t pos = 0; pos < size; pos += blockSize) {
    int32_t n = std::min(blockSize, size - pos);
    if (encrypt)
      encryption->EncryptBlock(data + pos, n);
    else
      encryption->DecryptBlock(data + pos, n);
  }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tiles and storages

TQvlStoragePage::TQvlStoragePage(TQvlPageManager* pageManager, int32_t size)
    : FMemory(pageManager->TileMemory().Take(size)), FMemorySize(size),
      FPageManager(pageManager) {}

TQvlStoragePage::~TQvlStoragePage() {
  FPageManager->TileMemory().Give(FMemory, FMemorySize);
}

void TQvlTileDeleter::operator()(TQvlStoragePage* tile) const {
  TQvlTileMemory& memory = tile->FPageManager->TileMemory();
  tile->~TQvlStoragePage();
  memory.Give(reinterpret_cast<uint8_t*>(tile), int32_t(sizeof(TQvlStoragePage)));
}

TQvlStorage::TQvlStorage(ThvFileSystem* fileSystem, std::string name, std::string path,
                         int32_t fileHdl, bool readOnly, bool exclusive,
                         std::unique_ptr<TQvlEncryption> encryption)
    : FName(std::move(name)), FPath(std::move(path)), FFileSystem(fileSystem), FReadOnly(readOnly),
      FExclusive(exclusive), FScratch(!fileSystem->NeedsCrashSafety()), FFileHdl(fileHdl),
      FEncryption(std::move(encryption)), FTileSize(fileSystem->PageSize()) {
  UpdateTileCount();
  FCachedPages.assign(HashLength(size_t(FTileCount) / 10), {});
}

TQvlStorage::~TQvlStorage() = default;

std::string TQvlStorage::JournalName() const {
  return TQvlJournal::NameFor(FName);
}

size_t TQvlStorage::HomeOf(int32_t tileNo) const {
  const uint64_t hash = uint64_t(uint32_t(tileNo)) * 0x9E3779B97F4A7C15ull;
  return size_t(hash >> (64 - std::countr_zero(FCachedPages.size())));
}

TQvlStoragePage* TQvlStorage::FindCachedTile(int32_t tileNo) const {
  const size_t mask = FCachedPages.size() - 1;
  for (size_t i = HomeOf(tileNo);; i = (i + 1) & mask) {
    const TQvlCachedTileEntry& e = FCachedPages[i];
    if (!e.Tile) return nullptr;
    if (e.TileNo == tileNo && e.Valid) return e.Tile;
  }
}

ptrdiff_t TQvlStorage::EntryOf(int32_t tileNo, const TQvlStoragePage* tile) const {
  const size_t mask = FCachedPages.size() - 1;
  for (size_t i = HomeOf(tileNo);; i = (i + 1) & mask) {
    if (!FCachedPages[i].Tile) return -1;
    if (FCachedPages[i].Tile == tile) return ptrdiff_t(i);
  }
}

void TQvlStorage::AddCachedTile(TQvlStoragePage* tile) {
  // The table grows with the cache: a storage created empty may come to hold thousands of
  // tiles. At most half full, a look-up rarely steps past a neighbour.
  if (size_t(FCachedCount + 1) * 2 > FCachedPages.size()) Rehash(FCachedPages.size() * 2);
  const size_t mask = FCachedPages.size() - 1;
  size_t i = HomeOf(tile->FTileNo);
  while (FCachedPages[i].Tile)
    i = (i + 1) & mask;
  FCachedPages[i] = {tile, tile->FTileNo, tile->FClientHdl.load(std::memory_order_relaxed) >= 0};
  ++FCachedCount;
}

void TQvlStorage::Rehash(size_t length) {
  std::vector<TQvlCachedTileEntry> old(length);
  old.swap(FCachedPages);
  const size_t mask = length - 1;
  for (const TQvlCachedTileEntry& e : old) {
    if (!e.Tile) continue;
    size_t i = HomeOf(e.TileNo);
    while (FCachedPages[i].Tile)
      i = (i + 1) & mask;
    FCachedPages[i] = e;
  }
}

void TQvlStorage::RemoveEntry(int32_t tileNo, const TQvlStoragePage* tile) {
  ptrdiff_t found = EntryOf(tileNo, tile);
  if (found < 0) return;
  // Backward shift: entries after the hole that may not stay behind it (their home lies
  // outside the stretch from the hole to them) move into it, so that no probe sequence
  // meets an empty entry before its tile.
  const size_t mask = FCachedPages.size() - 1;
  size_t hole = size_t(found);
  for (size_t j = (hole + 1) & mask; FCachedPages[j].Tile; j = (j + 1) & mask) {
    const size_t home = HomeOf(FCachedPages[j].TileNo);
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      FCachedPages[hole] = FCachedPages[j];
      hole = j;
    }
  }
  FCachedPages[hole] = {};
  --FCachedCount;
}

void TQvlStorage::RemoveCachedTile(TQvlStoragePage* tile) {
  RemoveEntry(tile->FTileNo, tile);
}

void TQvlStorage::AddModifiedTile(TQvlStoragePage* tile) {
  tile->FPrevModified = nullptr;
  tile->FNextModified = FFirstModifiedPage;
  if (FFirstModifiedPage) FFirstModifiedPage->FPrevModified = tile;
  FFirstModifiedPage = tile;
}

void TQvlStorage::RemoveModifiedTile(TQvlStoragePage* tile) {
  if (tile->FPrevModified)
    tile->FPrevModified->FNextModified = tile->FNextModified;
  else if (FFirstModifiedPage == tile)
    FFirstModifiedPage = tile->FNextModified;
  if (tile->FNextModified) tile->FNextModified->FPrevModified = tile->FPrevModified;
  tile->FNextModified = tile->FPrevModified = nullptr;
}

void TQvlStorage::UpdateTileCount() {
  int64_t size = FFileSystem->GetFileSize(FFileHdl);
  size = std::max<int64_t>(size, 0);
  FTileCount = int32_t((size + FTileSize - 1) / FTileSize);
  FShortBy = int32_t(int64_t(FTileCount) * FTileSize - size);
}

void TQvlStorage::ForEachCachedTile(const std::function<bool(TQvlStoragePage*)>& callback) {
  // The callbacks recycle tiles, which clears their links and numbers: remember the
  // modified list and every entry first.
  std::vector<TQvlStoragePage*> modified;
  for (TQvlStoragePage* t = FFirstModifiedPage; t; t = t->FNextModified)
    modified.push_back(t);
  std::vector<TQvlCachedTileEntry> entries;
  entries.reserve(size_t(FCachedCount));
  for (const TQvlCachedTileEntry& e : FCachedPages)
    if (e.Tile) entries.push_back(e);
  for (const TQvlCachedTileEntry& e : entries) {
    if (callback(e.Tile)) {
      RemoveEntry(e.TileNo, e.Tile);
    } else if (ptrdiff_t i = EntryOf(e.TileNo, e.Tile); i >= 0) {
      // A tile the callback made invalid is never found again.
      FCachedPages[size_t(i)].Valid = e.Tile->FClientHdl.load(std::memory_order_relaxed) >= 0;
    }
  }
  FFirstModifiedPage = nullptr;
  TQvlStoragePage* last = nullptr;
  for (TQvlStoragePage* t : modified) {
    t->FNextModified = t->FPrevModified = nullptr;
    if (t->FClientHdl.load(std::memory_order_relaxed) <= 0) continue;
    t->FPrevModified = last;
    (last ? last->FNextModified : FFirstModifiedPage) = t;
    last = t;
  }
}

void TQvlTileList::PushBack(TQvlStoragePage* tile) {
  tile->FLruNext = nullptr;
  tile->FLruPrev = Last;
  (Last ? Last->FLruNext : First) = tile;
  Last = tile;
  ++Count;
}

void TQvlTileList::Remove(TQvlStoragePage* tile) {
  (tile->FLruPrev ? tile->FLruPrev->FLruNext : First) = tile->FLruNext;
  (tile->FLruNext ? tile->FLruNext->FLruPrev : Last) = tile->FLruPrev;
  tile->FLruPrev = tile->FLruNext = nullptr;
  tile->FList = NoList;
  --Count;
}

// ---------------------------------------------------------------------------------------
// Page manager

TQvlPageManager::TQvlPageManager() = default;

TQvlPageManager::~TQvlPageManager() {
  for (size_t i = 0; i < FStorages.size(); ++i)
    if (FStorages[i]) DestroyStorage(TQvlStorageHdl(i + 1));
  for (auto& entry : FFileSystems)
    if (entry->FFileSystem) entry->FFileSystem->Close();
}

TQvlPageManager* PageManager() {
  static TQvlPageManager instance;
  // A process made by fork gets the page manager as it stood at that moment: were another
  // thread inside it (the deferred unlock writing a table's pages), the new process would
  // wait for that thread for ever. The fork waits until the page manager is free instead.
  static const bool forkSafe = [] {
    pthread_atfork([] { instance.CriticalSection().Enter(); },
                   [] { instance.CriticalSection().Leave(); },
                   [] { instance.CriticalSection().Leave(); });
    return true;
  }();
  (void)forkSafe;
  return &instance;
}

bool TQvlPageManager::AddFileSystem(const std::string& name,
                                    std::unique_ptr<ThvFileSystem> fileSystem) {
  TLock lock(FCriticalSection);
  for (auto& entry : FFileSystems)
    if (entry->FName == name) {
      entry->AddReference();
      return false;
    }
  auto entry = std::make_unique<TQvlFileSystemEntry>();
  entry->FName = name;
  entry->FFileSystem = std::move(fileSystem);
  FFileSystems.push_back(std::move(entry));
  return true;
}

ThvFileSystem* TQvlPageManager::GetFileSystem(const std::string& name) {
  TLock lock(FCriticalSection);
  for (auto& entry : FFileSystems)
    if (entry->FName == name) {
      entry->AddReference();
      return entry->FFileSystem.get();
    }
  return nullptr;
}

void TQvlPageManager::ReleaseFileSystem(ThvFileSystem* fileSystem) {
  TLock lock(FCriticalSection);
  auto it = std::find_if(FFileSystems.begin(), FFileSystems.end(),
                         [&](auto& e) { return e->FFileSystem.get() == fileSystem; });
  if (it == FFileSystems.end())
    RaiseError("Releasing file system", "File system " +
                                            Quoted(fileSystem ? fileSystem->BaseDirectory() : "") +
                                            " not found");
  if ((*it)->ReleaseReference()) {
    (*it)->FFileSystem->Close();
    FFileSystems.erase(it);
  }
}

void TQvlPageManager::RegisterClient(int32_t, int32_t cacheSizeKB) {
  TLock lock(FCriticalSection);
  FCacheLimit += int64_t(cacheSizeKB) * 1024;
}

void TQvlPageManager::UnregisterClient(int32_t, int32_t cacheSizeKB) {
  TLock lock(FCriticalSection);
  FCacheLimit = std::max<int64_t>(0, FCacheLimit - int64_t(cacheSizeKB) * 1024);
  Shrink();
}

void TQvlPageManager::SetDurableFlush(int32_t clientHdl, bool durable) {
  TLock lock(FCriticalSection);
  auto it = std::find(FDurableClients.begin(), FDurableClients.end(), clientHdl);
  if (durable && it == FDurableClients.end()) FDurableClients.push_back(clientHdl);
  if (!durable && it != FDurableClients.end()) FDurableClients.erase(it);
}

bool TQvlPageManager::DurableFlush(int32_t clientHdl) const {
  TLock lock(FCriticalSection);
  return std::find(FDurableClients.begin(), FDurableClients.end(), clientHdl) !=
         FDurableClients.end();
}

void TQvlPageManager::SetLog(TQvlPageManagerLog log) {
  TLock lock(FCriticalSection);
  FLog = std::move(log);
}

void TQvlPageManager::SetLog(ThvLog* log) {
  if (!log) return SetLog(TQvlPageManagerLog());
  SetLog([log](int32_t severity, const std::string& subsystem, const std::string& text) {
    log->Log(int16_t(severity), subsystem, text);
  });
}

void TQvlPageManager::Log(int32_t severity, const std::string& text) {
  if (FLog) FLog(severity, "Page Manager", text);
}

void TQvlPageManager::RaiseError(const std::string& context, const std::string& message) {
  Log(3, context);
  throw EQvlPageManager(context + ": " + message);
}

TQvlStorage* TQvlPageManager::GetStorage(TQvlStorageHdl storageHdl) const {
  if (storageHdl == 0 || storageHdl > FStorages.size() || !FStorages[storageHdl - 1])
    throw EQvlPageManager("Storage handle " + std::to_string(storageHdl) + " is not open");
  return FStorages[storageHdl - 1].get();
}

TQvlStorageHdl TQvlPageManager::RegisterStorage(std::unique_ptr<TQvlStorage> storage) {
  for (size_t i = FStorages.size(); i-- > 0;)
    if (!FStorages[i]) {
      FStorages[i] = std::move(storage);
      return TQvlStorageHdl(i + 1);
    }
  FStorages.push_back(std::move(storage));
  Log(2, "There are " + std::to_string(FStorages.size()) + " open storages");
  return TQvlStorageHdl(FStorages.size());
}

TQvlStorageHdl TQvlPageManager::CreateStorage(ThvFileSystem* fileSystem,
                                              const std::string& fileName, ThvCryptor* cryptor) {
  TLock lock(FCriticalSection);
  // The name, its journal: one reading of their directory for both.
  TOsListingScope listings;
  std::string path = fileSystem->ExpandFileName(fileName);
  // Re-creating a file that is open here would cut it under the other storage's cache.
  for (auto& s : FStorages)
    if (s && s->FFileSystem == fileSystem && s->FPath == path)
      throw EQvlPMStorageAccessDenied("Cannot create storage " + Quoted(fileName) +
                                      ": The storage is open");
  int32_t hdl = fileSystem->CreateFile(fileName);
  if (!ThvFileSystem::IsValidHandle(hdl))
    RaiseError("Cannot create storage " + fileName,
               "Error " + std::to_string(fileSystem->LastError()));
  // A journal left by an earlier file of this name belongs to contents that are gone;
  // replayed later it would damage the new file.
  // (Scratch files never get a journal.)
  const std::string journal = TQvlJournal::NameFor(fileName);
  if (fileSystem->NeedsCrashSafety() && fileSystem->FileExists(journal) &&
      !fileSystem->DeleteFile(journal)) {
    fileSystem->CloseFile(hdl);
    RaiseError("Cannot create storage " + fileName,
               "Cannot delete the old journal " + Quoted(journal));
  }
  return AddStorage(fileSystem, fileName, path, hdl, false, false, cryptor);
}

TQvlStorageHdl TQvlPageManager::AddStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                                           const std::string& path, int32_t fileHdl, bool readOnly,
                                           bool exclusive, ThvCryptor* cryptor) {
  std::unique_ptr<TQvlStorage> storage;
  try {
    std::unique_ptr<TQvlEncryption> encryption;
    if (cryptor) encryption = cryptor->CreateEncryption();
    storage = std::make_unique<TQvlStorage>(fileSystem, fileName, path, fileHdl, readOnly,
                                            exclusive, std::move(encryption));
  } catch (...) {
    fileSystem->CloseFile(fileHdl);
    throw;
  }
  storage->FRefCounter = 1;
  return RegisterStorage(std::move(storage));
}

TQvlStorageHdl TQvlPageManager::OpenStorage(ThvFileSystem* fileSystem, const std::string& fileName,
                                            ThvCryptor* cryptor, bool exclusive, bool readOnly) {
  TLock lock(FCriticalSection);
  std::string path = fileSystem->ExpandFileName(fileName);
  for (size_t i = 0; i < FStorages.size(); ++i) {
    TQvlStorage* s = FStorages[i].get();
    if (!s || s->FFileSystem != fileSystem || s->FPath != path) continue;
    if (exclusive || s->FExclusive)
      throw EQvlPMStorageInUse("Cannot open storage " + Quoted(fileName) +
                               ": May not be opened twice if one is exclusive");
    if ((cryptor != nullptr) != (s->FEncryption != nullptr) ||
        (cryptor && !cryptor->IsCorrectEncryption(s->FEncryption.get())))
      throw EQvlPMStorageAccessDenied("Wrong encryption");
    ++s->FRefCounter;
    return TQvlStorageHdl(i + 1);
  }
  if (!fileSystem->FileExists(fileName))
    throw EQvlPMStorageNotFound("Storage " + Quoted(fileName) + " not found");
  if (exclusive && fileSystem->NeedsCrashSafety()) {
    // No live session can be writing a file that opens exclusively: a journal beside it
    // is a dead writer's, finished or discarded here before anything is read. (Scratch
    // files never get one.)
    int32_t writable = fileSystem->OpenFile(fileName, fmOpenReadWrite | fmShareExclusive);
    if (ThvFileSystem::IsValidHandle(writable)) {
      try {
        RecoverFile(fileSystem, fileName, writable);
      } catch (const Exception& e) {
        fileSystem->CloseFile(writable);
        throw EQvlPMStorageAccessDenied("Cannot open storage " + Quoted(fileName) + ": " +
                                        e.Message());
      }
      fileSystem->CloseFile(writable);
    } else if (fileSystem->FileExists(TQvlJournal::NameFor(fileName))) {
      // A read-only open cannot finish the flush, and must not read the file without it.
      throw EQvlPMStorageAccessDenied("Cannot open storage " + Quoted(fileName) +
                                      ": The journal of an unfinished flush needs a writer");
    }
  }
  uint32_t mode =
      (readOnly ? fmOpenRead : fmOpenReadWrite) | (exclusive ? fmShareExclusive : fmShareDenyNone);
  int32_t hdl = fileSystem->OpenFile(fileName, mode);
  if (!ThvFileSystem::IsValidHandle(hdl)) {
    const int32_t error = fileSystem->LastError();
    const std::string message =
        "Cannot open storage " + Quoted(fileName) + ": " + ThvFileSystem::GetErrorMessage(error);
    if (error == OS_ERROR_SHARING_VIOLATION) throw EQvlPMStorageInUse(message);
    throw EQvlPMStorageAccessDenied(message);
  }
  TQvlStorageHdl result = AddStorage(fileSystem, fileName, path, hdl, readOnly, exclusive, cryptor);
  Log(1, "Storage " + Quoted(fileName) + " opened.");
  return result;
}

void TQvlPageManager::CloseStorage(int32_t clientHdl, TQvlStorageHdl storageHdl) {
  TLock lock(FCriticalSection);
  TQvlStorage* storage = GetStorage(storageHdl);
  // The last close writes what is still modified: nothing is dropped unseen. A failed
  // write leaves the storage open.
  if (storage->FRefCounter <= 1 && (storage->FFirstModifiedPage || storage->FJournal))
    FlushStorage(storage, DurableFlush(clientHdl));
  if (--storage->FRefCounter > 0) return;
  DestroyStorage(storageHdl);
}

void TQvlPageManager::DestroyStorage(TQvlStorageHdl storageHdl) {
  TQvlStorage* storage = FStorages[storageHdl - 1].get();
  storage->ForEachCachedTile([this](TQvlStoragePage* tile) {
    if (tile->FLocks > 0) {
      // A site still pins it: it becomes an orphan that the site recycles on release.
      tile->FClientHdl = -1;
      tile->FStorageHdl = 0;
    } else {
      RecycleTile(tile);
    }
    return true;
  });
  storage->FFirstModifiedPage = nullptr;
  ForgetEarlyWrites(storage);
  LeaveJournal(storage);
  storage->FFileSystem->CloseFile(storage->FFileHdl);
  FStorages[storageHdl - 1].reset();
}

void TQvlPageManager::DiscardTiles(TQvlStorage* storage) {
  storage->FChangeCount.fetch_add(1, std::memory_order_relaxed);
  storage->ForEachCachedTile([this](TQvlStoragePage* tile) {
    if (tile->FLocks > 0) {
      tile->FClientHdl = -1;
      return false;
    }
    RecycleTile(tile);
    return true;
  });
}

void TQvlPageManager::CutTiles(TQvlStorage* storage, int32_t tileCount) {
  // Tiles cut off leave an unfinished flush's journal too, lest a longer file take them.
  if (storage->FJournal && !storage->FJournal->Committed())
    storage->FJournal->DropTilesFrom(tileCount);
  std::erase_if(storage->FSpilled, [&](const auto& entry) { return entry.first >= tileCount; });
  storage->ForEachCachedTile([&](TQvlStoragePage* tile) {
    if (tile->FTileNo < tileCount) return false;
    if (tile->FLocks == 0) {
      RecycleTile(tile);
      return true;
    }
    tile->FClientHdl = -1;
    return false;
  });
}

void TQvlPageManager::MarkModified(TQvlStoragePage* tile) {
  if (tile->FClientHdl.load(std::memory_order_relaxed) == 0 && tile->FStorageHdl != 0) {
    TQvlStorage* storage = GetStorage(tile->FStorageHdl);
    storage->AddModifiedTile(tile);
    // A write into the last tile: the flush writes it whole, so the file then holds it all
    // (a file of an older writer may end inside its last tile and still be sound).
    if (tile->FTileNo + tile->FMemorySize / storage->TileSize() >= storage->FTileCount)
      storage->FShortBy = 0;
  }
}

int32_t TQvlPageManager::PooledTileCount() const {
  TLock lock(FCriticalSection);
  size_t n = 0;
  for (auto& [size, pool] : FTileCaches)
    n += pool.size();
  return int32_t(n);
}

TQvlStoragePage* TQvlPageManager::AllocateTile(int32_t size) {
  // Make room: while a buffer of this size (a pooled one costs nothing) would not fit
  // under the limit, free pooled buffers, then drop the least recently used clean tile
  // (into a pool, so that its buffer serves next when the size matches), then write a
  // batch of modified tiles early so that they can be dropped too.
  for (;;) {
    auto it = FTileCaches.find(size);
    const bool pooled = it != FTileCaches.end() && !it->second.empty();
    if (FCacheSize + (pooled ? 0 : size) <= FCacheLimit) {
      FOverLimitLogged = false;
      break;
    }
    if (FreePooled(size) || EvictOne() || SpillSome()) continue;
    if (!FOverLimitLogged)
      Log(2,
          "Cache size is over limit (" + std::to_string(FCacheLimit) + ") but cannot be reduced");
    FOverLimitLogged = true;
    break;
  }
  TQvlStoragePage* tile;
  auto it = FTileCaches.find(size);
  if (it != FTileCaches.end() && !it->second.empty()) {
    tile = it->second.back().release();
    it->second.pop_back();
  } else {
    // The tile itself lives in the tile memory too: a visit's look at it then rarely
    // waits for an address translation either.
    uint8_t* place = FTileMemory.Take(int32_t(sizeof(TQvlStoragePage)));
    try {
      tile = new (place) TQvlStoragePage(this, size);
    } catch (...) {
      FTileMemory.Give(place, int32_t(sizeof(TQvlStoragePage)));
      throw;
    }
    FCacheSize += size;
  }
  tile->FClientHdl = 0;
  tile->FWrittenEarly = false;
  tile->FReferenced = false;
  tile->FVerified = 0;
  return tile;
}

bool TQvlPageManager::FreePooled(int32_t keepSize) {
  // Buffers of other sizes first: one of this size is about to be wanted. The last one of
  // this size stays for it: freeing it only to take a fresh buffer of the same size leaves
  // the cache as large as before, yet returns its pages to the system and faults them in
  // again (with a cache of a few tiles, at every load).
  auto pick = FTileCaches.end();
  for (auto it = FTileCaches.begin(); it != FTileCaches.end(); ++it)
    if (!it->second.empty() && (pick == FTileCaches.end() || it->first != keepSize)) pick = it;
  if (pick == FTileCaches.end()) return false;
  if (pick->first == keepSize && pick->second.size() == 1) return false;
  FCacheSize -= pick->first;
  pick->second.pop_back();
  return true;
}

TQvlStoragePage* TQvlPageManager::TakeUnused(TQvlTileList& list, int8_t id, int64_t& looks) {
  // Second chance: a tile used since it last came to the front, or pinned now, goes to
  // the back instead with its mark cleared. With twice the list's length in looks every
  // tile is seen twice at most, its mark gone the second time.
  for (; looks > 0 && list.First; --looks) {
    TQvlStoragePage* tile = list.First;
    list.Remove(tile);
    if (tile->FLocks == 0 && !tile->FReferenced) return tile;
    tile->FReferenced = false;
    tile->FList = id;
    list.PushBack(tile);
  }
  return nullptr;
}

bool TQvlPageManager::EvictOne() {
  int64_t looks = 2 * FEvictable.Count;
  TQvlStoragePage* tile = TakeUnused(FEvictable, EvictableList, looks);
  if (!tile) return false;
  TQvlStorage* storage = GetStorage(tile->FStorageHdl);
  storage->RemoveCachedTile(tile);
  if (tile->FClientHdl.load(std::memory_order_relaxed) > 0) {
    // Modified, written early: read back from there when wanted again.
    storage->RemoveModifiedTile(tile);
    storage->FSpilled[tile->FTileNo] = {tile->FClientHdl, tile->FMemorySize / storage->TileSize()};
  }
  RecycleTile(tile);
  return true;
}

bool TQvlPageManager::SpillSome() {
  std::vector<TQvlStoragePage*> batch;
  int64_t bytes = 0, looks = 2 * FSpillable.Count;
  while (bytes < SpillBatchBytes) {
    TQvlStoragePage* tile = TakeUnused(FSpillable, SpillableList, looks);
    if (!tile) break;
    batch.push_back(tile);
    bytes += tile->FMemorySize;
  }
  if (batch.empty()) return false;
  std::sort(batch.begin(), batch.end(), [](auto* a, auto* b) {
    return a->FStorageHdl != b->FStorageHdl ? a->FStorageHdl < b->FStorageHdl
                                            : a->FTileNo < b->FTileNo;
  });
  for (size_t first = 0; first < batch.size();) {
    size_t end = first;
    while (end < batch.size() && batch[end]->FStorageHdl == batch[first]->FStorageHdl)
      ++end;
    std::vector<TQvlStoragePage*> tiles(batch.begin() + ptrdiff_t(first),
                                        batch.begin() + ptrdiff_t(end));
    SpillStorage(GetStorage(batch[first]->FStorageHdl), tiles);
    first = end;
  }
  return true;
}

void TQvlPageManager::SpillStorage(TQvlStorage* storage, std::vector<TQvlStoragePage*>& tiles) {
  // Early writes keep the flush all or nothing: tiles beyond the journal's base size go in
  // place (a discarded journal cuts them off), the others into the spill file or the
  // journal, never in place.
  const bool durable = DurableFlush(tiles.front()->FClientHdl);
  try {
    if (storage->FReadOnly || storage->FNoSpill)
      throw EQvlPageManager("Saving tile: The storage cannot be written");
    if (storage->FJournal && storage->FJournal->Committed()) FinishJournal(storage, durable);
    if (storage->FEarlyStore == TQvlEarlyStore::esNone && !storage->FScratch) {
      // A spill file takes tiles at their own aligned positions, without the checksums and
      // the unaligned entries of the journal: far cheaper for tiles written again and again.
      storage->FSpillHdl = storage->FFileSystem->CreateSpillFile(storage->FName);
      storage->FEarlyStore = ThvFileSystem::IsValidHandle(storage->FSpillHdl)
                                 ? TQvlEarlyStore::esSpillFile
                                 : TQvlEarlyStore::esJournal;
    }
    WriteTilesForFlush(storage, tiles, durable, true);
  } catch (const Exception& e) {
    if (!storage->FNoSpill)
      Log(3, "Modified tiles of storage " + Quoted(storage->FName) +
                 " cannot be written early: " + e.Message());
    storage->FNoSpill = true;
    for (TQvlStoragePage* tile : tiles)
      Place(tile);
    return;
  }
  const int64_t base = storage->FScratch ? 0 : storage->FJournal->BaseSize();
  FSpillCount += int64_t(tiles.size());
  for (TQvlStoragePage* tile : tiles) {
    if (int64_t(tile->FTileNo) * storage->TileSize() >= base) {
      // In place: the file holds it now.
      storage->RemoveModifiedTile(tile);
      tile->FClientHdl = 0;
    } else {
      tile->FWrittenEarly = true;
    }
    Place(tile);
  }
}

void TQvlPageManager::Shrink() {
  // Many buffers may go at once (a client leaving takes its share of the cache along).
  TQvlTileMemory::TBatch batch(FTileMemory);
  while (FCacheSize > FCacheLimit && (FreePooled(0) || EvictOne())) {
  }
}

void TQvlPageManager::Unlist(TQvlStoragePage* tile) {
  switch (tile->FList) {
  case EvictableList:
    FEvictable.Remove(tile);
    break;
  case SpillableList:
    FSpillable.Remove(tile);
    break;
  case StuckList:
    FStuck.Remove(tile);
    break;
  default:
    break;
  }
}

void TQvlPageManager::Place(TQvlStoragePage* tile) {
  int8_t list = EvictableList;
  if (tile->FClientHdl.load(std::memory_order_relaxed) > 0 &&
      !tile->FWrittenEarly.load(std::memory_order_relaxed)) {
    TQvlStorage* storage = tile->FStorageHdl ? GetStorage(tile->FStorageHdl) : nullptr;
    list = !storage || storage->FReadOnly || storage->FNoSpill ? StuckList : SpillableList;
  }
  if (tile->FList == list) return;
  Unlist(tile);
  tile->FList = list;
  (list == EvictableList ? FEvictable : list == SpillableList ? FSpillable : FStuck).PushBack(tile);
}

void TQvlPageManager::SetClean(TQvlStoragePage* tile) {
  tile->FClientHdl = 0;
  tile->FWrittenEarly = false;
  Place(tile);
}

void TQvlPageManager::RecycleTile(TQvlStoragePage* tile) {
  Unlist(tile);
  tile->FClientHdl = 0;
  tile->FWrittenEarly = false;
  tile->FStorageHdl = 0;
  tile->FTileNo = 0;
  tile->FLocks = 0;
  tile->FNextModified = tile->FPrevModified = nullptr;
  FTileCaches[tile->FMemorySize].emplace_back(tile);
}

void TQvlPageManager::ReadTiles(TQvlStorage* storage, TQvlStoragePage* tile, int32_t firstTile,
                                int32_t byteOffset, int32_t size) {
  uint8_t* data = tile->Memory() + byteOffset;
  int32_t n = storage->FFileSystem->FileRead(storage->FFileHdl,
                                             int64_t(firstTile) * storage->TileSize(), data, size);
  if (n < 0) RaiseError("Loading tile", "Cannot read tile from storage");
  // Bytes beyond the end of the file read as zeros, never as a recycled buffer's contents.
  if (n < size) std::memset(data + n, 0, size_t(size - n));
  if (storage->FEncryption && n > 0) {
    int32_t tiles = (n + storage->TileSize() - 1) / storage->TileSize();
    CipherBlocks(storage->FEncryption.get(), data, tiles * storage->TileSize(), storage->TileSize(),
                 false);
  }
}

TQvlStoragePage* TQvlPageManager::LoadTile(TQvlStorage* storage, TQvlStorageHdl storageHdl,
                                           int32_t tileCount, int32_t tileNo) {
  TQvlStoragePage* tile = AllocateTile(tileCount * storage->TileSize());
  tile->FStorageHdl = storageHdl;
  tile->FTileNo = tileNo;
  try {
    auto spilled = storage->FSpilled.find(tileNo);
    if (spilled == storage->FSpilled.end()) {
      ReadTiles(storage, tile, tileNo, 0, tile->FMemorySize);
    } else {
      // Written early: read back from there, still modified.
      try {
        if (storage->FEarlyStore == TQvlEarlyStore::esSpillFile) {
          if (storage->FFileSystem->FileRead(storage->FSpillHdl,
                                             int64_t(tileNo) * storage->TileSize(),
                                             tile->Memory(),
                                             tile->FMemorySize) != tile->FMemorySize)
            throw EQvlPageManager("Loading tile: Cannot read the spill file of storage " +
                                  Quoted(storage->FName));
        } else {
          storage->FJournal->ReadTiles(tileNo, tileCount, tile->Memory());
        }
      } catch (const EQvlPageManager& e) {
        Log(3, e.Message());
        throw;
      }
      if (storage->FEncryption)
        CipherBlocks(storage->FEncryption.get(), tile->Memory(), tile->FMemorySize,
                     storage->TileSize(), false);
      tile->FClientHdl = spilled->second.ClientHdl;
      tile->FWrittenEarly = true;
      storage->AddModifiedTile(tile);
      storage->FSpilled.erase(spilled);
    }
  } catch (...) {
    RecycleTile(tile);
    throw;
  }
  return tile;
}

TQvlStoragePage* TQvlPageManager::ReadStorageTile(int32_t, TQvlStorageHdl storageHdl,
                                                  int32_t tileNo, int32_t tileCount) {
  TLock lock(FCriticalSection);
  TQvlStorage* storage = GetStorage(storageHdl);
  int32_t size = tileCount * storage->TileSize();
  TQvlStoragePage* tile = storage->FindCachedTile(tileNo);
  if (tile && tile->FMemorySize < size) {
    // A buffer cached under a smaller page size: enlarge it, keeping its bytes and
    // reading the tiles it lacked.
    int32_t old = tile->FMemorySize;
    uint8_t* memory = FTileMemory.Take(size);
    std::memcpy(memory, tile->Memory(), size_t(old));
    FTileMemory.Give(tile->FMemory, old);
    tile->FMemory = memory;
    tile->FMemorySize = size;
    tile->FVerified = 0;
    FCacheSize += size - old;
    ReadTiles(storage, tile, tileNo + old / storage->TileSize(), old, size - old);
  }
  if (tile) {
    tile->FReferenced = true;
  } else {
    tile = LoadTile(storage, storageHdl, tileCount, tileNo);
    storage->AddCachedTile(tile);
    Place(tile);
  }
  return tile;
}

TQvlStoragePage* TQvlPageManager::NewStorageTile(int32_t, TQvlStorageHdl storageHdl, int32_t tileNo,
                                                 int32_t tileCount) {
  TLock lock(FCriticalSection);
  TQvlStorage* storage = GetStorage(storageHdl);
  TQvlStoragePage* tile = AllocateTile(tileCount * storage->TileSize());
  // A new tile never shows a recycled buffer's old contents.
  std::memset(tile->Memory(), 0, size_t(tile->FMemorySize));
  tile->FStorageHdl = storageHdl;
  tile->FTileNo = tileNo;
  storage->AddCachedTile(tile);
  Place(tile);
  if (tileNo >= storage->FTileCount) {
    storage->FTileCount = tileNo + tileCount;
    storage->FShortBy = 0; // the flush writes whole tiles up to the new end
  }
  return tile;
}

void TQvlPageManager::UpdateStorageDir(TQvlStorageHdl storageHdl) {
  TLock lock(FCriticalSection);
  TQvlStorage* storage = GetStorage(storageHdl);
  storage->FFileSystem->CloseFile(storage->FFileHdl);
  storage->FFileHdl = storage->FFileSystem->OpenFile(
      storage->FName, (storage->FReadOnly ? fmOpenRead : fmOpenReadWrite) | fmShareDenyNone);
  if (!ThvFileSystem::IsValidHandle(storage->FFileHdl))
    RaiseError("Updating storage " + storage->FName,
               ThvFileSystem::GetErrorMessage(storage->FFileSystem->LastError()));
}

// A flush (the journal's layout is described in QvlPageManJournal.h):
//   1. start the journal (its header holds the file's size: the base size);
//   2. write tiles that lie wholly beyond the base size in place: no reader of the old
//      state sees them, and a discarded journal cuts them off again;
//   3. write the other tiles into the journal, then its commit record;
//   4. apply the journal to the file, then remove it.
// Durable, the journal is forced to the device before step 4 and the file before the
// journal is removed. Until step 4 ends the tiles stay modified: a failure leaves them in
// the cache, and the next flush finishes the committed journal before anything else.
void TQvlPageManager::FlushStorage(TQvlStorage* storage, bool durable) {
  TLock lock(FCriticalSection);
  // The journal is looked for, made and removed with one reading of its directory.
  TOsListingScope listings;
  ThvFileSystem* fs = storage->FFileSystem;
  const int32_t tileSize = storage->TileSize();
  // A prepared flush waits for its commit record: nothing more is written meanwhile.
  if (storage->FPrepared) return;
  try {
    if (storage->FJournal && storage->FJournal->Committed()) FinishJournal(storage, durable);
    std::vector<TQvlStoragePage*> tiles;
    for (TQvlStoragePage* t = storage->FFirstModifiedPage; t; t = t->FNextModified)
      // A buffer smaller than the page size is a leftover of another page size: dropped.
      if (t->FClientHdl.load(std::memory_order_relaxed) > 0 && t->FMemorySize >= storage->FPageSize)
        tiles.push_back(t);
    const int64_t size = int64_t(storage->FTileCount) * tileSize;
    if (tiles.empty() && storage->FSpilled.empty()) {
      if (storage->FJournal) DiscardJournal(storage);
      if (!storage->FReadOnly && size < fs->GetFileSize(storage->FFileHdl)) {
        try {
          fs->SetFileSize(storage->FFileHdl, size); // one step: needs no journal
        } catch (const Exception& e) {
          throw EQvlPageManager("Saving tile: " + e.Message());
        }
      }
    } else {
      if (storage->FReadOnly) throw EQvlPageManager(CannotWriteTile);
      std::sort(tiles.begin(), tiles.end(),
                [](auto* a, auto* b) { return a->FTileNo < b->FTileNo; });
      const bool inPlace = FlushesInPlace(storage);
      WriteTilesForFlush(storage, tiles, durable, false);
      if (storage->FEarlyStore == TQvlEarlyStore::esSpillFile) CopySpilledToJournal(storage);
      if (inPlace) {
        try {
          if (size < fs->GetFileSize(storage->FFileHdl)) fs->SetFileSize(storage->FFileHdl, size);
        } catch (const Exception& e) {
          throw EQvlPageManager("Saving tile: " + e.Message());
        }
        // Durable, a fresh file is on the device, and named in its directory, before
        // anything that names it is written.
        if (durable && !storage->FScratch &&
            (!fs->FileFlush(storage->FFileHdl) ||
             !fs->DirectoryFlush(TQvlJournal::DirectoryOf(storage->FName))))
          throw EQvlPageManager(CannotWriteTile);
      } else if (storage->FHoldCommit) {
        // The commit record waits for the decision: the tiles stay modified, and none is
        // written early meanwhile (the journal must stay as prepared).
        storage->FJournal->Prepare(storage->FFileHdl, durable);
        storage->FPrepared = true;
        storage->FNoSpill = true;
        return;
      } else {
        storage->FJournal->Commit(storage->FTileCount, storage->FFileHdl, durable);
        FinishJournal(storage, durable);
      }
    }
  } catch (const EQvlPageManager& e) {
    Log(3, e.Message());
    throw;
  }
  MarkFlushed(storage);
}

void TQvlPageManager::MarkFlushed(TQvlStorage* storage) {
  storage->FFresh = false;
  // Written: every modified tile is clean now, and so are those the journal held.
  while (TQvlStoragePage* tile = storage->FFirstModifiedPage) {
    storage->RemoveModifiedTile(tile);
    SetClean(tile);
  }
  ForgetEarlyWrites(storage);
}

void TQvlPageManager::CommitPreparedStorage(TQvlStorage* storage, bool durable) {
  TLock lock(FCriticalSection);
  storage->FHoldCommit = false;
  if (!storage->FPrepared) return;
  try {
    storage->FJournal->Commit(storage->FTileCount, storage->FFileHdl, durable);
    storage->FPrepared = false;
    FinishJournal(storage, durable);
  } catch (const EQvlPageManager& e) {
    // The commit was decided (the commit journal is whole): the journal file stays for
    // the recovery that completes and replays it; no undo of this process may discard it.
    Log(3, e.Message());
    storage->FJournal.reset();
    storage->FPrepared = false;
    throw;
  }
  MarkFlushed(storage);
}

void TQvlPageManager::ForgetEarlyWrites(TQvlStorage* storage) {
  storage->FSpilled.clear();
  storage->FNoSpill = false;
  storage->FEarlyStore = TQvlEarlyStore::esNone;
  if (ThvFileSystem::IsValidHandle(storage->FSpillHdl)) {
    storage->FFileSystem->CloseFile(storage->FSpillHdl); // nameless: it goes with the handle
    storage->FSpillHdl = -1;
  }
}

void TQvlPageManager::CopySpilledToJournal(TQvlStorage* storage) {
  const int32_t tileSize = storage->TileSize();
  std::vector<int32_t> order;
  for (const auto& [first, spilled] : storage->FSpilled)
    for (int32_t k = 0; k < spilled.TileCount; ++k)
      order.push_back(first + k);
  std::sort(order.begin(), order.end());
  // Batches of about a megabyte: runs of neighbouring tiles are read in one transfer each,
  // and the journal appends a batch's new entries in one transfer. The bytes stand as in
  // the file (enciphered where it is), as the journal wants them.
  const size_t batchTiles = size_t(std::max<int32_t>(1, (1 << 20) / tileSize));
  std::vector<uint8_t>& buffer = FWriteBuffer;
  buffer.resize(std::min(batchTiles, order.size()) * size_t(tileSize));
  std::vector<int32_t> batch;
  std::vector<const uint8_t*> data;
  for (size_t i = 0; i < order.size();) {
    batch.clear();
    data.clear();
    while (i < order.size() && batch.size() < batchTiles) {
      size_t end = i + 1;
      while (end < order.size() && batch.size() + (end - i) < batchTiles &&
             order[end] == order[end - 1] + 1)
        ++end;
      uint8_t* at = buffer.data() + batch.size() * size_t(tileSize);
      const int32_t bytes = int32_t(end - i) * tileSize;
      if (storage->FFileSystem->FileRead(storage->FSpillHdl, int64_t(order[i]) * tileSize, at,
                                         bytes) != bytes)
        throw EQvlPageManager("Saving tile: Cannot read the spill file of storage " +
                              Quoted(storage->FName));
      for (size_t k = i; k < end; ++k) {
        batch.push_back(order[k]);
        data.push_back(at + (k - i) * size_t(tileSize));
      }
      i = end;
    }
    storage->FJournal->WriteTileList(batch, data);
  }
}

void TQvlPageManager::WriteTilesForFlush(TQvlStorage* storage,
                                         const std::vector<TQvlStoragePage*>& tiles, bool durable,
                                         bool early) {
  ThvFileSystem* fs = storage->FFileSystem;
  const int32_t tileSize = storage->TileSize();
  // A scratch or fresh file takes every tile in place: there is no older state to keep.
  // The file's length, asked once: nothing here changes it before the growth below.
  const int64_t length = fs->GetFileSize(storage->FFileHdl);
  if (!storage->FJournal && !storage->FScratch && (early || !FlushesInPlace(storage)))
    storage->FJournal = std::make_unique<TQvlJournal>(fs, storage->JournalName(), tileSize, length);
  if (storage->FJournal) storage->FJournal->Begin(durable);
  const int64_t base = storage->FJournal ? storage->FJournal->BaseSize() : 0;
  // A file system that writes only inside a file's length (a container) gets the new
  // length first; beyond the base size that changes nothing a reader of the old state sees.
  const int64_t size = int64_t(storage->FTileCount) * tileSize;
  if (size > length) {
    try {
      fs->SetFileSize(storage->FFileHdl, size);
    } catch (const Exception& e) {
      throw EQvlPageManager("Saving tile: " + e.Message());
    }
  }
  // Tiles are gathered into runs of up to this many bytes per transfer. The staging buffer
  // is the page manager's, kept between calls: a buffer allocated and freed for every batch
  // of tiles written early would be fresh memory each time, which the system must map anew.
  constexpr size_t RunBytes = 1 << 20;
  std::vector<uint8_t>& run = FWriteBuffer;
  run.clear();
  std::vector<int32_t> runTiles;
  std::vector<const uint8_t*> runData;
  // Encipher a copy: other sessions may be reading the shared tile meanwhile.
  auto append = [&](TQvlStoragePage* t) {
    const size_t at = run.size();
    run.insert(run.end(), t->Memory(), t->Memory() + t->FMemorySize);
    if (storage->FEncryption)
      CipherBlocks(storage->FEncryption.get(), run.data() + at, t->FMemorySize, tileSize, true);
  };
  // Writes the tiles below or from the base size at their own positions into hdl (the
  // storage's file, or its spill file), neighbours in one transfer.
  // A plain tile without a neighbour in the run goes straight from the cache, uncopied.
  auto writeAtOwnPlaces = [&](int32_t hdl, bool belowBase) {
    int32_t first = -1;
    TQvlStoragePage* alone = nullptr; // the run's only tile while it is not copied
    auto writeRun = [&] {
      const uint8_t* data = alone ? alone->Memory() : run.data();
      const int32_t bytes = alone ? alone->FMemorySize : int32_t(run.size());
      if (bytes == 0) return;
      if (fs->FileWrite(hdl, int64_t(first) * tileSize, data, bytes) != bytes)
        throw EQvlPageManager(CannotWriteTile);
      run.clear();
      alone = nullptr;
    };
    for (TQvlStoragePage* t : tiles) {
      if ((int64_t(t->FTileNo) * tileSize < base) != belowBase) continue;
      const size_t runBytes = alone ? size_t(alone->FMemorySize) : run.size();
      if (runBytes > 0 &&
          (int64_t(t->FTileNo) * tileSize != int64_t(first) * tileSize + int64_t(runBytes) ||
           runBytes >= RunBytes))
        writeRun();
      if (!alone && run.empty()) {
        first = t->FTileNo;
        if (!storage->FEncryption) {
          alone = t;
          continue;
        }
      }
      if (alone) {
        append(alone);
        alone = nullptr;
      }
      append(t);
    }
    writeRun();
  };
  // Pass 1: beyond the base size, in place; pass 2: the rest into the spill file when
  // written early to one, else into the journal (but for tiles whose bytes it holds).
  writeAtOwnPlaces(storage->FFileHdl, false);
  if (early && storage->FEarlyStore == TQvlEarlyStore::esSpillFile) {
    writeAtOwnPlaces(storage->FSpillHdl, true);
    return;
  }
  const bool journalHolds = storage->FEarlyStore == TQvlEarlyStore::esJournal;
  // The journal copies each tile once, into its entry: plain tiles go to it straight from
  // the cache, enciphered ones from the staging buffer.
  const bool staged = storage->FEncryption != nullptr;
  auto writeJournal = [&] {
    if (runTiles.empty()) return;
    if (staged)
      for (size_t i = 0; i < runTiles.size(); ++i)
        runData.push_back(run.data() + i * size_t(tileSize));
    storage->FJournal->WriteTileList(runTiles, runData);
    run.clear();
    runTiles.clear();
    runData.clear();
  };
  for (TQvlStoragePage* t : tiles) {
    if (int64_t(t->FTileNo) * tileSize >= base ||
        (journalHolds && t->FWrittenEarly.load(std::memory_order_relaxed)))
      continue;
    if (runTiles.size() * size_t(tileSize) >= RunBytes) writeJournal();
    if (staged) append(t);
    for (int32_t k = 0; k < t->FMemorySize / tileSize; ++k) {
      runTiles.push_back(t->FTileNo + k);
      if (!staged) runData.push_back(t->Memory() + int64_t(k) * tileSize);
    }
  }
  writeJournal();
}

bool TQvlPageManager::FlushesInPlace(const TQvlStorage* storage) {
  if (storage->FScratch) return true;
  // Within a commit over several tables the journal is what the decision commits.
  return storage->FFresh && !storage->FJournal && !storage->FHoldCommit &&
         storage->FEarlyStore == TQvlEarlyStore::esNone && storage->FSpilled.empty();
}

void TQvlPageManager::FinishJournal(TQvlStorage* storage, bool durable) {
  TQvlJournal& journal = *storage->FJournal;
  ThvFileSystem* fs = storage->FFileSystem;
  if (!journal.Applied()) {
    // Through the staging buffer: nothing else uses it meanwhile (the lock is held), and
    // it is the memory the flush's writes have touched already.
    journal.ApplyTo(storage->FFileHdl, FWriteBuffer);
    if (durable && !fs->FileFlush(storage->FFileHdl)) throw EQvlPageManager(CannotWriteTile);
  }
  // Removed only once the file holds the whole flush; until then a failure leaves it to be
  // finished by the next flush or replayed by recovery.
  if (!journal.Remove())
    throw EQvlPageManager("Saving tile: Cannot delete journal " + Quoted(journal.Name()));
  storage->FJournal.reset();
  if (durable) fs->DirectoryFlush(TQvlJournal::DirectoryOf(storage->FName));
  // Whatever was written early went into that flush (an early write finishes a committed
  // journal first), so the file holds it now: such tiles are clean, and those that left
  // the cache are read from the file again.
  for (TQvlStoragePage* t = storage->FFirstModifiedPage; t;) {
    TQvlStoragePage* next = t->FNextModified;
    if (t->FWrittenEarly.load(std::memory_order_relaxed)) {
      storage->RemoveModifiedTile(t);
      SetClean(t);
    }
    t = next;
  }
  ForgetEarlyWrites(storage);
}

void TQvlPageManager::DiscardJournal(TQvlStorage* storage) {
  // An uncommitted journal: nothing below the base size was touched; tiles written beyond
  // it are cut off again.
  std::unique_ptr<TQvlJournal> journal = std::move(storage->FJournal);
  ThvFileSystem* fs = storage->FFileSystem;
  if (!storage->FReadOnly && fs->GetFileSize(storage->FFileHdl) > journal->BaseSize()) {
    try {
      fs->SetFileSize(storage->FFileHdl, journal->BaseSize());
    } catch (const Exception& e) {
      storage->FJournal = std::move(journal);
      throw EQvlPageManager("Saving tile: " + e.Message());
    }
  }
  if (!journal->Remove()) {
    // Left in place it would block the next flush's journal: that flush uses it instead.
    Log(3, "Journal " + Quoted(journal->Name()) + " could not be deleted");
    journal->Reset();
    storage->FJournal = std::move(journal);
  }
}

void TQvlPageManager::LeaveJournal(TQvlStorage* storage) {
  if (!storage->FJournal) return;
  if (storage->FJournal->Committed()) {
    // Its flush reached the file only in part: the journal stays for the next exclusive
    // open or recovery to finish.
    Log(2, "Journal " + Quoted(storage->JournalName()) + " left for recovery");
    storage->FJournal.reset();
    return;
  }
  try {
    DiscardJournal(storage);
  } catch (const Exception& e) {
    Log(3, e.Message());
    storage->FJournal.reset();
  }
}

void TQvlPageManager::DropJournal(TQvlStorage* storage, bool durable) {
  if (!storage->FJournal) return;
  try {
    if (storage->FJournal->Committed())
      FinishJournal(storage, durable); // the file must hold that flush whole
    else
      DiscardJournal(storage);
  } catch (const EQvlPageManager& e) {
    Log(3, e.Message());
    throw;
  }
}

TQvlJournalRecovery TQvlPageManager::RecoverFile(ThvFileSystem* fileSystem,
                                                 const std::string& fileName, int32_t fileHdl) {
  TLock lock(FCriticalSection);
  const std::string name = TQvlJournal::NameFor(fileName);
  const int32_t tileSize = fileSystem->PageSize();
  int32_t hdl = fileSystem->OpenFile(name, fmOpenReadWrite | fmShareExclusive);
  if (!ThvFileSystem::IsValidHandle(hdl)) {
    const int32_t error = fileSystem->LastError();
    // The open already looked the name up: only another failure asks again.
    if (error == OS_ERROR_FILE_NOT_FOUND || error == OS_ERROR_PATH_NOT_FOUND ||
        !fileSystem->FileExists(name))
      return TQvlJournalRecovery::jrNone;
    // Held open elsewhere: its writer is alive after all.
    throw EQvlPageManager("Cannot open journal " + Quoted(name) + ": " +
                          ThvFileSystem::GetErrorMessage(error));
  }
  TQvlJournalRecovery result;
  try {
    TQvlJournalInfo info = TQvlJournal::Inspect(fileSystem, hdl, tileSize);
    switch (info.State) {
    case TQvlJournalState::jsComplete: {
      std::vector<uint8_t> buffer;
      int32_t n = TQvlJournal::Apply(fileSystem, hdl, info, fileHdl, tileSize, buffer);
      // Recovery is rare: the finished flush is made durable before its journal goes.
      if (!fileSystem->FileFlush(fileHdl)) throw EQvlPageManager(CannotWriteTile);
      Log(2, "Journal " + Quoted(name) + " replayed: " + std::to_string(n) + " tiles");
      result = TQvlJournalRecovery::jrReplayed;
      break;
    }
    case TQvlJournalState::jsIncomplete:
      if (info.BaseSize >= 0 && fileSystem->GetFileSize(fileHdl) > info.BaseSize)
        fileSystem->SetFileSize(fileHdl, info.BaseSize);
      Log(2, "Journal " + Quoted(name) + " is incomplete (" + info.Reason + ") and was discarded");
      result = TQvlJournalRecovery::jrDiscarded;
      break;
    default:
      Log(3, "Journal " + Quoted(name) + " is damaged (" + info.Reason + ") and was not applied");
      result = TQvlJournalRecovery::jrDamaged;
      break;
    }
  } catch (const Exception& e) {
    fileSystem->CloseFile(hdl);
    Log(3, e.Message());
    throw EQvlPageManager(e.Message());
  }
  fileSystem->CloseFile(hdl);
  if (!fileSystem->DeleteFile(name))
    throw EQvlPageManager("Cannot delete journal " + Quoted(name) + ": " +
                          ThvFileSystem::GetErrorMessage(fileSystem->LastError()));
  fileSystem->DirectoryFlush(TQvlJournal::DirectoryOf(fileName));
  return result;
}

// ---------------------------------------------------------------------------------------
// Client storage

TQvlClientStorage::TQvlClientStorage(TQvlPageManager* pageManager, ThvCryptor* cryptor,
                                     int32_t clientHdl, ThvFileSystem* fileSystem)
    : FPageManager(pageManager), FFileSystem(fileSystem), FCryptor(cryptor),
      FPageManClientHdl(clientHdl) {
  // Modified tiles are told by a positive client handle: a handle of 0 would lose writes.
  if (clientHdl <= 0)
    throw EQvlPageManager("Client handle " + std::to_string(clientHdl) + " is invalid");
}

std::unique_ptr<TQvlClientStorage>
TQvlClientStorage::CreateSibling(const TQvlClientStorage& storage) {
  return std::make_unique<TQvlClientStorage>(storage.FPageManager, nullptr,
                                             storage.FPageManClientHdl, storage.FFileSystem);
}

TQvlClientStorage::~TQvlClientStorage() {
  try {
    Close();
  } catch (const Exception& e) {
    // The owner did not flush and the last attempt failed too: say so before the
    // changes go.
    std::string text = "Unwritten changes of storage " + Quoted(FName) + " lost: " + e.Message();
    FPageManager->Log(3, text);
    std::cerr << text << '\n';
    TLock lock(FPageManager->CriticalSection());
    try {
      TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
      if (storage->FRefCounter <= 1) {
        while (TQvlStoragePage* tile = storage->FFirstModifiedPage) {
          storage->RemoveModifiedTile(tile);
          FPageManager->SetClean(tile);
        }
        FPageManager->ForgetEarlyWrites(storage);
        FPageManager->LeaveJournal(storage);
      }
      FPageManager->CloseStorage(FPageManClientHdl, FStorageHdl);
    } catch (...) {
    }
  }
}

bool TQvlClientStorage::ReadOnly() const {
  return FStorage && FStorage->FReadOnly;
}
bool TQvlClientStorage::Exclusive() const {
  return FStorage && FStorage->FExclusive;
}

int32_t TQvlClientStorage::TileSize() const {
  return FStorage ? FStorage->TileSize() : FFileSystem->PageSize();
}

void TQvlClientStorage::CheckPageSize(int32_t pageSize) const {
  // Pages must not straddle tile boundaries: a page size divides the tile size or is a
  // multiple of it.
  int32_t tile = TileSize();
  if (pageSize <= 0 || (tile % pageSize != 0 && pageSize % tile != 0))
    throw EQvlPageManager("Page size " + std::to_string(pageSize) + " of storage " + Quoted(FName) +
                          " does not fit the tile size " + std::to_string(tile));
}

void TQvlClientStorage::Attached(TQvlStorageHdl hdl) {
  FStorageHdl = hdl;
  FStorage = FPageManager->GetStorage(hdl);
  if (!FWorkPage) FWorkPage = CreatePageSite();
}

void TQvlClientStorage::NewStorage(bool fresh) {
  TLock lock(FPageManager->CriticalSection());
  if (FPageSize != 0) CheckPageSize(FPageSize);
  TQvlStorageHdl hdl = FPageManager->CreateStorage(FFileSystem, FName, FCryptor);
  Attached(hdl);
  FStorage->FFresh = fresh;
  if (FPageSize == 0) FPageSize = FStorage->TileSize();
  FStorage->FPageSize = FPageSize;
}

void TQvlClientStorage::Open(bool readOnly, bool exclusive) {
  TLock lock(FPageManager->CriticalSection());
  if (FPageSize != 0) CheckPageSize(FPageSize);
  TQvlStorageHdl hdl = FPageManager->OpenStorage(FFileSystem, FName, FCryptor, exclusive, readOnly);
  Attached(hdl);
  if (FStorage->FPageSize != 0)
    FPageSize = FStorage->FPageSize;
  else if (FPageSize != 0)
    FStorage->FPageSize = FPageSize;
  else
    FPageSize = FStorage->FPageSize = FStorage->TileSize();
}

void TQvlClientStorage::Close() {
  if (!IsOpen()) {
    FWorkPage.reset();
    return;
  }
  TLock lock(FPageManager->CriticalSection());
  if (FWorkPage) FWorkPage->UnloadPage();
  FPageManager->CloseStorage(FPageManClientHdl, FStorageHdl);
  FWorkPage.reset();
  FStorageHdl = 0;
  FStorage = nullptr;
}

int64_t TQvlClientStorage::Size() const {
  return FStorage ? int64_t(FStorage->FTileCount) * FStorage->TileSize() - FStorage->FShortBy : 0;
}

int32_t TQvlClientStorage::PageCount() const {
  if (FPageSize <= 0) return 0;
  return int32_t((Size() + FPageSize - 1) / FPageSize);
}

void TQvlClientStorage::SetPageCount(int32_t pageCount) {
  TLock lock(FPageManager->CriticalSection());
  TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
  int32_t tileSize = storage->TileSize();
  int32_t tiles = int32_t((int64_t(pageCount) * FPageSize - 1) / tileSize + 1);
  if (tiles == storage->FTileCount) return;
  storage->FTileCount = tiles;
  storage->FShortBy = 0;
  storage->FChangeCount.fetch_add(1, std::memory_order_relaxed);
  if (FWorkPage) FWorkPage->UnloadPage();
  FPageManager->CutTiles(storage, tiles);
}

void TQvlClientStorage::SetPageSize(int32_t pageSize) {
  CheckPageSize(pageSize);
  if (IsOpen()) {
    TLock lock(FPageManager->CriticalSection());
    TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
    if (storage->TilesPerPageFor(pageSize) != storage->TilesPerPage()) {
      // The discard below would drop modified buffers: write them first.
      if (storage->FFirstModifiedPage || storage->FJournal)
        FPageManager->FlushStorage(storage, DurableFlush());
      FPageManager->DiscardTiles(storage);
    }
    storage->FPageSize = pageSize;
  }
  FPageSize = pageSize;
}

void TQvlClientStorage::Flush() {
  TLock lock(FPageManager->CriticalSection());
  FPageManager->FlushStorage(FPageManager->GetStorage(FStorageHdl), DurableFlush());
}

void TQvlClientStorage::SetHoldCommit(bool hold) {
  TLock lock(FPageManager->CriticalSection());
  FPageManager->GetStorage(FStorageHdl)->FHoldCommit = hold;
}

int32_t TQvlClientStorage::PreparedTileCount() const {
  TLock lock(FPageManager->CriticalSection());
  const TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
  return storage->FPrepared ? storage->FTileCount : -1;
}

std::string TQvlClientStorage::JournalName() const {
  return FPageManager->GetStorage(FStorageHdl)->JournalName();
}

void TQvlClientStorage::CommitPrepared() {
  TLock lock(FPageManager->CriticalSection());
  FPageManager->CommitPreparedStorage(FPageManager->GetStorage(FStorageHdl), DurableFlush());
}

void TQvlClientStorage::Abandon() noexcept {
  if (!IsOpen()) return;
  try {
    Undo();
    Close();
  } catch (...) {
    // The failure that made the caller give up is the one it reports.
  }
}

void TQvlClientStorage::Undo() {
  TLock lock(FPageManager->CriticalSection());
  TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
  storage->FHoldCommit = false;
  storage->FPrepared = false;
  storage->FChangeCount.fetch_add(1, std::memory_order_relaxed);
  // When the journal can be neither finished nor discarded (a full disk), it stays for the
  // recovery of the next open; the changes are dropped all the same, so nothing of them
  // is written later one file at a time.
  std::string failure;
  try {
    FPageManager->DropJournal(storage, DurableFlush());
  } catch (const EQvlPageManager& e) {
    failure = e.Message();
    storage->FJournal.reset();
  }
  storage->ForEachCachedTile([&](TQvlStoragePage* tile) {
    if (tile->FClientHdl.load(std::memory_order_relaxed) <= 0) return false;
    if (tile->FLocks > 0) {
      tile->FClientHdl = -1;
      return false;
    }
    FPageManager->RecycleTile(tile);
    return true;
  });
  storage->FFirstModifiedPage = nullptr;
  FPageManager->ForgetEarlyWrites(storage);
  storage->UpdateTileCount();
  // Tiles written early beyond the old end went with the journal's discard.
  FPageManager->CutTiles(storage, storage->FTileCount);
  if (!failure.empty()) throw EQvlPageManager(failure);
}

void TQvlClientStorage::Invalidate() {
  TLock lock(FPageManager->CriticalSection());
  TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
  FPageManager->DropJournal(storage, DurableFlush());
  FPageManager->ForgetEarlyWrites(storage);
  FPageManager->DiscardTiles(storage);
  storage->UpdateTileCount();
}

TQvlJournalRecovery TQvlClientStorage::RecoverJournal() {
  TLock lock(FPageManager->CriticalSection());
  TQvlStorage* storage = FPageManager->GetStorage(FStorageHdl);
  if (storage->FJournal) return TQvlJournalRecovery::jrNone; // our own flush's
  int32_t hdl = storage->FFileHdl;
  if (storage->FReadOnly) {
    hdl = FFileSystem->OpenFile(FName, fmOpenReadWrite | fmShareDenyNone);
    if (!ThvFileSystem::IsValidHandle(hdl))
      throw EQvlPageManager("Recovering storage " + Quoted(FName) + ": " +
                            ThvFileSystem::GetErrorMessage(FFileSystem->LastError()));
  }
  TQvlJournalRecovery result;
  try {
    result = FPageManager->RecoverFile(FFileSystem, FName, hdl);
  } catch (...) {
    if (hdl != storage->FFileHdl) FFileSystem->CloseFile(hdl);
    throw;
  }
  if (hdl != storage->FFileHdl) FFileSystem->CloseFile(hdl);
  if (result == TQvlJournalRecovery::jrNone) return result;
  storage->FChangeCount.fetch_add(1, std::memory_order_relaxed);
  // What this process cached may predate the finished flush; modified tiles are kept.
  storage->ForEachCachedTile([&](TQvlStoragePage* tile) {
    if (tile->FClientHdl.load(std::memory_order_relaxed) != 0) return false;
    if (tile->FLocks > 0) {
      tile->FClientHdl = -1;
      return false;
    }
    FPageManager->RecycleTile(tile);
    return true;
  });
  storage->UpdateTileCount();
  return result;
}

void TQvlClientStorage::UpdateDir() {
  FPageManager->UpdateStorageDir(FStorageHdl);
}

std::unique_ptr<TQvlStoragePageSite> TQvlClientStorage::CreatePageSite() {
  return std::make_unique<TQvlStoragePageSite>(this);
}

std::unique_ptr<TQvlStoragePageSite> TQvlClientStorage::ReadPage(int32_t pageNo) {
  auto site = CreatePageSite();
  site->LoadPage(pageNo);
  return site;
}

std::unique_ptr<TQvlStoragePageSite> TQvlClientStorage::NewPage(int32_t pageNo) {
  auto site = CreatePageSite();
  site->InitPage(pageNo);
  return site;
}

int32_t TQvlClientStorage::ReadDirect(int64_t pos, void* buffer, int32_t size) {
  return FFileSystem->FileRead(FPageManager->GetStorage(FStorageHdl)->FFileHdl, pos, buffer, size);
}

int32_t TQvlClientStorage::WriteDirect(int64_t pos, const void* buffer, int32_t size) {
  return FFileSystem->FileWrite(FPageManager->GetStorage(FStorageHdl)->FFileHdl, pos, buffer, size);
}

// ---------------------------------------------------------------------------------------
// Page site

TQvlStoragePageSite::TQvlStoragePageSite(TQvlClientStorage* clientStorage)
    : FClientStorage(clientStorage) {}

TQvlStoragePageSite::~TQvlStoragePageSite() {
  if (FStorageTile) {
    TLock lock(FClientStorage->PageManager()->CriticalSection());
    ReleaseTile();
  }
}

std::unique_ptr<TQvlStoragePageSite> TQvlStoragePageSite::CreateSibling() const {
  return std::make_unique<TQvlStoragePageSite>(FClientStorage);
}

void TQvlStoragePageSite::ReleaseTile() {
  TQvlStoragePage* tile = FStorageTile;
  FStorageTile = nullptr;
  if (!tile) return;
  if (--tile->FLocks > 0) return;
  TQvlPageManager* pm = FClientStorage->PageManager();
  if (tile->FClientHdl.load(std::memory_order_relaxed) >= 0) return;
  if (tile->FStorageHdl != 0) pm->GetStorage(tile->FStorageHdl)->RemoveCachedTile(tile);
  pm->RecycleTile(tile);
}

void TQvlStoragePageSite::RaiseInvalidPage(int32_t pageNo) {
  FClientStorage->PageManager()->RaiseError("Loading page " + std::to_string(pageNo) +
                                                " of storage " + Quoted(FClientStorage->Name()),
                                            "Page no is invalid");
}

void TQvlStoragePageSite::AttachTile(bool create) {
  TQvlStorage* storage = FClientStorage->Storage();
  if (!storage) RaiseInvalidPage(FPageNo);
  const int64_t tileSize = storage->TileSize();
  const int64_t pageSize = FClientStorage->PageSize();
  const int32_t k = storage->TilesPerPage();
  const int64_t pos = int64_t(FPageNo) * pageSize;
  const int32_t firstTile = int32_t(pos / tileSize / k * k);
  const int32_t bufferSize = int32_t(k * tileSize);
  const int32_t offset = pageSize <= tileSize ? int32_t(pos % tileSize) : 0;
  TQvlStoragePage* tile = FStorageTile;
  if (tile && tile->FClientHdl.load(std::memory_order_relaxed) >= 0 && tile->FTileNo == firstTile &&
      tile->FMemorySize == bufferSize && FTileOffset == offset)
    return;
  TQvlPageManager* pm = FClientStorage->PageManager();
  TLock lock(pm->CriticalSection());
  if (tile && (tile->FTileNo != firstTile || tile->FMemorySize != bufferSize ||
               tile->FClientHdl.load(std::memory_order_relaxed) < 0)) {
    if (tile->FMemorySize != bufferSize && tile->FClientHdl == 0 && tile->FLocks == 1) {
      storage->RemoveCachedTile(tile);
      tile->FClientHdl = -1;
    }
    ReleaseTile();
  }
  if (!FStorageTile) {
    TQvlStoragePage* pinned = nullptr;
    if (firstTile < storage->FTileCount)
      pinned = pm->ReadStorageTile(FClientStorage->ClientHdl(), FClientStorage->StorageHdl(),
                                   firstTile, k);
    else if (create)
      pinned = pm->NewStorageTile(FClientStorage->ClientHdl(), FClientStorage->StorageHdl(),
                                  firstTile, k);
    if (pinned) {
      ++pinned->FLocks;
      FStorageTile = pinned;
    }
  }
  FTileOffset = offset;
}

void TQvlStoragePageSite::LoadPage(int32_t pageNo) {
  TQvlStorage* storage = FClientStorage->Storage();
  if (pageNo == FPageNo && FStorageTile && storage &&
      FStorageTile->FClientHdl.load(std::memory_order_relaxed) >= 0 &&
      FStorageTile->FMemorySize == storage->TilesPerPage() * storage->TileSize())
    return;
  TLock lock(FClientStorage->PageManager()->CriticalSection());
  if (pageNo < 0 || pageNo >= FClientStorage->PageCount()) RaiseInvalidPage(pageNo);
  FPageNo = pageNo;
  AttachTile(false);
  if (!FStorageTile) RaiseInvalidPage(pageNo);
}

void TQvlStoragePageSite::InitPage(int32_t pageNo) {
  // Tile numbers are 32-bit: a page beyond them cannot be mapped.
  if (pageNo < 0 ||
      (int64_t(pageNo) + 1) * PageSize() / FClientStorage->TileSize() >= int64_t(INT32_MAX))
    RaiseInvalidPage(pageNo);
  FPageNo = pageNo;
  AttachTile(true);
}

void TQvlStoragePageSite::UnloadPage() {
  if (FStorageTile) {
    TLock lock(FClientStorage->PageManager()->CriticalSection());
    ReleaseTile();
  }
  FPageNo = -1;
}

void TQvlStoragePageSite::MovePage(int32_t pageNo) {
  if (pageNo == FPageNo) return;
  TLock lock(FClientStorage->PageManager()->CriticalSection());
  TQvlStoragePageSite* work = FClientStorage->WorkPage();
  work->LoadPage(FPageNo);
  InitPage(pageNo);
  std::memmove(Memory(), work->Memory(), size_t(PageSize()));
  Modify();
}

void TQvlStoragePageSite::Reattach() {
  if (FPageNo < 0) RaiseInvalidPage(FPageNo);
  AttachTile(false);
  if (!FStorageTile) RaiseInvalidPage(FPageNo);
}

void TQvlStoragePageSite::ModifySlow() {
  TLock lock(FClientStorage->PageManager()->CriticalSection());
  // Bytes written early are changed now: they must be written again.
  TQvlPageManager* pm = FClientStorage->PageManager();
  FStorageTile->FWrittenEarly = false;
  if (FStorageTile->FClientHdl.load(std::memory_order_relaxed) == 0) {
    pm->MarkModified(FStorageTile);
    FStorageTile->FClientHdl = FClientStorage->ClientHdl();
  }
  if (FStorageTile->FStorageHdl != 0) pm->Place(FStorageTile);
}

uint64_t TQvlStoragePageSite::VerifiedBit(int32_t kind) const {
  // Most pages fill their tile: no division on the way of every page visit.
  const int32_t page = FTileOffset == 0 ? 0 : FTileOffset / std::max(1, FClientStorage->PageSize());
  const int32_t bit = page * 2 + (kind & 1);
  return bit < 64 ? uint64_t(1) << bit : 0;
}

bool TQvlStoragePageSite::Verified(int32_t kind) {
  EnsureValid();
  const uint64_t bit = VerifiedBit(kind);
  return bit != 0 && (FStorageTile->FVerified.load(std::memory_order_relaxed) & bit) != 0;
}

void TQvlStoragePageSite::SetVerified(int32_t kind) {
  EnsureValid();
  FStorageTile->FVerified.fetch_or(VerifiedBit(kind), std::memory_order_relaxed);
}

void TQvlStoragePageSite::RaiseOutsidePage(int32_t offset) {
  FClientStorage->PageManager()->RaiseError("Accessing page " + std::to_string(FPageNo) +
                                                " of storage " + Quoted(FClientStorage->Name()),
                                            "Offset " + std::to_string(offset) +
                                                " is outside the page");
}

uint32_t TQvlStoragePageSite::ReadInt8(int32_t offset) {
  CheckRange(offset, 1);
  return *GetAddress(offset);
}

std::string TQvlStoragePageSite::ReadWPAnsiString(int32_t offset) {
  int32_t len = int16_t(ReadInt16(offset));
  if (len <= 0) return {};
  CheckRange(offset + 2, len);
  const uint8_t* p = GetAddress(offset + 2);
  return std::string(reinterpret_cast<const char*>(p), size_t(len));
}

std::u16string TQvlStoragePageSite::ReadWPWideString(int32_t offset) {
  int32_t len = int16_t(ReadInt16(offset));
  if (len <= 0) return {};
  CheckRange(offset + 2, 2 * len);
  const uint8_t* p = GetAddress(offset + 2);
  std::u16string s(size_t(len), u'\0');
  for (int32_t i = 0; i < len; ++i)
    s[size_t(i)] = LoadLE<char16_t>(p + 2 * i);
  return s;
}

void TQvlStoragePageSite::WriteInt8(int32_t offset, uint8_t value) {
  CheckRange(offset, 1);
  *GetAddress(offset) = value;
  Modify();
}

void TQvlStoragePageSite::WriteInt16(int32_t offset, uint16_t value) {
  CheckRange(offset, 2);
  StoreLE(GetAddress(offset), value);
  Modify();
}

void TQvlStoragePageSite::WriteInt32(int32_t offset, int32_t value) {
  CheckRange(offset, 4);
  StoreLE(GetAddress(offset), value);
  Modify();
}

void TQvlStoragePageSite::WriteWPAnsiString(int32_t offset, const std::string& value) {
  int32_t len = int32_t(value.size());
  if (len > 32767) len = 32767;
  CheckRange(offset, len + 2);
  WriteInt16(offset, uint16_t(len));
  std::memcpy(GetAddress(offset + 2), value.data(), size_t(len));
  Modify();
}

void TQvlStoragePageSite::WriteWPAnsiString(const std::string& value, int32_t& offset) {
  WriteWPAnsiString(offset, value);
  offset += int32_t(std::min<size_t>(value.size(), 32767)) + 2;
}

void TQvlStoragePageSite::WriteWPWideString(int32_t offset, const std::u16string& value) {
  int32_t len = int32_t(value.size());
  if (len > 32767) len = 32767;
  CheckRange(offset, 2 * len + 2);
  WriteInt16(offset, uint16_t(len));
  uint8_t* p = GetAddress(offset + 2);
  for (int32_t i = 0; i < len; ++i)
    StoreLE(p + 2 * i, value[size_t(i)]);
  Modify();
}

void TQvlStoragePageSite::WriteWPWideString(const std::u16string& value, int32_t& offset) {
  WriteWPWideString(offset, value);
  offset += 2 * int32_t(std::min<size_t>(value.size(), 32767)) + 2;
}

void TQvlStoragePageSite::Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count) {
  CheckRange(offsetFrom, count);
  CheckRange(offsetTo, count);
  std::memmove(GetAddress(offsetTo), GetAddress(offsetFrom), size_t(count));
  Modify();
}

void TQvlStoragePageSite::CopyFrom(const void* source, int32_t offsetFrom, int32_t offsetTo,
                                   int32_t count) {
  CheckRange(offsetTo, count);
  std::memmove(GetAddress(offsetTo), static_cast<const uint8_t*>(source) + offsetFrom,
               size_t(count));
  Modify();
}

void TQvlStoragePageSite::CopyFrom(TQvlStoragePageSite& source, int32_t offsetFrom,
                                   int32_t offsetTo, int32_t count) {
  source.CheckRange(offsetFrom, count);
  CopyFrom(source.GetAddress(offsetFrom), 0, offsetTo, count);
}

void TQvlStoragePageSite::CopyTo(int32_t offsetFrom, void* dest, int32_t offsetTo, int32_t count) {
  CheckRange(offsetFrom, count);
  std::memmove(static_cast<uint8_t*>(dest) + offsetTo, GetAddress(offsetFrom), size_t(count));
}
