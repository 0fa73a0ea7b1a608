/*
 * Keeps a tree of directories and files inside one container file that is cut into tiles, which an
 * allocation table links into chains. ThvCompoundFileIntf is the view of one user: it turns
 * handles and paths into calls on a ThvCompoundFileImpl, which several users in the process may
 * share. That object opens a read or write bracket, resolves the path and passes the bytes to
 * virtual files, which cache tiles in slots. Changes wait in the slots until Commit gives new
 * tiles a place, writes a journal and then writes the container. A critical section guards the
 * cache between threads, lock bytes in the header guard the container between processes, and a
 * change counter tells a process that its cache is stale.
 */
#include "hvCompoundFile.h"

#include "QvlCommon.h"
#include "hvCompoundFileParts.h"
#include "hvCrc.h"

#include "AnsiCodePage.h"
#include "OsFile.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

#include <cmath>
#include <ctime>
#include <unicode/uchar.h>

namespace {

// Byte offsets of 32-bit little-endian fields in tile 0. The allocation table follows the header
// at MasterHeaderSize, so the successor of tile t lies at 1024 + 4 * t, that of tile 5 at 1044.
constexpr int hdrMagic = 0;
constexpr int hdrVersion = 4;
constexpr int hdrTileSize = 8;
constexpr int hdrTileCount = 12;
constexpr int hdrRootSize = 16;
constexpr int hdrFreeHead = 20;
// Raised when a write begins and compared with the value on disk whenever a physical lock is
// taken.
constexpr int hdrCounter = 24;
constexpr int64_t LockBytesStart = 768;
constexpr int64_t LockBytesCount = 10;
constexpr int64_t MasterHeaderSize = 1024;
// With sleeps of 10 to 19 ms, a refused physical lock is given up after roughly one to two
// seconds.
constexpr int MaxLockSleeps = 100;

// Besides the operating-system codes: a rename into another directory.
constexpr int32_t errNotSameDevice = 1;

void RandomSleep() {
  // Seeded per thread from the clock, so that waiting threads and processes do not retry in step.
  thread_local std::minstd_rand rng(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 10));
}

// The process-wide list of shared implementation objects.
struct TSharedList {
  // Also held by ThvCompoundFileIntf::Open and Close while they work, so an object cannot be
  // joined by one user while another closes it.
  std::mutex Mutex;
  // Weak pointers: the list finds a shared object but does not keep it alive.
  std::vector<std::pair<std::string, std::weak_ptr<ThvCompoundFileImpl>>> Items;
};

// Never destroyed: a container is still closed after the static objects made after it
// are gone (sessions left open when the process ends).
TSharedList& SharedList() {
  static TSharedList& list = *new TSharedList;
  return list;
}

// Two names of one container compare equal after making them absolute and normal.
std::string FileKey(const std::string& fileName) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(fileName, ec), ec);
  // When the path cannot be resolved, the name as given serves as the key.
  return ec ? fileName : p.string();
}

// A name without directory lies in the root.
std::string RootedName(const std::string& fileName) {
  return fileName.empty() || IsAbsolutePath(fileName) ? fileName : "\\" + fileName;
}

// A directory search in progress: the directory's path and the name pattern.
struct TFindState {
  // Kept as names, not as a directory object, because the object may be gone by the time of the
  // next FindNextFile, which resolves the path again.
  std::vector<std::string> Dirs;
  std::string Pattern;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Directory entries

void ThvDirEntry::Encode(uint8_t* out) const {
  // The zeros also end a short name. The layout is name 0 to 79, Attr at 80, Size at 81, Created
  // at 89, Modified at 97 and FirstTile at 105, which makes 109 bytes.
  std::memset(out, 0, hvDirEntrySize);
  std::memcpy(out, Name.data(), std::min<size_t>(Name.size(), hvMaxEntryNameLength));
  out[80] = Attr;
  StoreLE<uint64_t>(out + 81, static_cast<uint64_t>(Size));
  StoreLE<uint64_t>(out + 89, std::bit_cast<uint64_t>(Created));
  StoreLE<uint64_t>(out + 97, std::bit_cast<uint64_t>(Modified));
  StoreLE<uint32_t>(out + 105, static_cast<uint32_t>(FirstTile));
}

ThvDirEntry ThvDirEntry::Decode(const uint8_t* in) {
  ThvDirEntry e;
  const void* zero = std::memchr(in, 0, 80);
  // A name that fills its field has no terminating zero and gets the greatest length.
  size_t len = zero ? static_cast<const uint8_t*>(zero) - in : hvMaxEntryNameLength;
  e.Name.assign(reinterpret_cast<const char*>(in), len);
  e.Attr = in[80];
  e.Size = static_cast<int64_t>(LoadLE<uint64_t>(in + 81));
  // The dates are doubles, kept by their bit pattern and not converted.
  e.Created = std::bit_cast<double>(LoadLE<uint64_t>(in + 89));
  e.Modified = std::bit_cast<double>(LoadLE<uint64_t>(in + 97));
  // Read as signed: FF FF FF FF becomes -1, and a negative number means the file has no tile.
  e.FirstTile = static_cast<int32_t>(LoadLE<uint32_t>(in + 105));
  return e;
}

// ---------------------------------------------------------------------------------------
// Lock thread: every 50 ms releases the physical locks no client needs, when it can
// enter the critical section without waiting.

class ThvCompoundFileThread {
public:
  explicit ThvCompoundFileThread(ThvCompoundFileImpl* owner) : FOwner(owner) {
    // Started in the body, when the members Run uses have been constructed.
    FThread = std::thread([this] { Run(); });
  }
  ~ThvCompoundFileThread() {
    // Destroying a std::thread that is still joinable would end the process.
    if (FThread.joinable()) Stop();
  }

  // Stops the thread and waits for it; answers the message of an exception that ended
  // it, empty when none did.
  std::string Stop() {
    {
      // The flag changes under the mutex; otherwise Run could test it, miss the notification and
      // sleep out its full interval.
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    // After the join no other thread touches FError, so it is read without the mutex.
    if (FThread.joinable()) FThread.join();
    return FError;
  }

private:
  void Run() {
    std::unique_lock lock(FMutex);
    while (!FStop) {
      // Returns early when Stop sets the flag, otherwise after the interval; the predicate keeps a
      // spurious wake-up from ending the wait.
      FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FStop; });
      if (FStop) break;
      // The mutex is free while the owner works, so Stop can set its flag at once and then waits
      // in join.
      lock.unlock();
      try {
        FOwner->TryReleaseLocks();
      } catch (const std::exception& e) {
        // The exception ends the loop and its text is kept for Close. A failed flush does not
        // arrive here, since ReleaseLocks catches it; a lock that could not be downgraded does.
        FError = e.what();
        // An empty text would read as "no error" in Stop.
        if (FError.empty()) FError = "Compound file lock thread failed.";
        lock.lock();
        break;
      }
      lock.lock();
    }
  }

  ThvCompoundFileImpl* FOwner;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::string FError;
  std::thread FThread;
};

// ---------------------------------------------------------------------------------------
// Virtual files

ThvVirtualFile::ThvVirtualFile(ThvCompoundFileImpl* compoundFile, ThvVirtualDirectory* directory,
                               int32_t dirIndex)
    : FCompoundFile(compoundFile), FDirectory(directory), FDirIndex(dirIndex) {}

void ThvVirtualFile::LoadEntry() {
  ThvDirEntry e = FDirectory->ReadEntry(FDirIndex);
  // FSize uses a negative value for "not loaded", so a negative size must not get in from the
  // file.
  if (e.Size < 0) FCompoundFile->Damaged("negative file size");
  // No chain is longer than the container: a larger size is damage, never a size to
  // allocate for.
  if (e.Size > static_cast<int64_t>(FCompoundFile->TileCount()) * hvCompoundTileSize)
    FCompoundFile->Damaged("file size larger than its tile chain");
  // Whatever negative number the entry holds, memory uses the one value hvNoTile for "no tile".
  FStartPageNo = e.FirstTile < 0 ? hvNoTile : e.FirstTile;
  FSize = e.Size;
  // The chain is read again link by link when it is needed.
  FChain.clear();
  FChainDone = false;
}

void ThvVirtualFile::StoreEntry() {
  ThvDirEntry e = FDirectory->ReadEntry(FDirIndex);
  // In an entry, "no tile" is written as -1, not as hvNoTile.
  int32_t first = FStartPageNo < 0 ? -1 : FStartPageNo;
  // An entry that already fits is not written, so its directory tile is not marked as modified.
  if (e.FirstTile == first && e.Size == FSize) return;
  // Any negative first tile means the same, so an entry with a negative value other than -1 is not
  // rewritten for that alone.
  if (e.FirstTile < 0 && first < 0 && e.Size == FSize) return;
  e.FirstTile = first;
  e.Size = FSize;
  e.Modified = NowDateTime();
  // This changes a tile of the parent directory and can lengthen it, so the parent may need its
  // own Prepare afterwards; PrepareAll repeats for that reason.
  FDirectory->WriteEntry(FDirIndex, e);
}

int64_t ThvVirtualFile::Size() {
  // Discard leaves -1 here, which makes the next call read the entry again.
  if (FSize < 0) LoadEntry();
  return FSize;
}

// Adds one more tile to the known part of the chain and answers false at its end. The chain is
// thus read as far as somebody needs it, and FChainDone spares looking up the end twice.
bool ThvVirtualFile::ExtendChain() {
  if (FChainDone) return false;
  if (FChain.empty()) {
    if (FSize < 0) LoadEntry();
    if (FStartPageNo < 0) {
      FChainDone = true;
      return false;
    }
    // Tile 0 starts the allocation table and nothing else; other files may start at 1, which is
    // the root directory, or above.
    FCompoundFile->CheckTileNo(FStartPageNo, this == FCompoundFile->FMasterFile ? 0 : 1);
    FChain.push_back(FStartPageNo);
    return true;
  }
  // Finding the successor of a table tile reads the table itself. If that entry lay in a table
  // tile not yet reached, this method would call itself without end; the flag turns that into an
  // error.
  if (FExtending) FCompoundFile->Damaged("allocation table refers to itself");
  // A chain without repetition cannot have more tiles than the container, so reaching that number
  // proves a loop.
  if (static_cast<int64_t>(FChain.size()) >= FCompoundFile->TileCount())
    FCompoundFile->Damaged("tile chain loops");
  FExtending = true;
  int32_t next;
  try {
    next = FCompoundFile->Successor(FChain.back());
  } catch (...) {
    // The flag must also fall on an error; otherwise the next attempt would report a damaged table
    // instead of the real cause.
    FExtending = false;
    throw;
  }
  FExtending = false;
  if (next < 0) {
    FChainDone = true;
    return false;
  }
  // Tiles 0 and 1 can start a chain but not continue one.
  FCompoundFile->CheckTileNo(next, 2);
  FChain.push_back(next);
  return true;
}

// Reads the chain as far as the index asked for. Ending before it means that the size in the entry
// promises more tiles than are linked.
int32_t ThvVirtualFile::ChainTile(int64_t index) {
  while (static_cast<int64_t>(FChain.size()) <= index)
    if (!ExtendChain()) FCompoundFile->Damaged("tile chain shorter than its file");
  return FChain[index];
}

int64_t ThvVirtualFile::ChainLength() {
  // Follows the chain to its end and counts placed tiles; slots marked New are not in it yet.
  while (ExtendChain()) {
  }
  return static_cast<int64_t>(FChain.size());
}

// Answers the cached tile or reads it from the container. A reference holds only until the next
// call, which may drop clean slots, so Read and Write finish with one tile before asking for the
// next.
ThvTileSlot& ThvVirtualFile::Slot(int64_t index) {
  auto it = FSlots.find(index);
  if (it != FSlots.end()) return it->second;
  if (FSlots.size() >= MaxCachedSlots) DropCleanSlots();
  // Looked up before a slot is made, so a chain that is too short leaves nothing in the cache.
  int32_t tileNo = ChainTile(index);
  ThvTileSlot slot;
  slot.TileNo = tileNo;
  slot.Data.assign(hvCompoundTileSize, 0);
  FCompoundFile->ReadTile(tileNo, slot.Data.data());
  return FSlots.emplace(index, std::move(slot)).first->second;
}

void ThvVirtualFile::DropCleanSlots() {
  for (auto it = FSlots.begin(); it != FSlots.end();) {
    // New and modified slots hold the only copy of their bytes. The locked slot is the header
    // tile, which HeaderInt expects to find without loading it.
    if (it->second.New || it->second.Modified || it->second.Locked)
      ++it;
    else
      it = FSlots.erase(it);
  }
}

int32_t ThvVirtualFile::Read(int64_t pos, void* data, int32_t count) {
  int64_t size = Size();
  // At or behind the end nothing is read; a request that crosses the end is shortened to what the
  // file has.
  if (pos >= size || count <= 0) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - pos));
  auto* out = static_cast<uint8_t*>(data);
  for (int32_t done = 0; done < n;) {
    int64_t p = pos + done;
    int32_t off = static_cast<int32_t>(p % hvCompoundTileSize);
    // With 8192-byte tiles, 500 bytes from position 8000 are copied as 192 bytes from tile 0 and
    // 308 bytes from tile 1.
    int32_t chunk = std::min(n - done, hvCompoundTileSize - off);
    ThvTileSlot& slot = Slot(p / hvCompoundTileSize);
    std::memcpy(out + done, slot.Data.data() + off, chunk);
    done += chunk;
  }
  return n;
}

int32_t ThvVirtualFile::Write(int64_t pos, const void* data, int32_t count) {
  // A write may begin inside the file or exactly at its end, but not behind it, so no gap arises.
  // SetSize appends zeros to get there.
  if (pos > Size() || count <= 0) return 0;
  auto* in = static_cast<const uint8_t*>(data);
  for (int32_t done = 0; done < count;) {
    int64_t p = pos + done;
    int64_t index = p / hvCompoundTileSize;
    int32_t off = static_cast<int32_t>(p % hvCompoundTileSize);
    int32_t chunk = std::min(count - done, hvCompoundTileSize - off);
    // A full cache is written out first (the cache holds at most so many tiles).
    if (!FSlots.count(index)) FCompoundFile->MakeRoom();
    // Taken after MakeRoom, which may drop clean slots and would leave an earlier pointer
    // dangling.
    ThvTileSlot* slot;
    // Only an end that falls on a tile boundary needs a new tile. With 8192-byte tiles, a file of
    // 8192 bytes gets a new slot with index 1, while one of 8193 bytes goes on in the slot it has.
    if (p == FSize && off == 0 && !FSlots.count(index)) {
      // A new tile at the end: it gets its place in the chain with the next flush.
      ThvTileSlot fresh;
      fresh.TileNo = hvNoTile;
      fresh.Data.assign(hvCompoundTileSize, 0);
      fresh.New = true;
      slot = &FSlots.emplace(index, std::move(fresh)).first->second;
    } else {
      slot = &Slot(index);
    }
    std::memcpy(slot->Data.data() + off, in + done, chunk);
    slot->Modified = true;
    done += chunk;
    if (p + chunk > FSize) {
      FSize = p + chunk;
      // Makes the next flush store the new size in the directory entry.
      FEntryDirty = true;
    }
  }
  return count;
}

void ThvVirtualFile::SetSize(int64_t size) {
  int64_t old = Size();
  // An unchanged size leaves the entry and its date alone.
  if (size == old) return;
  if (size > old) {
    // Lengthening appends zeros, so that no bytes of an earlier, longer life reappear.
    std::vector<uint8_t> zeros(hvCompoundTileSize, 0);
    for (int64_t p = old; p < size;) {
      // The first piece fills up the last tile and the others are whole tiles. Growing from 10000
      // to 20000 with 8192-byte tiles writes 6384 and then 3616 bytes.
      int32_t chunk = static_cast<int32_t>(std::min<int64_t>(
          size - p, hvCompoundTileSize - static_cast<int32_t>(p % hvCompoundTileSize)));
      Write(p, zeros.data(), chunk);
      p += chunk;
    }
    return;
  }
  // Tiles not yet placed follow the chain's placed ones, so dropping those beyond the new
  // end leaves a chain that ReleaseChain can cut.
  int64_t keep = (size + hvCompoundTileSize - 1) / hvCompoundTileSize;
  // Slots behind the new end go even when modified: their tiles are about to be freed and may
  // belong to another file by the time of a flush.
  for (auto it = FSlots.begin(); it != FSlots.end();)
    it = it->first >= keep ? FSlots.erase(it) : std::next(it);
  // Tiles to keep are rounded up before: with 8192-byte tiles, 8193 bytes keep two and 0 bytes
  // keep none.
  FCompoundFile->ReleaseChain(*this, keep);
  FSize = size;
  FEntryDirty = true;
}

// True while dropping this object would lose something that is not in the container yet.
bool ThvVirtualFile::HasModified() const {
  if (FEntryDirty) return true;
  for (auto& [index, slot] : FSlots)
    if (slot.New || slot.Modified) return true;
  return false;
}

// A tile that is merely modified already has its place, so only new tiles and a changed entry need
// preparing.
bool ThvVirtualFile::NeedsPrepare() const {
  if (FEntryDirty) return true;
  for (auto& [index, slot] : FSlots)
    if (slot.New) return true;
  return false;
}

void ThvVirtualFile::Prepare() {
  // New tiles in the order of their index, which is the order of the chain.
  for (auto& [index, slot] : FSlots) {
    if (!slot.New) continue;
    int64_t length = ChainLength();
    // Index 3 can only follow three placed tiles; anything else would link the tile at the wrong
    // place.
    if (length != index) FCompoundFile->Damaged("new tile does not follow its chain");
    // AllocateTile also links the new tile behind the one given; -1 starts a new chain.
    int32_t tile = FCompoundFile->AllocateTile(length > 0 ? FChain.back() : -1);
    if (length == 0) FStartPageNo = tile;
    FChain.push_back(tile);
    // AllocateTile gave the tile the end mark, so the end of the chain is known without reading
    // the table.
    FChainDone = true;
    slot.TileNo = tile;
    slot.New = false;
  }
  // Comes after the loop, because the first tile may have been assigned only there.
  StoreEntry();
  FEntryDirty = false;
}

// Forgets tiles, chain and size, including changes not yet written. The object itself stays usable
// and loads its entry again when its size is asked for.
void ThvVirtualFile::Discard() {
  FSlots.clear();
  FChain.clear();
  FChainDone = false;
  FSize = -1;
  FEntryDirty = false;
}

// The allocation table: its size follows the tile count; its first tile holds the header.

void ThvMasterFile::LoadEntry() {
  FStartPageNo = 0;
  // With 2 tiles the table file is 1024 + 8 = 1032 bytes long. SetHeaderInt calls this again
  // whenever the tile count changes.
  FSize = MasterHeaderSize + 4 * static_cast<int64_t>(FCompoundFile->TileCount());
}

// Nothing to store: the table has no directory entry, starts at tile 0 and takes its size from the
// tile count.
void ThvMasterFile::StoreEntry() {}

void ThvMasterFile::Discard() {
  // The header slot is kept aside, because the tile count that LoadEntry needs is read from it,
  // and ReloadAll has just put the fresh header there.
  auto header = FSlots.extract(0);
  ThvVirtualFile::Discard();
  if (!header.empty()) FSlots.insert(std::move(header));
  LoadEntry();
}

// Directory files: arrays of 109-byte entries.

void ThvRootDirectory::LoadEntry() {
  // The root has no parent entry: its size stands in the header and it starts at tile 1.
  int32_t size = FCompoundFile->HeaderInt(hdrRootSize);
  if (size < 0) FCompoundFile->Damaged("negative root directory size");
  FStartPageNo = 1;
  FSize = size;
  FChain.clear();
  FChainDone = false;
}

void ThvRootDirectory::StoreEntry() {
  // Compared first, so that an unchanged size does not mark the header tile as modified.
  if (FCompoundFile->HeaderInt(hdrRootSize) != FSize)
    FCompoundFile->SetHeaderInt(hdrRootSize, static_cast<int32_t>(FSize));
}

int32_t ThvVirtualDirectory::EntryCount() {
  // Rounded down, so an incomplete entry at the end is not counted.
  return static_cast<int32_t>(std::min<int64_t>(Size() / hvDirEntrySize, INT32_MAX));
}

ThvDirEntry ThvVirtualDirectory::ReadEntry(int32_t index) {
  uint8_t buf[hvDirEntrySize] = {};
  if (Read(static_cast<int64_t>(index) * hvDirEntrySize, buf, hvDirEntrySize) != hvDirEntrySize)
    FCompoundFile->Damaged("directory entry out of range");
  return ThvDirEntry::Decode(buf);
}

void ThvVirtualDirectory::WriteEntry(int32_t index, const ThvDirEntry& entry) {
  uint8_t buf[hvDirEntrySize];
  entry.Encode(buf);
  // An index equal to EntryCount writes at the end and so adds an entry.
  Write(static_cast<int64_t>(index) * hvDirEntrySize, buf, hvDirEntrySize);
}

std::vector<ThvDirEntry> ThvVirtualDirectory::ReadAll() {
  int32_t n = EntryCount();
  // The size read from the entry is checked against the chain before it is allocated.
  int64_t bytes = static_cast<int64_t>(n) * hvDirEntrySize;
  int64_t tiles = (bytes + hvCompoundTileSize - 1) / hvCompoundTileSize;
  // Counts the tiles already linked; the loop below adds the new ones that still wait for a place,
  // as both hold valid entries.
  int64_t placed = ChainLength();
  int64_t unplaced = 0;
  for (auto& [index, slot] : FSlots)
    if (slot.New) ++unplaced;
  if (tiles > placed + unplaced) FCompoundFile->Damaged("file size larger than its tile chain");
  if (bytes > INT32_MAX) FCompoundFile->Damaged("directory too large");
  std::vector<uint8_t> buf(static_cast<size_t>(bytes));
  if (n > 0 &&
      Read(0, buf.data(), static_cast<int32_t>(buf.size())) != static_cast<int32_t>(buf.size()))
    FCompoundFile->Damaged("directory shorter than its size");
  std::vector<ThvDirEntry> entries;
  entries.reserve(n);
  for (int32_t i = 0; i < n; ++i)
    entries.push_back(ThvDirEntry::Decode(buf.data() + i * hvDirEntrySize));
  return entries;
}

// Answers the position of the entry, which serves as its lasting identity: file and directory
// objects refer to their entry by this index.
int32_t ThvVirtualDirectory::Find(const std::string& name) {
  auto entries = ReadAll();
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].Name.empty() && SameEntryName(entries[i].Name, name))
      return static_cast<int32_t>(i);
  return -1;
}

int32_t ThvVirtualDirectory::AddEntry(const ThvDirEntry& entry) {
  auto entries = ReadAll();
  // Without a free entry the index stays one behind the last, and WriteEntry appends. The caller
  // has to know that the name is not there yet; CreateFile and CreateDir get here only after
  // Resolve found nothing.
  int32_t index = static_cast<int32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name.empty()) {
      index = static_cast<int32_t>(i);
      break;
    }
  WriteEntry(index, entry);
  return index;
}

// ---------------------------------------------------------------------------------------
// Dates, names and the operating-system file

namespace {

// The case-folded character of each byte of the entry names' code page.
struct TEntryCodePage {
  char16_t Folded[256];

  // Folding is done once for the 256 possible bytes, so comparing names is a table lookup per
  // character.
  TEntryCodePage() {
    for (int b = 0; b < 256; ++b)
      Folded[b] = static_cast<char16_t>(
          u_foldCase(AnsiCharToWide(static_cast<char>(b)), U_FOLD_CASE_DEFAULT));
  }
};

// The table of the process ANSI code page; tables live as long as the process, and are
// never destroyed: a container is still closed after the static objects made after the
// first look here are gone (sessions left open when the process ends).
const TEntryCodePage& EntryCodePage() {
  static std::mutex mutex;
  static auto& pages = *new std::map<uint16_t, std::unique_ptr<TEntryCodePage>>;
  std::lock_guard guard(mutex);
  // One table per code page: after a change of the code page a table of its own is built, and
  // references to the older one stay valid.
  auto& page = pages[GetAnsiCodePage()];
  if (!page) page = std::make_unique<TEntryCodePage>();
  return *page;
}

} // namespace

double NowDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int32_t days = PackedDateToDayNo(PackDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) -
                       SysDateTimeDayZero;
  // Local time as days since the day zero plus the fraction of the day: 18:00 is 64800 / 86400 =
  // 0.75.
  return static_cast<double>(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

uint32_t DateTimeToFileDate(double dateTime) {
  // Written as a negated test so that NaN is refused too; every comparison with NaN is false.
  if (!(dateTime > 0 && dateTime < 3e6)) return 0;
  double whole = std::floor(dateTime);
  int y, m, d;
  DecodePackedDate(DayNoToPackedDate(static_cast<int32_t>(whole) + SysDateTimeDayZero), y, m, d);
  // The packed file date counts years from 1980 in seven bits, and 1980 + 127 = 2107.
  if (y < 1980 || y > 2107) return 0;
  int secs = static_cast<int>(std::lround((dateTime - whole) * 86400.0));
  // A time just before midnight can round up to 86400. It is held at 23:59:59, since the day has
  // already been worked out.
  if (secs >= 86400) secs = 86399;
  return PackFileDate(y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
}

bool EntryNameFromText(std::string_view text, std::string& name) {
  // One byte per character (names compare byte by byte): a double-byte character of a
  // multi-byte code page is refused.
  return Utf8ToAnsiExact(text, name) && AnsiToWide(name).size() == name.size();
}

std::string EntryNameToText(std::string_view name) {
  return AnsiToUtf8(name);
}

bool SameEntryName(std::string_view a, std::string_view b) {
  // One byte is one character, so names of different length cannot be equal.
  if (a.size() != b.size()) return false;
  const auto& page = EntryCodePage();
  for (size_t i = 0; i < a.size(); ++i)
    if (page.Folded[static_cast<uint8_t>(a[i])] != page.Folded[static_cast<uint8_t>(b[i])])
      return false;
  return true;
}

bool EntryNameMatches(std::string_view pattern, std::string_view name) {
  // An empty name marks a free entry and must not show up in a search, not even for "*".
  if (name.empty()) return false;
  // "*.*" also takes names without a dot.
  if (pattern == "*" || pattern == "*.*") return true;
  const auto& page = EntryCodePage();
  auto same = [&](char p, char n) {
    return page.Folded[static_cast<uint8_t>(p)] == page.Folded[static_cast<uint8_t>(n)];
  };
  // The last argument moves on by one byte, which is one character in an entry name.
  return MatchNamePattern(pattern, name, same, [](std::string_view, size_t& i) { ++i; });
}

namespace {

// The operating system's files, for containers without a file system of their own.
ThvFileSystem& OSFileSystem() {
  static ThvOSFileSystem fileSystem;
  return fileSystem;
}

} // namespace

ThvContainerStorage::ThvContainerStorage(ThvFileSystem* fileSystem)
    : FFileSystem(fileSystem ? fileSystem : &OSFileSystem()) {}

ThvContainerStorage::~ThvContainerStorage() {
  Close();
}

int32_t ThvContainerStorage::Failed() {
  // Keeps the file system's error code. The code 0 is replaced, because callers of Open and Create
  // take 0 for success.
  FLastError = FFileSystem->GetLastError();
  if (FLastError == 0) FLastError = OS_ERROR_WRITE_FAULT;
  return FLastError;
}

int32_t ThvContainerStorage::Open(const std::string& fileName, bool readOnly, bool exclusive) {
  // A handle still open is closed first, so one object holds at most one file.
  Close();
  // Shared opens admit each other and exclude an exclusive one, and the other way round.
  FHandle = FFileSystem->OpenFile(fileName, (readOnly ? fmOpenRead : fmOpenReadWrite) |
                                                (exclusive ? fmShareExclusive : fmShareDenyNone));
  return FHandle < 0 ? Failed() : 0;
}

int32_t ThvContainerStorage::Create(const std::string& fileName) {
  Close();
  FHandle = FFileSystem->CreateFile(fileName);
  return FHandle < 0 ? Failed() : 0;
}

int32_t ThvContainerStorage::CreateNew(const std::string& fileName) {
  Close();
  // Unlike Create, this is used where a file that already exists must be noticed: WriteJournal
  // learns from the error that a journal was left behind.
  FHandle = FFileSystem->CreateNewFile(fileName);
  return FHandle < 0 ? Failed() : 0;
}

void ThvContainerStorage::Close() {
  if (FHandle >= 0) FFileSystem->CloseFile(FHandle);
  // The mark makes a second Close harmless, as in the destructor after an explicit one.
  FHandle = -1;
}

int64_t ThvContainerStorage::ReadAt(int64_t pos, void* data, int64_t count) {
  // The count is narrowed to 32 bits, so callers must read in pieces that fit; here they ask for a
  // tile or less at a time.
  int32_t n = FFileSystem->FileRead(FHandle, pos, data, static_cast<int32_t>(count));
  if (n < 0) Failed();
  return n;
}

int64_t ThvContainerStorage::WriteAt(int64_t pos, const void* data, int64_t count) {
  int32_t n = FFileSystem->FileWrite(FHandle, pos, data, static_cast<int32_t>(count));
  // A short write counts as a failure too, and its error code is kept for the caller.
  if (n != count) Failed();
  return n;
}

int64_t ThvContainerStorage::Size() {
  try {
    return FFileSystem->GetFileSize(FHandle);
  } catch (const std::exception&) {
    // The exception of the file system becomes -1 with the code in FLastError, like the other
    // calls of this class.
    Failed();
    return -1;
  }
}

bool ThvContainerStorage::SetSize(int64_t size) {
  try {
    FFileSystem->SetFileSize(FHandle, size);
    return true;
  } catch (const EInOutError& e) {
    FLastError = e.ErrorCode ? e.ErrorCode : OS_ERROR_WRITE_FAULT;
    return false;
  } catch (const std::exception&) {
    Failed();
    return false;
  }
}

bool ThvContainerStorage::Flush() {
  if (FFileSystem->FileFlush(FHandle)) return true;
  Failed();
  return false;
}

bool ThvContainerStorage::TryLock(int64_t start, int64_t count) {
  // Only the answer 1 means the lock is held; a refusal and an error look the same to the caller,
  // who tries again.
  return FFileSystem->LockFile(FHandle, start, start + count, true) == 1;
}

void ThvContainerStorage::Unlock(int64_t start, int64_t count) {
  // The range must be the one given to TryLock.
  FFileSystem->UnlockFile(FHandle, start, start + count, true);
}

// ---------------------------------------------------------------------------------------
// The implementation object

struct ThvCompoundFileImpl::TResolved {
  // Dir and Name are also filled when the last part of the path does not exist. CreateFile and
  // CreateDir use them to add the missing entry.
  ThvVirtualDirectory* Dir = nullptr;
  int32_t Index = -1;
  ThvDirEntry Entry;
  std::string Name;
};

namespace {

// The log function of the process and the mutex that keeps it from being replaced during a call.
struct TLogHook {
  std::mutex Mutex;
  ThvCompoundFileLog Log;
};

TLogHook& LogHook() {
  static TLogHook& hook = *new TLogHook; // never destroyed, as SharedList
  return hook;
}

void CompoundFileLog(int32_t severity, const std::string& text) {
  TLogHook& hook = LogHook();
  // The callback runs under this mutex, so it must not log through here or call
  // SetCompoundFileLog: the mutex is not recursive.
  std::lock_guard guard(hook.Mutex);
  if (hook.Log) hook.Log(severity, "Compound File", text);
}

// The cache holds at most this many tiles (16 MB) before they are written out.
constexpr size_t MaxCachedTiles = 2048;

// Journal tiles go to the file in pieces of this many.
constexpr size_t JournalTilesPerWrite = 32;

} // namespace

void SetCompoundFileLog(ThvCompoundFileLog log) {
  TLogHook& hook = LogHook();
  std::lock_guard guard(hook.Mutex);
  hook.Log = std::move(log);
}

ThvCompoundFileImpl::ThvCompoundFileImpl(std::string fileName, bool readOnly, bool exclusive,
                                         ThvFileSystem* hostFileSystem)
    : FFileName(std::move(fileName)), FHostFileSystem(hostFileSystem), FReadOnly(readOnly),
      FExclusive(exclusive) {}

ThvCompoundFileImpl::~ThvCompoundFileImpl() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close is the place where failures are seen.
  }
}

bool ThvCompoundFileImpl::IsOpen() const {
  return FFile && FFile->IsOpen();
}

void ThvCompoundFileImpl::Damaged(const std::string& what) const {
  // Throws and does not return; the checks that call it rely on that and go on without an else
  // branch.
  throw EhvCompoundFileError(QvlFormatOrRaw("Compound file %s is damaged: %s.", {FFileName, what}));
}

void ThvCompoundFileImpl::CheckTileNo(int64_t tileNo, int32_t minTile) {
  // The lower bound depends on the role: 0 admits every tile, 1 all that may start a file other
  // than the table, 2 those that may follow in a chain or be free.
  if (tileNo < minTile || tileNo >= TileCount())
    Damaged("tile number " + IntText(tileNo) + " out of range");
}

std::string ThvCompoundFileImpl::JournalName(ThvFileSystem& hostFileSystem,
                                             const std::string& fileName) {
  // Built from the expanded name, so that the journal lies beside the container whatever the
  // current directory is later.
  return hostFileSystem.ExpandFileName(fileName) + hvCompoundJournalSuffix;
}

void ThvCompoundFileImpl::NewFile(const std::string& fileName, ThvFileSystem* hostFileSystem) {
  ThvContainerStorage file(hostFileSystem);
  if (file.Create(fileName) != 0)
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot create file %s.", {fileName}));
  // The smallest container: tile 0 with header and table, and of tile 1 just the first directory
  // entry. The rest of tile 1 is not in the file; ReadTile supplies zeros for it.
  std::vector<uint8_t> data(hvCompoundTileSize + hvDirEntrySize, 0);
  StoreLE<uint32_t>(&data[hdrMagic], hvCompoundFileMagic);
  StoreLE<uint32_t>(&data[hdrVersion], hvCompoundFileVersion);
  StoreLE<uint32_t>(&data[hdrTileSize], hvCompoundTileSize);
  StoreLE<uint32_t>(&data[hdrTileCount], 2);
  StoreLE<uint32_t>(&data[hdrRootSize], hvDirEntrySize);
  StoreLE<uint32_t>(&data[hdrFreeHead], static_cast<uint32_t>(hvNoTile));
  StoreLE<uint32_t>(&data[hdrCounter], 0);
  StoreLE<uint32_t>(&data[MasterHeaderSize], static_cast<uint32_t>(-1));     // successor of tile 0
  StoreLE<uint32_t>(&data[MasterHeaderSize + 4], static_cast<uint32_t>(-1)); // successor of tile 1
  // The root directory: one free entry whose first tile is -1.
  StoreLE<uint32_t>(&data[hvCompoundTileSize + 105], static_cast<uint32_t>(-1));
  if (file.WriteAt(0, data.data(), static_cast<int64_t>(data.size())) !=
      static_cast<int64_t>(data.size()))
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot create file %s.", {fileName}));
  // The file is held exclusively: no process works on the container this replaces, and a
  // journal of that one must never be replayed into this one.
  ThvFileSystem& host = file.FileSystem();
  std::string journal = JournalName(host, fileName);
  if (!host.DeleteFile(journal) && host.GetLastError() != OS_ERROR_FILE_NOT_FOUND &&
      host.GetLastError() != OS_ERROR_PATH_NOT_FOUND)
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot delete file %s.", {journal}));
}

void ThvCompoundFileImpl::ReadHeaderTile(std::vector<uint8_t>& data) {
  // Filled with zeros first, so the skipped bytes and whatever a short read leaves out have a
  // defined value.
  data.assign(hvCompoundTileSize, 0);
  // The lock bytes 768..1023 are never read.
  if (FFile->ReadAt(0, data.data(), LockBytesStart) < 0 ||
      FFile->ReadAt(MasterHeaderSize, data.data() + MasterHeaderSize,
                    hvCompoundTileSize - MasterHeaderSize) < 0)
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot open file %s.", {FFileName}));
}

void ThvCompoundFileImpl::ValidateHeader(const std::vector<uint8_t>& data) const {
  const std::string invalid =
      QvlFormatOrRaw("File %s is not a valid Halvorn Compound file.", {FFileName});
  // The order of the tests decides the message: first whether it is a container at all, then
  // whether its version is known, then whether its numbers can be true.
  if (LoadLE<uint32_t>(&data[hdrMagic]) != hvCompoundFileMagic) throw EhvCompoundFileError(invalid);
  int32_t version = static_cast<int32_t>(LoadLE<uint32_t>(&data[hdrVersion]));
  if (version > hvCompoundFileVersion)
    throw EhvCompoundFileError(QvlFormatOrRaw(
        "Do not support Halvorn Compound file version %d (%s).", {version, FFileName}));
  if (version < 1) throw EhvCompoundFileError(invalid);
  // The tile count cannot exceed the tiles the file has (the last one may be unwritten).
  int64_t count = static_cast<int32_t>(LoadLE<uint32_t>(&data[hdrTileCount]));
  // The division rounds down. A new container with 8192-byte tiles has 8192 + 109 bytes, which
  // gives 1, so counts from 2 to 3 are accepted.
  int64_t fileSize = FFile->Size();
  if (count < 2 || count > fileSize / hvCompoundTileSize + 2) throw EhvCompoundFileError(invalid);
  int64_t rootSize = static_cast<int32_t>(LoadLE<uint32_t>(&data[hdrRootSize]));
  if (rootSize < 0 || rootSize > count * hvCompoundTileSize) throw EhvCompoundFileError(invalid);
  int64_t freeHead = static_cast<int32_t>(LoadLE<uint32_t>(&data[hdrFreeHead]));
  // A negative head means an empty free list; tiles 0 and 1 can never be free.
  if (freeHead >= 0 && (freeHead < 2 || freeHead >= count)) throw EhvCompoundFileError(invalid);
}

void ThvCompoundFileImpl::Open() {
  if (IsOpen()) return;
  FFile = std::make_unique<ThvContainerStorage>(FHostFileSystem);
  if (FFile->Open(FFileName, FReadOnly, FExclusive) != 0) {
    FFile.reset();
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot open file %s.", {FFileName}));
  }
  try {
    ThvFileSystem& host = FFile->FileSystem();
    // Needed before the first lock is taken, since TakePhysicalLock looks for the journal.
    FJournalName = JournalName(host, FFileName);
    std::string dir, title, ext;
    SplitFileName(host.ExpandFileName(FFileName), dir, title, ext);
    FDirName = dir;
    // A journal left by a writer that died is replayed before the header is believed.
    if (FExclusive) {
      // An exclusive opening takes no physical lock, so the journal is dealt with here; otherwise
      // TakePhysicalLock does it. Opened read-only, a complete journal is an error, as it cannot
      // be replayed.
      if (JournalPresent()) FReadOnly ? CheckJournalReadOnly() : RecoverJournal();
    } else if (!TakePhysicalLock(false)) {
      throw EhvCompoundFileError(QvlFormatOrRaw("Cannot lock file %s.", {FFileName}));
    }
    std::vector<uint8_t> header;
    ReadHeaderTile(header);
    ValidateHeader(header);
    FVirtualFiles.clear();
    // The allocation table must be element 0 and the root directory element 1 of FVirtualFiles.
    // PrepareAll leaves out element 0, and Register fills places from 2 on.
    auto master = std::make_unique<ThvMasterFile>(this, nullptr, -1);
    ThvTileSlot slot;
    slot.TileNo = 0;
    slot.Data = std::move(header);
    // Keeps the header from being dropped with the clean slots; HeaderInt reads it without a
    // check.
    slot.Locked = true;
    master->FSlots.emplace(0, std::move(slot));
    FMasterFile = master.get();
    FVirtualFiles.push_back(std::move(master));
    FMasterFile->LoadEntry();
    auto root = std::make_unique<ThvRootDirectory>(this, nullptr, -1);
    FRootDir = root.get();
    FVirtualFiles.push_back(std::move(root));
    FRootDir->LoadEntry();
    // The state of the file that the cache now mirrors.
    FDiskCounter = static_cast<uint32_t>(HeaderInt(hdrCounter));
    FPendingJournal = false;
    // The lock was needed to read a consistent header; clients take their own when they begin to
    // read or write.
    if (!FExclusive) PhysicalUnlock();
  } catch (...) {
    // Undoes a partial opening. The lock has to be given back while FFile still exists, and IsOpen
    // is false again afterwards.
    FVirtualFiles.clear();
    FMasterFile = nullptr;
    FRootDir = nullptr;
    if (FPhysicalLockType != ThvPhysicalLockType::pltNone) PhysicalUnlock();
    FFile.reset();
    throw;
  }
  // Started last, because it begins to use the object at once.
  FCompoundFileThread = std::make_unique<ThvCompoundFileThread>(this);
}

void ThvCompoundFileImpl::Close() {
  if (!IsOpen()) return;
  std::string threadError;
  // The thread works on the file and the cache, so it ends before either is taken down.
  if (FCompoundFileThread) threadError = FCompoundFileThread->Stop();
  FCompoundFileThread.reset();
  bool stillLocked = false;
  std::string flushError;
  {
    std::lock_guard guard(FCriticalSection);
    try {
      if (threadError.empty()) {
        // A flush that failed gave the lock back with its changes still cached: take it
        // again to write them (or to finish the journal that flush left).
        if (!FReadOnly && !FExclusive && (HasUncommitted() || FPendingJournal) &&
            !AnyClientLocking() && FPhysicalLockType != ThvPhysicalLockType::pltWrite) {
          PhysicalUnlock();
          if (!TakePhysicalLock(true))
            throw EhvCompoundFileError(QvlFormatOrRaw("Cannot lock file %s.", {FFileName}));
        }
        // Flushes what is cached and gives back the locks that no client needs.
        flushError = ReleaseLocks();
      }
    } catch (const std::exception& e) {
      flushError = e.what();
    }
    // A lock held even now means that some client left a bracket open. It is given back here and
    // reported at the end.
    stillLocked = FPhysicalLockType != ThvPhysicalLockType::pltNone;
    if (stillLocked) PhysicalUnlock();
    FVirtualFiles.clear();
    FMasterFile = nullptr;
    FRootDir = nullptr;
    FFile.reset();
  }
  // Errors are thrown only after everything has been taken down, so the container is closed in any
  // case. Of several the first in this order is reported.
  if (!threadError.empty()) throw EhvCompoundFileError(threadError);
  if (!flushError.empty()) throw EhvCompoundFileError(flushError);
  if (stillLocked) throw EhvCompoundFileError("Closing compound file with active lock.");
}

// Clients

int32_t ThvCompoundFileImpl::AddClient() {
  std::lock_guard guard(FCriticalSection);
  // A client number is the index plus one, and the first free place is taken again. A number
  // therefore loses its meaning with RemoveClient.
  for (size_t i = 0; i < FLocks.size(); ++i)
    if (!FLocks[i].InUse()) {
      FLocks[i] = {0, 0};
      return static_cast<int32_t>(i + 1);
    }
  size_t first = FLocks.size();
  // The list grows by ten places, of which the first is handed out now.
  FLocks.resize(FLocks.size() + 10);
  FLocks[first] = {0, 0};
  return static_cast<int32_t>(first + 1);
}

void ThvCompoundFileImpl::RemoveClient(int32_t client) {
  std::lock_guard guard(FCriticalSection);
  if (client < 1 || client > static_cast<int32_t>(FLocks.size())) return;
  // A place already freed holds -1 and -1; the loop below then does not run, so removing a client
  // twice changes nothing.
  TClientLocks& locks = FLocks[client - 1];
  // Brackets the client left open were entered on this thread (the section is ours):
  // end them; changes made under them stay cached and are written with the release.
  for (int i = 0; i < locks.Read + locks.Write; ++i)
    FCriticalSection.Leave();
  // Negative counts mark the place as free for AddClient.
  locks = {-1, -1};
}

int32_t ThvCompoundFileImpl::ClientCount() {
  std::lock_guard guard(FCriticalSection);
  return static_cast<int32_t>(
      std::count_if(FLocks.begin(), FLocks.end(), [](auto& l) { return l.InUse(); }));
}

void ThvCompoundFileImpl::SetDurableFlush(int32_t client, bool value) {
  std::lock_guard guard(FCriticalSection);
  CheckClient(client);
  FLocks[client - 1].Durable = value;
}

bool ThvCompoundFileImpl::AnyClientDurable() const {
  // One client is enough: a flush writes the cached changes of all clients together, so it must
  // meet the strictest wish.
  return std::any_of(FLocks.begin(), FLocks.end(), [](auto& l) { return l.InUse() && l.Durable; });
}

void ThvCompoundFileImpl::CheckClient(int32_t client) const {
  if (client < 1 || client > static_cast<int32_t>(FLocks.size()) || !FLocks[client - 1].InUse())
    throw EhvCompoundFileError("Invalid compound file client.");
}

// Says whether another client stands in the way: a reader asks for writers alone, a writer for
// readers as well.
bool ThvCompoundFileImpl::OtherClientLocks(int32_t client, bool writeOnly) const {
  for (size_t i = 0; i < FLocks.size(); ++i) {
    // A client's own brackets do not count, so it can nest them and begin to write while it reads.
    if (static_cast<int32_t>(i + 1) == client || !FLocks[i].InUse()) continue;
    if (FLocks[i].Write > 0 || (!writeOnly && FLocks[i].Read > 0)) return true;
  }
  return false;
}

bool ThvCompoundFileImpl::AnyClientWriting() const {
  return std::any_of(FLocks.begin(), FLocks.end(), [](auto& l) { return l.Write > 0; });
}

bool ThvCompoundFileImpl::AnyClientLocking() const {
  return std::any_of(FLocks.begin(), FLocks.end(),
                     [](auto& l) { return l.Write > 0 || l.Read > 0; });
}

// Physical locks: the write lock covers the ten lock bytes, a read lock one of them.

bool ThvCompoundFileImpl::PhysicalLock(bool write) {
  // The way the file was opened keeps other processes out already; FPhysicalLockType stays pltNone
  // in this mode.
  if (FExclusive) return true;
  int sleeps = 0;
  if (write) {
    // All ten bytes are needed, so a single reader anywhere refuses the writer.
    while (!FFile->TryLock(LockBytesStart, LockBytesCount)) {
      if (++sleeps > MaxLockSleeps) return false;
      RandomSleep();
    }
    FPhysicalLockType = ThvPhysicalLockType::pltWrite;
    return true;
  }
  // Starts at the byte that worked last time. Ten processes can read at once, one byte each; when
  // the search passes the last byte it sleeps and goes on from the first.
  int32_t pos = FLockPosition;
  while (!FFile->TryLock(pos, 1)) {
    if (++pos >= LockBytesStart + LockBytesCount) {
      pos = static_cast<int32_t>(LockBytesStart);
      if (++sleeps > MaxLockSleeps) return false;
      RandomSleep();
    }
  }
  // Remembered because PhysicalUnlock has to free the same byte.
  FLockPosition = pos;
  FPhysicalLockType = ThvPhysicalLockType::pltRead;
  return true;
}

void ThvCompoundFileImpl::PhysicalUnlock() {
  // Which range to free depends on the kind of lock held; with none held nothing happens, so
  // callers need not ask first.
  if (FPhysicalLockType == ThvPhysicalLockType::pltWrite)
    FFile->Unlock(LockBytesStart, LockBytesCount);
  else if (FPhysicalLockType == ThvPhysicalLockType::pltRead)
    FFile->Unlock(FLockPosition, 1);
  FPhysicalLockType = ThvPhysicalLockType::pltNone;
}

// Takes a physical lock and makes the cache fit the file. A journal found now belongs to
// a writer that no longer holds the write lock (it died, or its flush failed and it gave
// the lock back): it is replayed under the write lock (a reader takes that for the
// moment) before anything is read, so nobody sees a half-written flush. Then the change
// counter tells whether another process wrote. False when the lock was refused; on an
// error the lock is given back.
bool ThvCompoundFileImpl::TakePhysicalLock(bool write) {
  if (!PhysicalLock(write)) return false;
  try {
    // A loop, because a reader gives up the write lock after a replay, and another writer may
    // leave a new journal before the read lock is back.
    for (int round = 0; JournalPresent(); ++round) {
      if (FReadOnly) {
        // Throws when the journal is complete; one that can be ignored lets a read-only user go
        // on.
        CheckJournalReadOnly();
        break;
      }
      // This process's own flush that failed half-way: its changes are still cached, so
      // reading needs no replay (the next write does it).
      if (!write && JournalIsOurs()) break;
      // Three replays are tried; if a journal is still there, it cannot be removed.
      if (round >= 3)
        throw EhvCompoundFileError(
            QvlFormatOrRaw("Cannot recover compound file %s: its journal stays.", {FFileName}));
      if (!write) {
        PhysicalUnlock();
        if (!PhysicalLock(true)) return false;
      }
      RecoverJournal();
      if (!write) {
        PhysicalUnlock();
        if (!PhysicalLock(false)) return false;
      }
    }
    // Comes after the replay, so that the counter compared is the final one.
    CheckChangeCounter();
  } catch (...) {
    PhysicalUnlock();
    throw;
  }
  return true;
}

void ThvCompoundFileImpl::CheckChangeCounter() {
  // During Open there is no cache yet that could be stale.
  if (!FMasterFile) return;
  uint8_t disk[4] = {};
  // Read from the file and not from the cached header, which knows only this process's own
  // changes.
  if (FFile->ReadAt(hdrCounter, disk, 4) != 4) Damaged("header unreadable");
  uint32_t counter = LoadLE<uint32_t>(disk);
  // The same counter means that nobody else has written, and the cached tiles remain valid.
  if (counter == FDiskCounter) return;
  if (FPendingJournal && counter == FPendingCounter) {
    // The journal of this process's failed flush was replayed: the file now holds what
    // the cache holds.
    FDiskCounter = counter;
    FPendingJournal = false;
    return;
  }
  if (HasUncommitted())
    CompoundFileLog(1, QvlFormatOrRaw("Compound file %s: changes that a failed flush left "
                                      "unwritten were dropped; another process wrote first.",
                                      {FFileName}));
  // Takes over the state of the other process; the objects stay, so open handles remain usable.
  ReloadAll();
}

// In the cached header tile, written with the next flush; the counter wraps around.
void ThvCompoundFileImpl::BumpChangeCounter() {
  // Added as unsigned, since overflow of a signed integer is undefined.
  SetHeaderInt(hdrCounter, static_cast<int32_t>(static_cast<uint32_t>(HeaderInt(hdrCounter)) + 1));
}

// Another process has written: every cached tile is stale.
void ThvCompoundFileImpl::ReloadAll() {
  std::vector<uint8_t> header;
  ReadHeaderTile(header);
  ValidateHeader(header);
  // Replaced before the files are discarded: the table keeps this slot when it is discarded and
  // reads its new tile count from it.
  FMasterFile->FSlots.at(0).Data = std::move(header);
  FMasterFile->FSlots.at(0).Modified = false;
  for (auto& file : FVirtualFiles)
    if (file) file->Discard();
  FRootDir->LoadEntry();
  FDiskCounter = static_cast<uint32_t>(HeaderInt(hdrCounter));
  FPendingJournal = false;
  FCutPending = false;
}

bool ThvCompoundFileImpl::HasUncommitted() const {
  // Looks at the slots of all objects, including files already closed that still wait for a flush.
  for (auto& file : FVirtualFiles)
    if (file && file->HasModified()) return true;
  return false;
}

bool ThvCompoundFileImpl::BeginRead(int32_t client) {
  // A bracket that was granted keeps the critical section until EndRead, so brackets of other
  // threads wait here and one thread at a time works on the cache. A refusal or an error leaves it
  // at once.
  FCriticalSection.Enter();
  try {
    CheckClient(client);
    TClientLocks& locks = FLocks[client - 1];
    // Inner brackets of the same client are merely counted; the locks were settled by the
    // outermost.
    if (locks.Read == 0 && locks.Write == 0) {
      // Since brackets hold the critical section, a write bracket seen here was opened on this
      // same thread. Waiting for it would never end, so the call is refused.
      if (OtherClientLocks(client, true)) {
        FCriticalSection.Leave();
        return false;
      }
      // Often the physical lock is still held from an earlier bracket, because it is given back
      // later by the lock thread; then the file is not touched.
      if (FPhysicalLockType == ThvPhysicalLockType::pltNone && !FExclusive &&
          !TakePhysicalLock(false)) {
        FCriticalSection.Leave();
        return false;
      }
    }
    ++locks.Read;
    return true;
  } catch (...) {
    FCriticalSection.Leave();
    throw;
  }
}

bool ThvCompoundFileImpl::BeginWrite(int32_t client) {
  FCriticalSection.Enter();
  try {
    CheckClient(client);
    TClientLocks& locks = FLocks[client - 1];
    if (locks.Write == 0) {
      // A writer tolerates no other client, not even a reader, on this thread.
      if (OtherClientLocks(client, false)) {
        FCriticalSection.Leave();
        return false;
      }
      // Lets the lock thread flush again after an earlier failure.
      FCommitFailed = false;
      if (FExclusive) {
        // In exclusive mode the counter rises once per flush; ReleaseLocks clears the flag after a
        // flush that succeeded.
        if (!FCounterBumped) {
          BumpChangeCounter();
          FCounterBumped = true;
        }
      } else if (FPhysicalLockType != ThvPhysicalLockType::pltWrite) {
        bool hadRead = FPhysicalLockType == ThvPhysicalLockType::pltRead;
        // The write lock covers this process's own read byte too, so that one is freed first.
        // Another process may write in between; TakePhysicalLock then notices the counter and
        // reloads the cache.
        PhysicalUnlock();
        if (!TakePhysicalLock(true)) {
          // Keep the read lock this client's open read bracket relies on.
          if (hadRead && locks.Read > 0 && !TakePhysicalLock(false))
            throw EhvCompoundFileError("Could not downgrade compound file locking");
          FCriticalSection.Leave();
          return false;
        }
        // After TakePhysicalLock, which compares the counter with the file and may reload the
        // header. The change marks the header tile, so the next flush carries the new counter.
        BumpChangeCounter();
      }
    }
    ++locks.Write;
    return true;
  } catch (...) {
    FCriticalSection.Leave();
    throw;
  }
}

void ThvCompoundFileImpl::EndRead(int32_t client) {
  std::lock_guard guard(FCriticalSection);
  CheckClient(client);
  if (FLocks[client - 1].Read <= 0) throw EhvCompoundFileError("EndRead without BeginRead called.");
  --FLocks[client - 1].Read;
  // Ends the entry made by BeginRead; the guard's own entry ends with the method. It must
  // therefore run on the thread that began the bracket. The physical lock stays until ReleaseLocks
  // finds it unneeded.
  FCriticalSection.Leave();
}

void ThvCompoundFileImpl::EndWrite(int32_t client) {
  std::lock_guard guard(FCriticalSection);
  CheckClient(client);
  if (FLocks[client - 1].Write <= 0)
    throw EhvCompoundFileError("EndWrite without BeginWrite called.");
  // Nothing is written here. The changes stay cached and reach the file with the next flush,
  // mostly from the lock thread.
  --FLocks[client - 1].Write;
  FCriticalSection.Leave();
}

bool ThvCompoundFileImpl::TryReleaseLocks() {
  // Does not wait: a bracket can hold the section for long, and the lock thread comes back soon
  // anyway.
  if (!FCriticalSection.TryEnter()) return false;
  // TryEnter has already entered; the guard only has to leave.
  std::lock_guard guard(FCriticalSection, std::adopt_lock);
  if (IsOpen()) ReleaseLocks(true);
  return true;
}

// Writes what is cached when no client writes any more, and gives the physical locks back
// that no client needs. A failing flush does not keep the write lock: it is logged, its
// changes stay cached (and its journal, when it got that far, lets whoever locks next
// finish it), and its message is returned.
std::string ThvCompoundFileImpl::ReleaseLocks(bool fromLockThread) {
  std::string failure;
  // Any client that asked for durability makes this flush durable. The failure is noted instead of
  // thrown, so the physical lock below is given back all the same.
  auto flush = [&] {
    try {
      Commit(AnyClientDurable());
    } catch (const std::exception& e) {
      failure = e.what();
      FCommitFailed = true;
      CompoundFileLog(1, failure);
    }
  };
  if (FExclusive) {
    // The lock thread does not retry a failed flush before the next write.
    if (!AnyClientWriting() && !(fromLockThread && FCommitFailed)) {
      flush();
      // After a failure the flag stays, since the raised counter is still waiting in the cache.
      if (failure.empty()) FCounterBumped = false;
    }
    return failure;
  }
  // The flush comes before the unlock, so the next process finds a complete file. If clients of
  // this process still read, the write lock is exchanged for a read lock.
  if (FPhysicalLockType == ThvPhysicalLockType::pltWrite && !AnyClientWriting()) {
    flush();
    PhysicalUnlock();
    if (AnyClientLocking() && !TakePhysicalLock(false))
      throw EhvCompoundFileError("Could not downgrade compound file locking");
  } else if (FPhysicalLockType == ThvPhysicalLockType::pltRead && !AnyClientLocking()) {
    PhysicalUnlock();
  }
  return failure;
}

// ---------------------------------------------------------------------------------------
// Flushing through the journal
//
// A flush first places every new tile and stores every changed entry (in the cache),
// then writes all changed tiles to the journal with its commit record, then in place,
// then cuts a shortened file, then removes the journal. A kill before the commit record
// is complete leaves the container untouched (the incomplete journal is dropped later); a
// kill after it leaves a journal that completes the flush. With durability on, the
// journal and its name reach the device before the first tile is written in place, and
// the container before the journal is removed.

int32_t ThvCompoundFileImpl::IoError(int32_t fallback) const {
  int32_t code = FFile ? FFile->LastError() : 0;
  // Exceptions carry a 16-bit code, so a code that does not fit is replaced by the fallback.
  return code > 0 && code <= INT16_MAX ? code : fallback;
}

void ThvCompoundFileImpl::PrepareAll() {
  // Data files and directories first; a directory can change again while its files store
  // their entries, so repeat until nothing is left; the allocation table changes along.
  for (bool again = true; again;) {
    again = false;
    // Runs backwards and stops before element 0, the allocation table. Its tiles get their places
    // at once in AllocateTile, so it needs no preparing.
    for (size_t i = FVirtualFiles.size(); i-- > 1;) {
      ThvVirtualFile* file = FVirtualFiles[i].get();
      if (file && file->NeedsPrepare()) {
        file->Prepare();
        again = true;
      }
    }
  }
}

void ThvCompoundFileImpl::Commit(bool durable) {
  // Preparing writes directory entries, and such a write may ask MakeRoom for space; the flag
  // keeps that from starting a second flush inside this one.
  if (FReadOnly || FCommitting) return;
  FCommitting = true;
  struct TDone {
    bool& Flag;
    // Runs on every way out, including exceptions; otherwise no later flush would do anything.
    ~TDone() { Flag = false; }
  } done{FCommitting};

  // Must come before the tiles are collected, because it numbers new tiles and changes directory,
  // table and header tiles.
  PrepareAll();
  struct TTile {
    int32_t TileNo;
    int32_t FirstTile;
    ThvTileSlot* Slot;
  };
  // Holds pointers into the slots, so no slot may be dropped until the Modified flags have been
  // cleared below.
  std::vector<TTile> tiles;
  for (auto& file : FVirtualFiles)
    if (file)
      for (auto& [index, slot] : file->FSlots)
        if (slot.Modified) {
          if (slot.New) Damaged("a new tile has no place");
          tiles.push_back({slot.TileNo, file->FStartPageNo, &slot});
        }
  const int32_t count = TileCount();
  const int64_t end = static_cast<int64_t>(count) * hvCompoundTileSize;
  bool cut = false;
  if (FCutPending) {
    int64_t size = FFile->Size();
    if (size < 0)
      throw EhvCompoundFileError(
          QvlFormatOrRaw("Cannot set the size of compound file %s.", {FFileName}), IoError(0));
    // The tail is cut only if the file really is longer than the tile count says; it may be
    // shorter when the last tiles were never written.
    cut = size > end;
    if (!cut) FCutPending = false;
  }
  // Nothing changed: no journal is made and the file is not touched.
  if (tiles.empty() && !cut) return;
  // Sorting gives writes in file order and brings equal tile numbers side by side for the check
  // below.
  std::sort(tiles.begin(), tiles.end(), [](auto& a, auto& b) { return a.TileNo < b.TileNo; });
  for (size_t i = 0; i < tiles.size(); ++i) {
    CheckTileNo(tiles[i].TileNo, 0);
    if (i > 0 && tiles[i].TileNo == tiles[i - 1].TileNo)
      Damaged("tile " + IntText(tiles[i].TileNo) + " belongs to two files");
  }
  // WriteTile tests the same two conditions, but here they stop the flush before a journal exists,
  // so a bad header cannot reach the file by a replay.
  if (FTileSize < hvCompoundTileSize)
    throw EhvCompoundFileError(
        "Fatal compound file error: Memory corruption on variable FTileSize detected.");
  if (!tiles.empty() && tiles[0].TileNo == 0 && tiles[0].Slot->Data[0] == 0)
    throw EhvCompoundFileError("Fatal compound file error: Writing corrupted header tile.");

  ThvJournalInfo info;
  info.TileCount = count;
  // The counter in the cached header, which the file will show once tile 0 is written.
  info.CounterAfter = static_cast<uint32_t>(HeaderInt(hdrCounter));
  std::vector<const uint8_t*> data;
  for (const TTile& t : tiles) {
    // The checksum lets a replay tell a complete tile from a torn one.
    info.Entries.push_back({t.TileNo, Crc32c(t.Slot->Data.data(), hvCompoundTileSize)});
    data.push_back(t.Slot->Data.data());
  }
  // The counter the file shows now. Together with CounterAfter it ties the journal to this state
  // of this container.
  info.CounterBefore = FDiskCounter;
  if (!WriteJournal(info, data, durable)) {
    // A journal left behind (this process's failed flush, or one whose removal failed)
    // completes its own flush first.
    RecoverJournal();
    // Read again, because the replay may have brought the file to a newer counter.
    info.CounterBefore = FDiskCounter;
    if (!WriteJournal(info, data, durable))
      throw EhvCompoundFileError(
          QvlFormatOrRaw("Fatal compound file error: Cannot create journal %s: %s",
                         {FJournalName, OsErrorText(OS_ERROR_FILE_EXISTS)}),
          OS_ERROR_FILE_EXISTS);
  }

  try {
    for (const TTile& t : tiles)
      WriteTile(t.TileNo, t.Slot->Data.data(), t.FirstTile);
    // Cut only now: the header that no longer counts the tail is written.
    if (cut && !FFile->SetSize(end))
      throw EhvCompoundFileError(
          QvlFormatOrRaw("Cannot set the size of compound file %s.", {FFileName}), IoError(0));
    if (durable && !FFile->Flush())
      throw EhvCompoundFileError(QvlFormatOrRaw("Cannot flush compound file %s.", {FFileName}),
                                 IoError(0));
  } catch (...) {
    // The journal is complete: whoever takes the lock next replays it (this process
    // before its next flush). The tiles stay modified, so this process never reads the
    // half-written ones back.
    FPendingJournal = true;
    FPendingCounter = info.CounterAfter;
    throw;
  }
  // Only now do the tiles agree with the file; cleared earlier, a failure would lose changes.
  for (const TTile& t : tiles)
    t.Slot->Modified = false;
  FDiskCounter = info.CounterAfter;
  FPendingJournal = false;
  FCutPending = false;
  // The journal goes last: until the container is complete it is the means to finish the flush.
  RemoveJournal(durable);
  // After the flags were cleared, files that waited only for this flush can go.
  DropClosedFiles();
}

bool ThvCompoundFileImpl::WriteJournal(const ThvJournalInfo& info,
                                       const std::vector<const uint8_t*>& tiles, bool durable) {
  // Lies in the same file system as the container.
  ThvContainerStorage journal(&FFile->FileSystem());
  bool complete = false;
  auto fail = [&](const std::string& what, int32_t code) {
    // Nothing was written in place: the container is as it was. An incomplete journal
    // that cannot be removed is dropped by whoever finds it; a complete one (its flush to
    // the device failed) may yet be replayed, as after a failure in place.
    journal.Close();
    if (!FFile->FileSystem().DeleteFile(FJournalName) && complete) {
      FPendingJournal = true;
      FPendingCounter = info.CounterAfter;
    }
    throw EhvCompoundFileError(QvlFormatOrRaw("Fatal compound file error: Cannot %s journal %s: %s",
                                              {what, FJournalName, OsErrorText(code)}),
                               static_cast<int16_t>(code));
  };
  // False is answered just for a journal that already exists, so that Commit can replay it and try
  // again; other errors are thrown.
  if (int32_t error = journal.CreateNew(FJournalName)) {
    if (error == OS_ERROR_FILE_EXISTS || error == OS_ERROR_ALREADY_EXISTS) return false;
    throw EhvCompoundFileError(
        QvlFormatOrRaw("Fatal compound file error: Cannot create journal %s: %s",
                       {FJournalName, OsErrorText(error)}),
        static_cast<int16_t>(error));
  }
  std::vector<uint8_t> head = EncodeJournalHead(info);
  if (journal.WriteAt(0, head.data(), static_cast<int64_t>(head.size())) !=
      static_cast<int64_t>(head.size()))
    fail("write", journal.LastError());
  std::vector<uint8_t> chunk;
  // With 70 tiles and 32 per piece, the writes hold 32, 32 and 6 tiles.
  for (size_t i = 0; i < tiles.size(); i += JournalTilesPerWrite) {
    size_t n = std::min(JournalTilesPerWrite, tiles.size() - i);
    chunk.resize(n * hvCompoundTileSize);
    for (size_t k = 0; k < n; ++k)
      std::memcpy(chunk.data() + k * hvCompoundTileSize, tiles[i + k], hvCompoundTileSize);
    if (journal.WriteAt(info.TileOffset(i), chunk.data(), static_cast<int64_t>(chunk.size())) !=
        static_cast<int64_t>(chunk.size()))
      fail("write", journal.LastError());
  }
  // Written last and derived from the head: a journal without a valid commit record is incomplete
  // and is not replayed.
  std::vector<uint8_t> commit = EncodeJournalCommit(head);
  if (journal.WriteAt(info.TotalSize() - JournalCommitSize, commit.data(), JournalCommitSize) !=
      JournalCommitSize)
    fail("write", journal.LastError());
  complete = true;
  // First the bytes of the journal, then the directory that holds its name; either one alone could
  // be missing after a power cut.
  if (durable) {
    if (!journal.Flush()) fail("flush", journal.LastError());
    if (!FFile->FileSystem().DirectoryFlush(FDirName))
      fail("flush the directory of", FFile->FileSystem().GetLastError());
  }
  // Closed before the tiles are written in place, so that it can be opened for a replay at any
  // time after.
  journal.Close();
  return true;
}

void ThvCompoundFileImpl::RemoveJournal(bool durable) {
  ThvFileSystem& host = FFile->FileSystem();
  // The flush is in the container already; a journal that stays is replayed once more
  // (writing the same bytes) before the next flush.
  if (!host.DeleteFile(FJournalName)) {
    CompoundFileLog(2, QvlFormatOrRaw("Compound file %s: cannot delete its journal %s: %s",
                                      {FFileName, FJournalName, OsErrorText(host.GetLastError())}));
    return;
  }
  // A journal that came back after a power cut would undo later flushes.
  if (durable && !host.DirectoryFlush(FDirName))
    CompoundFileLog(2, QvlFormatOrRaw("Compound file %s: cannot flush the directory %s: %s",
                                      {FFileName, FDirName, OsErrorText(host.GetLastError())}));
}

bool ThvCompoundFileImpl::JournalPresent() {
  ThvFileSystem& host = FFile->FileSystem();
  // Found by opening it, which also tells "not there" from "cannot be reached".
  int32_t handle = host.OpenFile(FJournalName, fmOpenRead | fmShareDenyNone);
  if (handle >= 0) {
    host.CloseFile(handle);
    return true;
  }
  int32_t error = host.GetLastError();
  // Any other error, such as a refused access, counts as present: reading past a journal that may
  // hold an unfinished flush would show a mixed state.
  return error != OS_ERROR_FILE_NOT_FOUND && error != OS_ERROR_PATH_NOT_FOUND;
}

namespace {

// Reads a journal file through the container's host file system.
struct TJournalFile {
  ThvContainerStorage File;
  int64_t Size = -1;

  explicit TJournalFile(ThvFileSystem& host) : File(&host) {}
  int32_t Open(const std::string& name) {
    if (int32_t error = File.Open(name, true, false)) return error;
    // Fixed when the journal is opened; the header and tile checks measure against it.
    Size = File.Size();
    return Size < 0 ? File.LastError() : 0;
  }
  ThvJournalRead Reader() {
    // The function keeps a pointer to this object, which must therefore live as long as the
    // reading.
    return [this](int64_t pos, void* data, int64_t count) { return File.ReadAt(pos, data, count); };
  }
};

// The change counter in the container's header fits a journal when it is the one before
// the journal's flush or the one after it, or a mix of the two bytes (a torn write of the
// header tile); any other counter means the journal was left beside another container.
bool CounterFits(uint32_t disk, const ThvJournalInfo& info) {
  // Example: before 0x000000FF, after 0x00000100. The torn values 0x000001FF and 0x00000000 fit,
  // since each byte comes from one of the two; 0x00000200 does not.
  for (int b = 0; b < 4; ++b) {
    uint8_t d = static_cast<uint8_t>(disk >> (8 * b));
    if (d != static_cast<uint8_t>(info.CounterBefore >> (8 * b)) &&
        d != static_cast<uint8_t>(info.CounterAfter >> (8 * b)))
      return false;
  }
  return true;
}

} // namespace

bool ThvCompoundFileImpl::JournalIsOurs() {
  // Without a failed flush of this process the journal belongs to someone else, and the file need
  // not be opened.
  if (!FPendingJournal) return false;
  TJournalFile journal(FFile->FileSystem());
  ThvJournalInfo info;
  return journal.Open(FJournalName) == 0 &&
         ReadJournalHeader(journal.Size, journal.Reader(), info).empty() &&
         info.CounterBefore == FDiskCounter && info.CounterAfter == FPendingCounter;
}

// For a user who cannot replay: a complete journal means that the container may be half-written,
// so reading is refused. An incomplete one has changed nothing in place and is only logged.
void ThvCompoundFileImpl::CheckJournalReadOnly() {
  TJournalFile journal(FFile->FileSystem());
  if (int32_t error = journal.Open(FJournalName)) {
    if (error == OS_ERROR_FILE_NOT_FOUND) return;
    throw EhvCompoundFileError(
        QvlFormatOrRaw("Cannot open journal %s: %s", {FJournalName, OsErrorText(error)}));
  }
  ThvJournalInfo info;
  std::string why = ReadJournal(journal.Size, journal.Reader(), info);
  if (why.empty())
    throw EhvCompoundFileError(QvlFormatOrRaw(
        "Compound file %s holds an unfinished update; open it for writing to complete it.",
        {FFileName}));
  CompoundFileLog(2, QvlFormatOrRaw("Compound file %s: journal %s ignored: %s.",
                                    {FFileName, FJournalName, why}));
}

void ThvCompoundFileImpl::RecoverJournal() {
  ThvFileSystem& host = FFile->FileSystem();
  // Any durable client makes the replay reach the device as well.
  const bool durable = AnyClientDurable();
  TJournalFile journal(host);
  if (int32_t error = journal.Open(FJournalName)) {
    if (error == OS_ERROR_FILE_NOT_FOUND || error == OS_ERROR_PATH_NOT_FOUND) {
      // No journal is left, so there is nothing of this process's flush to finish.
      FPendingJournal = false;
      return;
    }
    throw EhvCompoundFileError(
        QvlFormatOrRaw("Cannot open journal %s: %s", {FJournalName, OsErrorText(error)}),
        static_cast<int16_t>(error));
  }
  ThvJournalInfo info;
  std::string why = ReadJournal(journal.Size, journal.Reader(), info);
  if (why.empty()) {
    // Sixteen bytes from offset 12 cover both fields needed: the tile count at 0 and the change
    // counter at 12 in this buffer (24 - 12).
    uint8_t disk[16] = {};
    if (FFile->ReadAt(hdrTileCount, disk, 16) != 16 ||
        !CounterFits(LoadLE<uint32_t>(disk + 12), info))
      why = "it belongs to another state of the container";
    // A flush appends no more tiles than it writes: a journal never grows the container
    // by more than its own size.
    int64_t size = FFile->Size();
    // Takes the larger of the header's count and the tiles in the file, because the header itself
    // may have been torn.
    int64_t tiles = std::max<int64_t>(static_cast<int32_t>(LoadLE<uint32_t>(disk)),
                                      size < 0 ? 0 : size / hvCompoundTileSize + 1);
    // If the container is taken to have 10 tiles and the journal lists 3, a tile count up to 13 is
    // believed.
    if (why.empty() && info.TileCount > tiles + static_cast<int64_t>(info.Entries.size()))
      why = "its tile count does not fit the container";
  }
  if (why.empty()) {
    // Every checksum held; the tiles are read once more and checked as they are written.
    std::vector<uint8_t> tile(hvCompoundTileSize);
    for (size_t i = 0; i < info.Entries.size(); ++i) {
      if (journal.File.ReadAt(info.TileOffset(i), tile.data(), hvCompoundTileSize) !=
              hvCompoundTileSize ||
          Crc32c(tile.data(), tile.size()) != info.Entries[i].Crc)
        throw EhvCompoundFileError(QvlFormatOrRaw("Cannot read journal %s.", {FJournalName}),
                                   IoError(OS_ERROR_READ_FAULT));
      // A break in this loop does no lasting harm: the journal is still there, and the next replay
      // writes the same tiles again.
      WriteTile(info.Entries[i].TileNo, tile.data(), info.Entries[i].TileNo);
    }
    int64_t end = static_cast<int64_t>(info.TileCount) * hvCompoundTileSize;
    int64_t size = FFile->Size();
    // As in a flush, the file is cut after its tiles were written and forced to the device before
    // the journal is deleted.
    if (size < 0 || (size > end && !FFile->SetSize(end)) || (durable && !FFile->Flush()))
      throw EhvCompoundFileError(
          QvlFormatOrRaw("Cannot set the size of compound file %s.", {FFileName}), IoError(0));
    CompoundFileLog(2,
                    QvlFormatOrRaw("Compound file %s: the unfinished update in %s was completed.",
                                   {FFileName, FJournalName}));
    // This process's own failed flush: the file now holds what the cache holds.
    if (FPendingJournal && info.CounterBefore == FDiskCounter &&
        info.CounterAfter == FPendingCounter) {
      FDiskCounter = FPendingCounter;
      FPendingJournal = false;
    }
  } else {
    // A journal that does not fit is noted with the reason and then deleted like one that was
    // replayed.
    CompoundFileLog(2, QvlFormatOrRaw("Compound file %s: journal %s ignored: %s.",
                                      {FFileName, FJournalName, why}));
  }
  // Closed before the deletion, which an open handle can prevent on some systems.
  journal.File.Close();
  // Thrown and not just logged: a journal that stays would be found again at the next lock.
  if (!host.DeleteFile(FJournalName) && host.GetLastError() != OS_ERROR_FILE_NOT_FOUND)
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot delete journal %s: %s",
                                              {FJournalName, OsErrorText(host.GetLastError())}),
                               static_cast<int16_t>(host.GetLastError()));
  if (durable) host.DirectoryFlush(FDirName);
}

// Keeps the cache within its bounds: when it is full, what it holds is written (so the
// clean tiles can go). Called between changes, never inside a flush.
void ThvCompoundFileImpl::MakeRoom() {
  if (FCommitting) return;
  // Counts the slots of all objects, the allocation table included.
  size_t cached = 0;
  for (auto& file : FVirtualFiles)
    if (file) cached += file->FSlots.size();
  if (cached < MaxCachedTiles) return;
  // This can happen in the middle of a write bracket. A long series of writes thus reaches the
  // file in several flushes, each complete in itself, and not as one unit.
  Commit(AnyClientDurable());
  for (auto& file : FVirtualFiles)
    if (file) file->DropCleanSlots();
}

// Files closed while their changes were still cached stay until a flush wrote them.
void ThvCompoundFileImpl::DropClosedFiles() {
  // Directory objects stay, because files and subdirectories point to them as their parent. An
  // object with open handles or unwritten changes stays too.
  for (auto& file : FVirtualFiles)
    if (file && file.get() != FMasterFile && !file->IsDirectory() && file->FRefCount == 0 &&
        !file->HasModified())
      file.reset();
}

// The allocation table

int32_t ThvCompoundFileImpl::HeaderInt(int offset) {
  // Reads the cached header, so it shows changes that are not in the file yet. The header slot has
  // to exist, which holds from Open to Close.
  return static_cast<int32_t>(LoadLE<uint32_t>(FMasterFile->FSlots.at(0).Data.data() + offset));
}

void ThvCompoundFileImpl::SetHeaderInt(int offset, int32_t value) {
  ThvTileSlot& slot = FMasterFile->FSlots.at(0);
  StoreLE<uint32_t>(slot.Data.data() + offset, static_cast<uint32_t>(value));
  slot.Modified = true;
  // The table grows and shrinks with the tile count, so its size is worked out again at once.
  if (offset == hdrTileCount) FMasterFile->LoadEntry();
}

int32_t ThvCompoundFileImpl::TileCount() {
  return HeaderInt(hdrTileCount);
}

int32_t ThvCompoundFileImpl::Successor(int32_t tile) {
  // Guards the table lookup: a wrong tile number would read the entry of nothing. The answer
  // itself is not checked; a negative one ends a chain.
  CheckTileNo(tile, 0);
  uint8_t buf[4];
  if (FMasterFile->Read(MasterHeaderSize + 4 * static_cast<int64_t>(tile), buf, 4) != 4)
    Damaged("allocation table too short");
  return static_cast<int32_t>(LoadLE<uint32_t>(buf));
}

void ThvCompoundFileImpl::SetSuccessor(int32_t tile, int32_t next) {
  uint8_t buf[4];
  StoreLE<uint32_t>(buf, static_cast<uint32_t>(next));
  // Goes through the table's cache like any write, so the tile must already be counted: the
  // table's size ends with the last counted tile.
  FMasterFile->Write(MasterHeaderSize + 4 * static_cast<int64_t>(tile), buf, 4);
}

// Takes the first free tile or adds one at the end, marks it as the end of a chain and links it
// behind lastTile, if there is one.
int32_t ThvCompoundFileImpl::AllocateTile(int32_t lastTile) {
  int32_t tile;
  int32_t head = HeaderInt(hdrFreeHead);
  if (head >= 0) {
    CheckTileNo(head, 2);
    tile = head;
    int32_t next = Successor(tile);
    // Checked before it becomes the new head, so that a damaged free list is noticed before it is
    // spread further.
    if (next >= 0) CheckTileNo(next, 2);
    SetHeaderInt(hdrFreeHead, next); // the head moves to the taken tile's successor
  } else {
    // The allocation table grows first when the new tile's successor needs more room.
    for (;;) {
      int64_t count = TileCount();
      // With 8192-byte tiles the first table tile holds (8192 - 1024) / 4 = 1792 successors. At
      // 1791 tiles one more still fits; at 1792 a second table tile is needed first.
      int64_t needed =
          (MasterHeaderSize + 4 * (count + 1) + hvCompoundTileSize - 1) / hvCompoundTileSize;
      int64_t have = FMasterFile->ChainLength();
      if (have >= needed) break;
      if (count >= INT32_MAX - 1) throw EhvCompoundFileError("Compound file is full.");
      // The new table tile takes the next number itself. That raises the count, so the loop tests
      // once more.
      int32_t masterTile = static_cast<int32_t>(count);
      int32_t masterLast = FMasterFile->FChain.back();
      SetHeaderInt(hdrTileCount, masterTile + 1);
      // Put into the cache and the chain directly: its own successor may be the first entry in
      // this very tile, which could not be reached through the table yet.
      ThvTileSlot slot;
      slot.TileNo = masterTile;
      slot.Data.assign(hvCompoundTileSize, 0);
      slot.Modified = true;
      FMasterFile->FSlots.emplace(have, std::move(slot));
      FMasterFile->FChain.push_back(masterTile);
      // The old end now points to the new tile, and the new tile becomes the end.
      SetSuccessor(masterLast, masterTile);
      SetSuccessor(masterTile, -1);
    }
    int64_t count = TileCount();
    if (count >= INT32_MAX - 1) throw EhvCompoundFileError("Compound file is full.");
    tile = static_cast<int32_t>(count);
    // Raised before the successor is set, because the count decides how far the table reaches.
    SetHeaderInt(hdrTileCount, tile + 1);
  }
  // A tile from the free list still points to the next free tile; left so, a file would run on
  // into the free list.
  SetSuccessor(tile, -1);
  if (lastTile >= 0) SetSuccessor(lastTile, tile);
  return tile;
}

std::vector<int32_t> ThvCompoundFileImpl::FreeList() {
  std::vector<int32_t> tiles;
  int32_t count = TileCount();
  for (int32_t t = HeaderInt(hdrFreeHead); t >= 0; t = Successor(t)) {
    CheckTileNo(t, 2);
    // More free tiles than tiles in the container means that the list comes back to itself.
    if (static_cast<int32_t>(tiles.size()) >= count) Damaged("free list loops");
    tiles.push_back(t);
  }
  return tiles;
}

// The free list ends as it began in a new file: with -2147483648, the empty list's head
// that released chains are linked in front of.
void ThvCompoundFileImpl::WriteFreeList(const std::vector<int32_t>& tiles) {
  for (size_t i = 0; i < tiles.size(); ++i)
    SetSuccessor(tiles[i], i + 1 < tiles.size() ? tiles[i + 1] : hvNoTile);
  SetHeaderInt(hdrFreeHead, tiles.empty() ? hvNoTile : tiles[0]);
}

void ThvCompoundFileImpl::ReleaseChain(ThvVirtualFile& file, int64_t keepTiles) {
  int64_t length = file.ChainLength();
  // Nothing lies behind the tiles to keep; slots not yet placed were dropped by SetSize already.
  if (length <= keepTiles) return;
  // The released tiles go in front of the old free list and will be used first.
  std::vector<int32_t> freeTiles(file.FChain.begin() + keepTiles, file.FChain.end());
  std::vector<int32_t> oldFree = FreeList();
  freeTiles.insert(freeTiles.end(), oldFree.begin(), oldFree.end());
  // The last kept tile becomes the end. When nothing is kept, the file has no first tile any more.
  if (keepTiles > 0)
    SetSuccessor(file.FChain[keepTiles - 1], -1);
  else
    file.FStartPageNo = hvNoTile;
  file.FChain.resize(keepTiles);
  file.FChainDone = true;
  // Free tiles at the end of the container give the space back.
  std::unordered_set<int32_t> isFree(freeTiles.begin(), freeTiles.end());
  // Example: of 10 tiles 4, 8 and 9 are free. The count falls to 8 and only tile 4 stays in the
  // list. The loop stops at the first tile in use and leaves tiles 0 and 1 in any case.
  int32_t count = TileCount();
  while (count > 2 && isFree.erase(count - 1))
    --count;
  if (count != TileCount()) {
    // The numbers cut off must leave the list, since the table no longer covers them.
    std::erase_if(freeTiles, [count](int32_t t) { return t >= count; });
    SetHeaderInt(hdrTileCount, count);
  }
  WriteFreeList(freeTiles);
  // The file is cut by the flush that writes the lower tile count, after that header.
  FCutPending = true;
}

void ThvCompoundFileImpl::ReadTile(int32_t tileNo, uint8_t* data) {
  // The last tile may be missing from the file in part or whole; a short read then leaves zeros.
  std::memset(data, 0, hvCompoundTileSize);
  int64_t pos = static_cast<int64_t>(tileNo) * hvCompoundTileSize;
  int64_t n;
  if (tileNo == 0) {
    // Header and table are read around the lock bytes, which another process may have locked.
    n = FFile->ReadAt(0, data, LockBytesStart);
    if (n >= 0)
      n = FFile->ReadAt(MasterHeaderSize, data + MasterHeaderSize,
                        hvCompoundTileSize - MasterHeaderSize);
  } else {
    n = FFile->ReadAt(pos, data, hvCompoundTileSize);
  }
  if (n < 0)
    throw EhvCompoundFileError(
        QvlFormatOrRaw("Cannot read tile %d of compound file %s.", {tileNo, FFileName}));
}

void ThvCompoundFileImpl::WriteTile(int32_t tileNo, const uint8_t* data, int32_t firstTile) {
  if (FTileSize < hvCompoundTileSize)
    throw EhvCompoundFileError(
        "Fatal compound file error: Memory corruption on variable FTileSize detected.");
  // The magic number begins with a byte other than 0, so a zero here means that the buffer is not
  // a header.
  if (tileNo == 0 && data[0] == 0)
    throw EhvCompoundFileError("Fatal compound file error: Writing corrupted header tile.");
  int64_t pos = static_cast<int64_t>(tileNo) * hvCompoundTileSize;
  // The number firstTile serves only the message; it says which file the tile belongs to.
  if (FFile->WriteAt(pos, data, hvCompoundTileSize) != hvCompoundTileSize)
    throw EhvCompoundFileError(
        QvlFormatOrRaw(
            "Fatal compound file error: Cannot commit page %d for file starting at page %d: %s",
            {tileNo, firstTile, OsErrorText(FFile->LastError())}),
        static_cast<int16_t>(IoError(OS_ERROR_WRITE_FAULT)));
}

int32_t ThvCompoundFileImpl::FreePagesCount() {
  std::lock_guard guard(FCriticalSection);
  return static_cast<int32_t>(FreeList().size());
}

// Paths and directory objects

void ThvCompoundFileImpl::SplitPath(const std::string& path, std::vector<std::string>& dirs,
                                    std::string& name) const {
  dirs.clear();
  name.clear();
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsPathDelimiter(c)) {
      // Empty parts are dropped, so "\a\\b\" gives the directory a and the name b, the same as
      // "\a\b".
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  // A drive is its own parent directory.
  if (!parts.empty() && parts[0].find(':') != std::string::npos)
    throw EInOutError(QvlFormatOrRaw("\"%s\" is an invalid directory name", {path}));
  // A path of delimiters alone, or an empty one, is the root: no directories and an empty name.
  if (parts.empty()) return;
  // The last part is the name, whether a delimiter followed it or not.
  name = std::move(parts.back());
  parts.pop_back();
  dirs = std::move(parts);
}

namespace {

// 0, or the error of a name that cannot be an entry name: too long, not in the code
// page, "." or "..", or holding characters no file name may hold.
int32_t ToEntryName(const std::string& text, std::string& name, bool pattern) {
  // The codes are positive here; callers turn the sign.
  if (!EntryNameFromText(text, name)) return OS_ERROR_INVALID_NAME;
  if (name.size() > hvMaxEntryNameLength) return OS_ERROR_FILENAME_EXCED_RANGE;
  if (name.empty() || name == "." || name == "..") return OS_ERROR_INVALID_NAME;
  // The test for c < 32 must come first: strchr would find a zero byte at the end of its list. A
  // pattern may hold "*" and "?", a name may not.
  for (unsigned char c : name)
    if (c < 32 || std::strchr("\"<>|:", c) || (!pattern && (c == '*' || c == '?')))
      return OS_ERROR_INVALID_NAME;
  return 0;
}

} // namespace

int32_t ThvCompoundFileImpl::ResolveDir(const std::vector<std::string>& dirs,
                                        ThvVirtualDirectory*& dir) {
  // An empty list of directories leaves the root as the answer.
  dir = FRootDir;
  for (const std::string& text : dirs) {
    std::string name;
    // A part that could not be a name cannot exist either, so it is reported as a path not found.
    if (ToEntryName(text, name, false) != 0) return -OS_ERROR_PATH_NOT_FOUND;
    int32_t index = dir->Find(name);
    if (index < 0 || !dir->ReadEntry(index).IsDirectory()) return -OS_ERROR_PATH_NOT_FOUND;
    // Continues with the shared object of that directory, so changes still cached are seen.
    dir = DirectoryObject(dir, index);
  }
  return 0;
}

int32_t ThvCompoundFileImpl::Resolve(const std::string& path, TResolved& out) {
  std::vector<std::string> dirs;
  std::string text;
  SplitPath(RootedName(path), dirs, text);
  // A missing directory ends the search with "path not found", which callers can tell from a
  // missing last part.
  if (int32_t r = ResolveDir(dirs, out.Dir)) return r;
  // The root has no entry, so it cannot be resolved like a file.
  if (text.empty()) return -OS_ERROR_INVALID_NAME;
  if (int32_t r = ToEntryName(text, out.Name, false)) return -r;
  out.Index = out.Dir->Find(out.Name);
  // Dir and Name are valid at this point; the caller may add the entry with them.
  if (out.Index < 0) return -OS_ERROR_FILE_NOT_FOUND;
  out.Entry = out.Dir->ReadEntry(out.Index);
  return 0;
}

void ThvCompoundFileImpl::Register(std::unique_ptr<ThvVirtualFile> file) {
  // Places 0 and 1 belong to the allocation table and the root directory; a place emptied by
  // Discard is used again.
  for (size_t i = 2; i < FVirtualFiles.size(); ++i)
    if (!FVirtualFiles[i]) {
      FVirtualFiles[i] = std::move(file);
      return;
    }
  FVirtualFiles.push_back(std::move(file));
}

void ThvCompoundFileImpl::Discard(ThvVirtualFile* file) {
  for (auto& f : FVirtualFiles)
    if (f.get() == file) f.reset();
}

ThvVirtualDirectory* ThvCompoundFileImpl::DirectoryObject(ThvVirtualDirectory* parent,
                                                          int32_t index) {
  // There must be one object per directory; two would cache the same tiles and overwrite each
  // other's changes.
  for (auto& f : FVirtualFiles)
    if (f && f->IsDirectory() && f->FDirectory == parent && f->FDirIndex == index)
      return static_cast<ThvVirtualDirectory*>(f.get());
  auto dir = std::make_unique<ThvVirtualDirectory>(this, parent, index);
  auto* result = dir.get();
  Register(std::move(dir));
  return result;
}

ThvVirtualFile* ThvCompoundFileImpl::FileObject(ThvVirtualDirectory* parent, int32_t index,
                                                bool create) {
  // As with directories, one object serves all handles of a file. The table is left out, since it
  // has no place in a directory.
  for (auto& f : FVirtualFiles)
    if (f && !f->IsDirectory() && f.get() != FMasterFile && f->FDirectory == parent &&
        f->FDirIndex == index)
      return f.get();
  // Lets InUse and GetFirstPageNo look without making an object.
  if (!create) return nullptr;
  auto file = std::make_unique<ThvVirtualFile>(this, parent, index);
  auto* result = file.get();
  Register(std::move(file));
  return result;
}

// The object of a file no handle has open, read afresh from its entry, unless it still
// holds changes a flush has not written: then its chain and size are newer than the entry.
ThvVirtualFile* ThvCompoundFileImpl::ClosedFileObject(ThvVirtualDirectory* parent, int32_t index) {
  ThvVirtualFile* file = FileObject(parent, index, true);
  if (!file->HasModified()) file->Discard();
  return file;
}

bool ThvCompoundFileImpl::InUse(ThvVirtualDirectory* parent, int32_t index) {
  ThvVirtualFile* file = FileObject(parent, index, false);
  // An object alone does not mean in use: it may just be waiting for a flush.
  return file && file->FRefCount > 0;
}

std::string ThvCompoundFileImpl::ExpandFileName(const std::string& fileName) {
  const std::string path = RootedName(fileName);
  std::lock_guard guard(FCriticalSection);
  // Without an open container there is nothing to look names up in.
  if (!IsOpen()) return path;
  try {
    // Any lock will do: a client of this process may be writing, and the cache is then
    // what counts; the lock thread gives a lock taken here back.
    if (FPhysicalLockType == ThvPhysicalLockType::pltNone && !FExclusive &&
        !TakePhysicalLock(false))
      return path;
    std::string result;
    ThvVirtualDirectory* dir = FRootDir;
    size_t pos = 0;
    while (pos < path.size()) {
      if (IsPathDelimiter(path[pos])) {
        // Delimiters are taken over as they were written, doubled ones included.
        result += path[pos++];
        continue;
      }
      size_t end = pos;
      while (end < path.size() && !IsPathDelimiter(path[end]))
        ++end;
      // From the first part that is no entry on, the rest stays as given.
      std::string name;
      int32_t index = -1;
      if (dir && ToEntryName(path.substr(pos, end - pos), name, false) == 0)
        index = dir->Find(name);
      if (index < 0) return result + path.substr(pos);
      ThvDirEntry e = dir->ReadEntry(index);
      // The name as stored in the entry replaces the spelling of the caller.
      result += EntryNameToText(e.Name);
      // Behind a file there is nothing to look up, so further parts stay as given.
      dir = e.IsDirectory() ? DirectoryObject(dir, index) : nullptr;
      pos = end;
    }
    return result;
  } catch (const EhvCompoundFileError&) {
    return path; // a damaged directory: the name as given
  }
}

namespace {

// Holds a read or write bracket of one client for the length of an operation.
class TBracket {
public:
  TBracket(ThvCompoundFileImpl& impl, int32_t client, bool write)
      : FImpl(impl), FClient(client), FWrite(write) {
    // If this throws, the destructor does not run, which is right since no bracket was opened.
    FHeld = write ? impl.BeginWrite(client) : impl.BeginRead(client);
  }
  ~TBracket() {
    // A refused bracket must not be ended; it would take away one of an outer bracket.
    if (!FHeld) return;
    try {
      if (FWrite)
        FImpl.EndWrite(FClient);
      else
        FImpl.EndRead(FClient);
    } catch (...) {
      // The bracket was taken above, so ending it cannot fail.
    }
  }
  // A refusal is no exception, so each user has to ask before going on.
  bool Held() const { return FHeld; }

private:
  ThvCompoundFileImpl& FImpl;
  int32_t FClient;
  bool FWrite;
  bool FHeld;
};

} // namespace

int32_t ThvCompoundFileImpl::Flush(int32_t client, bool forceToDevice) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  // Writes the cached changes of all clients, not just those of this one.
  Commit(forceToDevice || AnyClientDurable());
  // Commit does nothing when no tile is changed, but earlier flushes may have written without
  // forcing the device; this call covers those.
  if (forceToDevice && !FFile->Flush())
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot flush compound file %s.", {FFileName}),
                               static_cast<int16_t>(IoError(OS_ERROR_WRITE_FAULT)));
  return 0;
}

// File and directory operations

int32_t ThvCompoundFileImpl::CreateFile(int32_t client, const std::string& path,
                                        ThvVirtualFile*& file, bool mustBeNew) {
  file = nullptr;
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  TResolved r;
  int32_t result = Resolve(path, r);
  // Only the last part is missing: the directory exists and gets a new entry without a tile.
  if (result == -OS_ERROR_FILE_NOT_FOUND) {
    double now = NowDateTime();
    ThvDirEntry e;
    e.Name = r.Name;
    e.Created = e.Modified = now;
    e.FirstTile = -1;
    int32_t index = r.Dir->AddEntry(e);
    file = FileObject(r.Dir, index, true);
    // Leaves the size unloaded, so it comes from the entry just written.
    file->Discard();
  } else if (result < 0) {
    return result;
  } else {
    if (mustBeNew) return -OS_ERROR_ALREADY_EXISTS;
    if (r.Entry.IsDirectory()) return -OS_ERROR_ACCESS_DENIED;
    // Emptying a file that someone has open would take the tiles away under that handle.
    if (InUse(r.Dir, r.Index)) return -OS_ERROR_SHARING_VIOLATION;
    file = ClosedFileObject(r.Dir, r.Index);
    // The existing entry keeps its place and creation date; only the contents go.
    file->SetSize(0);
  }
  // Raised inside the bracket, so the object cannot be dropped between finding and counting it.
  ++file->FRefCount;
  return 0;
}

int32_t ThvCompoundFileImpl::OpenFile(int32_t client, const std::string& path,
                                      ThvVirtualFile*& file) {
  file = nullptr;
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  TResolved r;
  int32_t result = Resolve(path, r);
  // For an opening, a name that could not exist is simply a file that is not there.
  if (result == -OS_ERROR_INVALID_NAME) result = -OS_ERROR_FILE_NOT_FOUND;
  if (result < 0) return result;
  if (r.Entry.IsDirectory()) return -OS_ERROR_FILE_NOT_FOUND;
  file = FileObject(r.Dir, r.Index, true);
  // With handles open, the object they share is used as it is; it can be newer than the entry.
  if (file->FRefCount == 0) file = ClosedFileObject(r.Dir, r.Index);
  ++file->FRefCount;
  return 0;
}

void ThvCompoundFileImpl::CloseFile(int32_t client, ThvVirtualFile* file) {
  (void)client;
  std::lock_guard guard(FCriticalSection);
  // Other handles still use the object.
  if (--file->FRefCount > 0) return;
  // Changes still cached (another client may hold the write lock) keep the file object
  // until a flush writes them.
  if (!file->HasModified()) Discard(file);
  // With no client writing, the changes are flushed here, so that the closer hears of a failure
  // and not just the log.
  std::string failure = ReleaseLocks();
  if (!failure.empty()) throw EhvCompoundFileError(failure);
}

int32_t ThvCompoundFileImpl::FileRead(int32_t client, ThvVirtualFile* file, int64_t pos, void* data,
                                      int32_t count) {
  // The bracket covers one call. A caller that needs several reads to show the same state opens
  // one around them; this one then only nests.
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  return file->Read(pos, data, count);
}

int32_t ThvCompoundFileImpl::FileWrite(int32_t client, ThvVirtualFile* file, int64_t pos,
                                       const void* data, int32_t count) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  return file->Write(pos, data, count);
}

int64_t ThvCompoundFileImpl::GetFileSize(int32_t client, ThvVirtualFile* file) {
  TBracket bracket(*this, client, false);
  // The error takes the place of the size; sizes are not negative, so the sign tells them apart.
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  return file->Size();
}

int32_t ThvCompoundFileImpl::SetFileSize(int32_t client, ThvVirtualFile* file, int64_t size) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  file->SetSize(size);
  return 0;
}

int32_t ThvCompoundFileImpl::CreateDir(int32_t client, const std::string& path) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  TResolved r;
  int32_t result = Resolve(path, r);
  // Anything of that name is in the way, file or directory.
  if (result == 0) return -OS_ERROR_ALREADY_EXISTS;
  if (result != -OS_ERROR_FILE_NOT_FOUND) return result;
  double now = NowDateTime();
  ThvDirEntry e;
  e.Name = r.Name;
  e.Attr = 1;
  e.Created = e.Modified = now;
  // The directory has no tile until its first entry is written.
  e.FirstTile = -1;
  r.Dir->AddEntry(e);
  return 0;
}

int32_t ThvCompoundFileImpl::RemoveDir(int32_t client, const std::string& path) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  TResolved r;
  int32_t result = Resolve(path, r);
  if (result == -OS_ERROR_PATH_NOT_FOUND || result == -OS_ERROR_INVALID_NAME)
    result = -OS_ERROR_FILE_NOT_FOUND;
  if (result < 0) return result;
  if (!r.Entry.IsDirectory()) return -OS_ERROR_FILE_NOT_FOUND;
  ThvVirtualDirectory* dir = DirectoryObject(r.Dir, r.Index);
  // Only an empty directory can go; with entries in it, it is answered like one not found.
  for (const ThvDirEntry& e : dir->ReadAll())
    if (!e.Name.empty()) return -OS_ERROR_FILE_NOT_FOUND;
  // Returns the tiles to the free list while the object still knows its chain.
  dir->SetSize(0);
  // Before the entry is cleared: a flush would otherwise let this object store its size into an
  // entry that is free or belongs to another file by then.
  Discard(dir);
  // The empty name makes the entry free for AddEntry.
  ThvDirEntry freed;
  r.Dir->WriteEntry(r.Index, freed);
  return 0;
}

int32_t ThvCompoundFileImpl::DeleteFile(int32_t client, const std::string& path) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  TResolved r;
  int32_t result = Resolve(path, r);
  if (result == -OS_ERROR_INVALID_NAME) result = -OS_ERROR_FILE_NOT_FOUND;
  if (result < 0) return result;
  if (r.Entry.IsDirectory()) return -OS_ERROR_ACCESS_DENIED;
  // A file with an open handle is refused, because its tiles would be freed below.
  if (InUse(r.Dir, r.Index)) return -OS_ERROR_SHARING_VIOLATION;
  ThvVirtualFile* file = ClosedFileObject(r.Dir, r.Index);
  file->SetSize(0);
  // As in RemoveDir, the object goes before its entry is freed.
  Discard(file);
  ThvDirEntry freed;
  r.Dir->WriteEntry(r.Index, freed);
  return 0;
}

int32_t ThvCompoundFileImpl::RenameFile(int32_t client, const std::string& oldName,
                                        const std::string& newName) {
  TBracket bracket(*this, client, true);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  std::vector<std::string> oldDirs, newDirs;
  std::string oldText, newText;
  SplitPath(RootedName(oldName), oldDirs, oldText);
  SplitPath(RootedName(newName), newDirs, newText);
  // A rename changes a name within one directory; paths of different depth cannot name the same
  // one.
  if (oldDirs.size() != newDirs.size()) return -errNotSameDevice;
  for (size_t i = 0; i < oldDirs.size(); ++i) {
    std::string a, b;
    // The directories are compared as entry names, so a difference in case alone does not matter.
    if (!EntryNameFromText(oldDirs[i], a) || !EntryNameFromText(newDirs[i], b) ||
        !SameEntryName(a, b))
      return -errNotSameDevice;
  }
  TResolved r;
  int32_t result = Resolve(oldName, r);
  if (result == -OS_ERROR_INVALID_NAME) result = -OS_ERROR_FILE_NOT_FOUND;
  if (result < 0) return result;
  if (InUse(r.Dir, r.Index)) return -OS_ERROR_SHARING_VIOLATION;
  std::string name;
  if (newText.empty()) return -OS_ERROR_INVALID_NAME;
  if (int32_t bad = ToEntryName(newText, name, false)) return -bad;
  // A second entry of the same name could never be reached again.
  int32_t existing = r.Dir->Find(name);
  // Finding the entry itself is allowed, which makes it possible to change just the case of a
  // name.
  if (existing >= 0 && existing != r.Index) return -OS_ERROR_ALREADY_EXISTS;
  r.Entry.Name = name;
  // The entry keeps its index, and objects know their entry by index, so cached objects stay valid
  // under the new name.
  r.Dir->WriteEntry(r.Index, r.Entry);
  return 0;
}

namespace {

void FillFindRec(ThvFindFileRec& rec, const ThvDirEntry& e, int32_t index) {
  rec.Time = DateTimeToFileDate(e.Modified);
  rec.Size = e.Size;
  rec.Attr = e.IsDirectory() ? faDirectory : 0;
  rec.Name = EntryNameToText(e.Name);
  // The place from which FindNextFile goes on.
  rec.DirIndex = static_cast<uint32_t>(index);
}

} // namespace

int32_t ThvCompoundFileImpl::FindFirstFile(int32_t client, const std::string& path, int32_t attr,
                                           ThvFindFileRec& rec) {
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  std::vector<std::string> dirs;
  std::string pattern;
  SplitPath(RootedName(path), dirs, pattern);
  if (pattern.empty()) {
    // The root itself was asked for; it has no entry, so its record is made up here.
    if (!(attr & faDirectory)) return -OS_ERROR_FILE_NOT_FOUND;
    rec.Time = 0;
    rec.Size = FRootDir->Size();
    rec.Attr = faDirectory;
    rec.Name = "\\";
    rec.DirIndex = 0;
    // Without a state FindNextFile ends at once, as there is just one root.
    rec.FindHandle.reset();
    return 0;
  }
  ThvVirtualDirectory* dir;
  if (int32_t r = ResolveDir(dirs, dir)) return r;
  auto state = std::make_shared<TFindState>();
  state->Dirs = dirs;
  if (int32_t bad = ToEntryName(pattern, state->Pattern, true)) return -bad;
  rec.PathPattern = pattern;
  rec.ExcludeAttr = 0;
  auto entries = dir->ReadAll();
  for (size_t i = 0; i < entries.size(); ++i)
    if (EntryNameMatches(state->Pattern, entries[i].Name)) {
      FillFindRec(rec, entries[i], static_cast<int32_t>(i));
      rec.FindHandle = state;
      return 0;
    }
  return -OS_ERROR_FILE_NOT_FOUND;
}

int32_t ThvCompoundFileImpl::FindNextFile(int32_t client, ThvFindFileRec& rec) {
  auto state = std::static_pointer_cast<TFindState>(rec.FindHandle);
  if (!state) return -OS_ERROR_NO_MORE_FILES;
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) return -OS_ERROR_SHARING_VIOLATION;
  ThvVirtualDirectory* dir;
  // The path is resolved again on every call; if the directory has gone meanwhile, the search
  // simply ends.
  if (ResolveDir(state->Dirs, dir) != 0) return -OS_ERROR_NO_MORE_FILES;
  auto entries = dir->ReadAll();
  // Goes on behind the last hit. An entry added in between to a free place further up is not seen
  // any more.
  for (size_t i = rec.DirIndex + 1; i < entries.size(); ++i)
    if (EntryNameMatches(state->Pattern, entries[i].Name)) {
      FillFindRec(rec, entries[i], static_cast<int32_t>(i));
      return 0;
    }
  return -OS_ERROR_NO_MORE_FILES;
}

void ThvCompoundFileImpl::FindFileClose(int32_t client, ThvFindFileRec& rec) {
  (void)client;
  rec.FindHandle.reset();
  rec.VirtDir = nullptr;
}

bool ThvCompoundFileImpl::HasOpenFiles() {
  std::lock_guard guard(FCriticalSection);
  for (auto& f : FVirtualFiles)
    if (f && f->FRefCount > 0) return true;
  return false;
}

// Export

int32_t ThvCompoundFileImpl::ExportFile(int32_t client, const std::string& filePath,
                                        const std::string& target) {
  // Errors are thrown here and not returned as codes.
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) throw EInOutError("Sharing violation in export", OS_ERROR_SHARING_VIOLATION);
  TResolved r;
  if (Resolve(filePath, r) != 0 || r.Entry.IsDirectory())
    throw EInOutError(QvlFormatOrRaw("File %s not found.", {filePath}), OS_ERROR_FILE_NOT_FOUND);
  ThvVirtualFile* file = FileObject(r.Dir, r.Index, true);
  // No handle has the file open, so its object exists for this export alone and can go afterwards.
  bool transient = file->FRefCount == 0;
  if (transient) file = ClosedFileObject(r.Dir, r.Index);
  // Counted like an open handle, which keeps the object from being dropped during the copying.
  ++file->FRefCount;
  struct TRelease {
    ThvCompoundFileImpl* Impl;
    ThvVirtualFile* File;
    bool Transient;
    ~TRelease() {
      // Also runs when the export fails; a file with unwritten changes stays until a flush.
      if (--File->FRefCount == 0 && Transient && !File->HasModified()) Impl->Discard(File);
    }
  } release{this, file, transient};
  // Made without a file system, so the target goes to the operating system's files even if the
  // container lies elsewhere.
  ThvContainerStorage out;
  if (out.Create(target) != 0)
    throw EInOutError(QvlFormatOrRaw("Cannot create file %s.", {target}));
  std::vector<uint8_t> tile(hvCompoundTileSize);
  int64_t size = file->Size();
  for (int64_t pos = 0; pos < size; pos += hvCompoundTileSize) {
    // The last piece is shorter, and just the bytes read are written.
    int32_t n = file->Read(pos, tile.data(), hvCompoundTileSize);
    if (out.WriteAt(pos, tile.data(), n) != n)
      throw EInOutError(QvlFormatOrRaw("Cannot write file %s.", {target}));
  }
  return 0;
}

int32_t ThvCompoundFileImpl::ExportFiles(int32_t client, const std::string& mask,
                                         const std::string& dirName) {
  std::vector<std::string> names;
  std::string dirPath;
  {
    // The names are collected under one bracket, which ends before the copying. ExportFile takes
    // its own, so a file deleted in between is reported there as not found.
    TBracket bracket(*this, client, false);
    if (!bracket.Held())
      throw EInOutError("Sharing violation in export", OS_ERROR_SHARING_VIOLATION);
    std::vector<std::string> dirs;
    std::string pattern;
    SplitPath(RootedName(mask), dirs, pattern);
    ThvVirtualDirectory* dir;
    if (ResolveDir(dirs, dir) != 0)
      throw EInOutError(QvlFormatOrRaw("Directory \"%s\" not found.", {mask}),
                        OS_ERROR_PATH_NOT_FOUND);
    std::string ansiPattern;
    // A path that names only the root exports all its files.
    if (pattern.empty()) pattern = "*";
    // A pattern that cannot be one matches nothing, which is no error.
    if (ToEntryName(pattern, ansiPattern, true) != 0) return 0;
    for (const ThvDirEntry& e : dir->ReadAll())
      if (!e.IsDirectory() && EntryNameMatches(ansiPattern, e.Name))
        names.push_back(EntryNameToText(e.Name));
    for (const std::string& d : dirs)
      dirPath += "\\" + d;
  }
  std::string outDir = dirName;
  if (!outDir.empty() && outDir.back() != '/') outDir += '/';
  for (const std::string& name : names) {
    // A name read from the file must not lead outside the target directory.
    std::string checked;
    if (ToEntryName(name, checked, false) != 0 || name.find('/') != std::string::npos)
      throw EInOutError(QvlFormatOrRaw("Cannot create file %s.", {outDir + name}));
    // Goes by the full path again and not by the entry's index, which could have changed hands
    // meanwhile.
    ExportFile(client, dirPath + "\\" + name, outDir + name);
  }
  return 0;
}

// Diagnostics

void ThvCompoundFileImpl::GetPageData(int32_t pageNo, std::vector<uint8_t>& data) {
  std::lock_guard guard(FCriticalSection);
  CheckTileNo(pageNo, 0);
  data.assign(hvCompoundTileSize, 0);
  // Comes from the file and not from the cache, so changes not yet flushed do not show.
  ReadTile(pageNo, data.data());
}

int32_t ThvCompoundFileImpl::GetFirstPageNo(int32_t client, const std::string& filePath) {
  TBracket bracket(*this, client, false);
  if (!bracket.Held()) return -1;
  TResolved r;
  if (Resolve(filePath, r) != 0) return -1;
  // An existing object can be newer than the entry, so it is asked first.
  if (ThvVirtualFile* file = FileObject(r.Dir, r.Index, false)) {
    // Called for its effect: it loads the first tile if the object has not read its entry yet.
    file->Size();
    return file->FStartPageNo < 0 ? -1 : file->FStartPageNo;
  }
  return r.Entry.FirstTile < 0 ? -1 : r.Entry.FirstTile;
}

int32_t ThvCompoundFileImpl::GetFreeListPage() {
  std::lock_guard guard(FCriticalSection);
  return HeaderInt(hdrFreeHead);
}

int32_t ThvCompoundFileImpl::GetSuccessorPage(int32_t pageNo) {
  std::lock_guard guard(FCriticalSection);
  return Successor(pageNo);
}

// Consistency check

int32_t ThvCompoundFileImpl::PerformCheck(int32_t client,
                                          const ThvCompoundFileDefectEvent& onDefect) {
  // Works on its own copy of the table. First the entries give names to the start tiles, then
  // predecessors are derived, then chains are followed from their heads, and in the end the tiles
  // nobody reached are reported.
  TBracket bracket(*this, client, false);
  if (!bracket.Held())
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot lock file %s.", {FFileName}));
  int32_t defects = 0;
  auto report = [&](const std::string& path, const std::string& msg) {
    ++defects;
    if (onDefect) onDefect(path, msg);
  };
  const int32_t count = TileCount();
  // Differs from tile 0, which would be a possible, if wrong, predecessor.
  constexpr int32_t none = INT32_MIN;
  struct TTileRec {
    int32_t Succ = -1;
    int32_t Pred = none;
    std::string Name;  // the file whose entry starts here
    std::string Owner; // the file whose chain reached this tile
    bool Named = false;
    bool Reached = false;
    int64_t Size = 0;
  };
  std::vector<TTileRec> tiles(count);
  {
    std::vector<uint8_t> table(4 * static_cast<size_t>(count));
    try {
      if (FMasterFile->Read(MasterHeaderSize, table.data(), static_cast<int32_t>(table.size())) !=
          static_cast<int32_t>(table.size()))
        Damaged("allocation table too short");
    } catch (const EhvCompoundFileError& e) {
      report("<FAT>", e.Message());
      // Without a table nothing else can be judged.
      return defects;
    }
    for (int32_t t = 0; t < count; ++t)
      tiles[t].Succ = static_cast<int32_t>(LoadLE<uint32_t>(&table[4 * t]));
  }
  // Records which file starts at a tile. Answers true when the start can be used, which decides
  // whether a directory is walked.
  auto nameTile = [&](int32_t tile, const std::string& path, int64_t size) {
    if (tile < 0) {
      if (size > 0)
        report(path, QvlFormatOrRaw("File size is different for directory (%d) and FAT (%d).",
                                    {size, 0}));
      return false;
    }
    if (tile >= count) {
      report(path, QvlFormatOrRaw("Start tile %d lies outside the file.", {tile}));
      return false;
    }
    // A start tile is named once. This also ends the walk when directories refer to each other.
    if (tiles[tile].Named) {
      report("", "Two directory entries use the same start page.");
      return false;
    }
    tiles[tile].Named = true;
    tiles[tile].Name = path;
    tiles[tile].Size = size;
    return true;
  };
  // The bytes of a chain as far as it can be followed, at most size bytes.
  auto readChain = [&](int32_t start, int64_t size) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> tile(hvCompoundTileSize);
    int32_t steps = 0;
    // The number of steps is limited, so a ring in the table does not hold the check up.
    for (int32_t t = start;
         t >= 0 && t < count && static_cast<int64_t>(data.size()) < size && steps < count;
         t = tiles[t].Succ, ++steps) {
      ReadTile(t, tile.data());
      data.insert(data.end(), tile.begin(), tile.end());
    }
    // The last tile is read whole but belongs to the file only up to its size.
    if (static_cast<int64_t>(data.size()) > size) data.resize(static_cast<size_t>(size));
    return data;
  };

  // The table, the root and the free list have no directory entry and are named by hand, so that
  // their chains do not count as lost.
  nameTile(0, "<FAT>", MasterHeaderSize + 4 * static_cast<int64_t>(count));
  const int64_t rootSize = HeaderInt(hdrRootSize);
  nameTile(1, "\\", rootSize);
  const int32_t freeHead = HeaderInt(hdrFreeHead);
  if (freeHead >= 0) nameTile(freeHead, "<Free list>", 0);

  struct TDirToWalk {
    int32_t Start;
    int64_t Size;
    std::string Path;
  };
  // Directories still to read, used as a stack, so the depth of the tree does not burden the call
  // stack.
  std::vector<TDirToWalk> dirs{{1, rootSize, ""}};
  while (!dirs.empty()) {
    TDirToWalk d = std::move(dirs.back());
    dirs.pop_back();
    std::vector<uint8_t> data = readChain(d.Start, d.Size);
    // Only whole entries are decoded; a chain broken off early still gives those that could be
    // read.
    for (size_t off = 0; off + hvDirEntrySize <= data.size(); off += hvDirEntrySize) {
      ThvDirEntry e = ThvDirEntry::Decode(&data[off]);
      if (e.Name.empty()) continue;
      std::string path = d.Path + "\\" + EntryNameToText(e.Name);
      if (nameTile(e.FirstTile, path, e.Size) && e.IsDirectory())
        dirs.push_back({e.FirstTile, e.Size, path});
    }
  }

  for (int32_t t = 0; t < count; ++t) {
    int32_t s = tiles[t].Succ;
    // Tile 0 cannot follow another tile. The link is cut after the report, so that the loops below
    // stay within the table.
    if (s >= count || (s >= 0 && s < 1)) {
      report(tiles[t].Owner, QvlFormatOrRaw("Tile %d has an invalid successor %d.", {t, s}));
      tiles[t].Succ = -1;
    } else if (s >= 0 && tiles[s].Pred == none) {
      // The first tile that points here counts as the predecessor. Another one is noticed when its
      // own chain is followed.
      tiles[s].Pred = t;
    }
  }
  // A chain not followed yet has no owner noted; then the owner of the predecessor is tried.
  auto ownerOf = [&](int32_t tile) {
    if (!tiles[tile].Owner.empty()) return tiles[tile].Owner;
    int32_t p = tiles[tile].Pred;
    return p != none ? tiles[p].Owner : std::string();
  };
  int32_t unassigned = 0;
  for (int32_t head = 0; head < count; ++head) {
    // A tile with a predecessor is not the start of a chain.
    if (tiles[head].Pred != none) continue;
    // A chain that no entry names: its tiles are lost to files and to the free list alike.
    if (!tiles[head].Named) {
      tiles[head].Name = "<UnassignedFile" + IntText(++unassigned) + ">";
      report(
          tiles[head].Name,
          QvlFormatOrRaw("Tile chain starting at tile no %d has no corresponding directory entry.",
                         {head}));
    }
    const std::string& owner = tiles[head].Name;
    tiles[head].Owner = owner;
    tiles[head].Reached = true;
    int64_t length = 1;
    for (int32_t prev = head, cur = tiles[head].Succ; cur >= 0; prev = cur, cur = tiles[cur].Succ) {
      // If 5 and 6 both point to 7, tile 5 is the predecessor of 7, and the chain from 6 stops
      // here with a report. A tile reached before means the chain has come back to known ground.
      if (tiles[cur].Pred != prev || tiles[cur].Reached) {
        report(owner, QvlFormatOrRaw("File shares tile %d with file %s.", {cur, ownerOf(cur)}));
        break;
      }
      tiles[cur].Reached = true;
      tiles[cur].Owner = owner;
      ++length;
    }
    if (head != freeHead && tiles[head].Named) {
      int64_t chainBytes = length * hvCompoundTileSize;
      int64_t size = tiles[head].Size;
      // A chain of 2 tiles of 8192 bytes fits sizes from 8193 to 16384. The free list is left out,
      // since it has no size.
      if (size > chainBytes || size <= chainBytes - hvCompoundTileSize)
        report(owner, QvlFormatOrRaw("File size is different for directory (%d) and FAT (%d).",
                                     {size, chainBytes}));
    }
  }
  for (int32_t t = 0; t < count; ++t)
    if (tiles[t].Named && tiles[t].Pred != none)
      report(tiles[t].Name,
             QvlFormatOrRaw("File starts within file %s.", {ownerOf(tiles[t].Pred)}));
  // Chains closed into a ring have no head at all.
  for (int32_t t = 0; t < count; ++t) {
    // What is left over was reached from no head.
    if (tiles[t].Reached) continue;
    tiles[t].Name = "<UnassignedFile" + IntText(++unassigned) + ">";
    report(tiles[t].Name,
           QvlFormatOrRaw("Tile chain starting at tile no %d has no corresponding directory entry.",
                          {t}));
    for (int32_t cur = t; cur >= 0 && !tiles[cur].Reached; cur = tiles[cur].Succ) {
      // Marking the whole ring makes it one report instead of one per tile.
      tiles[cur].Reached = true;
      tiles[cur].Owner = tiles[t].Name;
    }
  }
  return defects;
}

// ---------------------------------------------------------------------------------------
// The file-system face of one user

ThvCompoundFileIntf::~ThvCompoundFileIntf() {
  try {
    Close();
  } catch (...) {
    // Close reports failures; a destructor cannot.
  }
}

void ThvCompoundFileIntf::SetFileName(std::string value) {
  // An open container keeps the name it was opened with; Close and Compress go on using it.
  if (IsOpen()) throw EInOutError("Compound file is already open.");
  FFileName = std::move(value);
}

void ThvCompoundFileIntf::SetSharedAccess(bool value) {
  if (IsOpen()) throw EInOutError("Compound file is already open.");
  FSharedAccess = value;
}

void ThvCompoundFileIntf::CheckOpen() const {
  if (!IsOpen()) throw EInOutError(QvlFormatOrRaw("Compound file \"%s\" not open.", {FFileName}));
}

void ThvCompoundFileIntf::CheckWritable() const {
  CheckOpen();
  // The shared object may have been opened read-only by another user, so both are asked.
  if (FReadOnly || FCompoundFileImpl->ReadOnly())
    throw EInOutError(QvlFormatOrRaw("Compound file \"%s\" not open for writing.", {FFileName}));
}

void ThvCompoundFileIntf::Open() {
  if (IsOpen()) return;
  auto& shared = SharedList();
  // Held during the whole opening, so that two threads opening the same container do not each make
  // an object.
  std::lock_guard guard(shared.Mutex);
  std::string key = FileKey(FFileName);
  std::shared_ptr<ThvCompoundFileImpl> impl;
  if (FSharedAccess)
    for (auto& [name, item] : shared.Items)
      if (name == key && (impl = item.lock())) break;
  if (impl) {
    // Joining takes the container as the first user opened it, including its read-only and
    // exclusive modes.
    FClientHdl = impl->AddClient();
    impl->SetDurableFlush(FClientHdl, FDurable);
  } else {
    impl = std::make_shared<ThvCompoundFileImpl>(
        FFileName, FReadOnly, FExclusive || PhysicallyExclusive(), FHostFileSystem);
    // The client is added before the opening, because a journal replayed there asks whether any
    // client wants durability.
    FClientHdl = impl->AddClient();
    impl->SetDurableFlush(FClientHdl, FDurable);
    try {
      impl->Open();
    } catch (...) {
      impl->RemoveClient(FClientHdl);
      throw;
    }
    if (FSharedAccess) {
      // A convenient moment to clear out entries whose objects are gone.
      std::erase_if(shared.Items, [](auto& item) { return item.second.expired(); });
      shared.Items.emplace_back(key, impl);
    }
  }
  FCompoundFileImpl = std::move(impl);
  FPageSize = FCompoundFileImpl->PageSize();
}

void ThvCompoundFileIntf::Close() {
  if (!IsOpen()) return;
  std::string error;
  // Every handle is closed even if one fails; the first error is kept and thrown when all is done.
  for (ThvVirtualFile* file : FFileHandles)
    if (file) try {
        FCompoundFileImpl->CloseFile(FClientHdl, file);
      } catch (const std::exception& e) {
        if (error.empty()) error = e.what();
      }
  FFileHandles.clear();
  std::shared_ptr<ThvCompoundFileImpl> impl = std::move(FCompoundFileImpl);
  {
    // Keeps Open from joining an object that is just being closed.
    std::lock_guard guard(SharedList().Mutex);
    impl->RemoveClient(FClientHdl);
    if (impl->ClientCount() == 0) {
      // Taken off the list before the closing, so that the next Open makes a new object.
      std::erase_if(SharedList().Items, [&](auto& item) {
        return item.second.expired() || item.second.lock() == impl;
      });
      try {
        impl->Close();
      } catch (const std::exception& e) {
        if (error.empty()) error = e.what();
      }
    }
  }
  if (!error.empty()) throw EhvCompoundFileError(error);
}

void ThvCompoundFileIntf::NewFile() {
  ThvCompoundFileImpl::NewFile(FFileName, FHostFileSystem);
}

void ThvCompoundFileIntf::SetHostFileSystem(ThvFileSystem* value) {
  if (IsOpen()) throw EInOutError("Compound file is already open.");
  FHostFileSystem = value;
}

void ThvCompoundFileIntf::SetDurableFlush(bool value) {
  // Kept for an opening that comes later as well.
  FDurable = value;
  if (IsOpen()) FCompoundFileImpl->SetDurableFlush(FClientHdl, value);
}

void ThvCompoundFileIntf::Flush() {
  CheckWritable();
  // A refused lock is an exception here, since there is no result to carry it.
  if (FCompoundFileImpl->Flush(FClientHdl, false) < 0)
    throw EhvCompoundFileError(QvlFormatOrRaw("Cannot lock file %s.", {FFileName}),
                               OS_ERROR_SHARING_VIOLATION);
}

// FileFlush and DirectoryFlush report a failure as their contract says: false and the
// system's error in LastError.
bool ThvCompoundFileIntf::ForcedFlush() {
  if (FReadOnly || FCompoundFileImpl->ReadOnly()) return true; // nothing of ours to write
  try {
    // A refused lock is noted by Result and answered with false; a failed flush arrives as an
    // exception.
    return Result(FCompoundFileImpl->Flush(FClientHdl, true)) >= 0;
  } catch (const EhvCompoundFileError& e) {
    FLastError = e.Code > 0 ? int32_t{e.Code} : int32_t{OS_ERROR_WRITE_FAULT};
    return false;
  }
}

bool ThvCompoundFileIntf::FileFlush(int32_t handle) {
  CheckOpen();
  // The handle is checked, but the flush writes the whole container, as the cached tiles of all
  // files go out together.
  if (!FileOf(handle)) return false;
  return ForcedFlush();
}

bool ThvCompoundFileIntf::DirectoryFlush(const std::string& dirPath) {
  (void)dirPath;
  CheckOpen();
  return ForcedFlush();
}

int32_t ThvCompoundFileIntf::GetLastError() {
  int32_t code = FLastError;
  // Asking clears the code; a second call answers 0.
  FLastError = 0;
  return code;
}

int32_t ThvCompoundFileIntf::Result(int32_t code) {
  // Errors are negative codes of the system; they are kept here with their sign turned, and
  // results pass through unchanged.
  if (code < 0) FLastError = -code;
  return code;
}

int32_t ThvCompoundFileIntf::FreePagesCount() {
  CheckOpen();
  return FCompoundFileImpl->FreePagesCount();
}

int32_t ThvCompoundFileIntf::PageCount() {
  CheckOpen();
  std::lock_guard guard(SharedList().Mutex);
  return FCompoundFileImpl->TileCount();
}

ThvVirtualFile* ThvCompoundFileIntf::FileOf(int32_t handle) {
  // Handles start at 32, so handle 34 is place 2. Counted in 64 bits, so the subtraction cannot
  // overflow for any handle.
  int64_t index = static_cast<int64_t>(handle) - 32;
  if (index < 0 || index >= static_cast<int64_t>(FFileHandles.size()) || !FFileHandles[index]) {
    FLastError = OS_ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return FFileHandles[index];
}

int32_t ThvCompoundFileIntf::AddHandle(ThvVirtualFile* file) {
  // A place given up by CloseFile is used again, so a handle number can later mean another file.
  for (size_t i = 0; i < FFileHandles.size(); ++i)
    if (!FFileHandles[i]) {
      FFileHandles[i] = file;
      return static_cast<int32_t>(32 + i);
    }
  FFileHandles.push_back(file);
  return static_cast<int32_t>(32 + FFileHandles.size() - 1);
}

int32_t ThvCompoundFileIntf::CreateFile(const std::string& filePath) {
  CheckWritable();
  ThvVirtualFile* file;
  if (Result(FCompoundFileImpl->CreateFile(FClientHdl, filePath, file)) < 0) return -1;
  return AddHandle(file);
}

int32_t ThvCompoundFileIntf::CreateNewFile(const std::string& filePath) {
  CheckWritable();
  ThvVirtualFile* file;
  // The last argument makes a file that already exists an error instead of emptying it.
  if (Result(FCompoundFileImpl->CreateFile(FClientHdl, filePath, file, true)) < 0) return -1;
  return AddHandle(file);
}

int32_t ThvCompoundFileIntf::OpenFile(const std::string& filePath, uint32_t mode) {
  (void)mode;
  CheckOpen();
  ThvVirtualFile* file;
  if (Result(FCompoundFileImpl->OpenFile(FClientHdl, filePath, file)) < 0) return -1;
  return AddHandle(file);
}

void ThvCompoundFileIntf::CloseFile(int32_t handle) {
  CheckOpen();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return;
  // Cleared first, so that the handle is gone even if the closing throws.
  FFileHandles[handle - 32] = nullptr;
  FCompoundFileImpl->CloseFile(FClientHdl, file);
}

int32_t ThvCompoundFileIntf::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  CheckOpen();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return -1;
  // Checked here because the methods below take the position and count as valid.
  if (pos < 0 || count < 0) return Result(-OS_ERROR_INVALID_PARAMETER);
  int32_t n = FCompoundFileImpl->FileRead(FClientHdl, file, pos, data, count);
  return n < 0 ? Result(n) : n;
}

int32_t ThvCompoundFileIntf::FileWrite(int32_t handle, int64_t pos, const void* data,
                                       int32_t count) {
  CheckWritable();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return -1;
  if (pos < 0 || count < 0) return Result(-OS_ERROR_INVALID_PARAMETER);
  int32_t n = FCompoundFileImpl->FileWrite(FClientHdl, file, pos, data, count);
  return n < 0 ? Result(n) : n;
}

int64_t ThvCompoundFileIntf::GetFileSize(int32_t handle) {
  CheckOpen();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return -1;
  int64_t size = FCompoundFileImpl->GetFileSize(FClientHdl, file);
  // The code fits 32 bits, though the result is 64 bits wide.
  if (size < 0) FLastError = static_cast<int32_t>(-size);
  return size;
}

void ThvCompoundFileIntf::SetFileSize(int32_t handle, int64_t size) {
  CheckWritable();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return;
  if (size < 0) {
    FLastError = OS_ERROR_INVALID_PARAMETER;
    return;
  }
  // The caller gets no result, so a refused lock has to be thrown.
  if (FCompoundFileImpl->SetFileSize(FClientHdl, file, size) < 0)
    throw EInOutError("Cannot set end of of file", OS_ERROR_SHARING_VIOLATION);
}

bool ThvCompoundFileIntf::EndOfFile(int32_t handle, int64_t pos) {
  CheckOpen();
  ThvVirtualFile* file = FileOf(handle);
  if (!file) return true;
  int64_t size = FCompoundFileImpl->GetFileSize(FClientHdl, file);
  // Where the size cannot be learned, the answer is "at the end", so that a reading loop stops.
  return size < 0 || pos >= size;
}

int32_t ThvCompoundFileIntf::LockFile(int32_t handle, int64_t startPos, int64_t endPos,
                                      bool writeLock) {
  (void)startPos;
  (void)endPos;
  CheckOpen();
  if (!FileOf(handle)) return -1;
  // The range does not matter: the bracket covers the whole container. It stays open until
  // UnlockFile is called with the same kind of lock on the same thread.
  return (writeLock ? BeginWrite() : BeginRead()) ? 1 : 0;
}

int32_t ThvCompoundFileIntf::UnlockFile(int32_t handle, int64_t startPos, int64_t endPos,
                                        bool writeLock) {
  (void)startPos;
  (void)endPos;
  CheckOpen();
  if (!FileOf(handle)) return -1;
  if (writeLock)
    EndWrite();
  else
    EndRead();
  return 1;
}

bool ThvCompoundFileIntf::CreateDir(const std::string& dirPath) {
  CheckWritable();
  return Result(FCompoundFileImpl->CreateDir(FClientHdl, dirPath)) >= 0;
}

bool ThvCompoundFileIntf::RemoveDir(const std::string& dirPath) {
  CheckWritable();
  return Result(FCompoundFileImpl->RemoveDir(FClientHdl, dirPath)) >= 0;
}

bool ThvCompoundFileIntf::DeleteFile(const std::string& fileName) {
  CheckWritable();
  return Result(FCompoundFileImpl->DeleteFile(FClientHdl, fileName)) >= 0;
}

bool ThvCompoundFileIntf::RenameFile(const std::string& oldName, const std::string& newName) {
  CheckWritable();
  return Result(FCompoundFileImpl->RenameFile(FClientHdl, oldName, newName)) >= 0;
}

int32_t ThvCompoundFileIntf::FindFirstFile(const std::string& path, int32_t attr,
                                           ThvFindFileRec& rec) {
  CheckOpen();
  int32_t r = Result(FCompoundFileImpl->FindFirstFile(FClientHdl, path, attr, rec));
  // Here a failure is a positive code and success is 0, unlike the negative codes from below.
  return r < 0 ? -r : 0;
}

int32_t ThvCompoundFileIntf::FindNextFile(ThvFindFileRec& rec) {
  CheckOpen();
  int32_t r = Result(FCompoundFileImpl->FindNextFile(FClientHdl, rec));
  return r < 0 ? -r : 0;
}

void ThvCompoundFileIntf::FindFileClose(ThvFindFileRec& rec) {
  if (IsOpen()) FCompoundFileImpl->FindFileClose(FClientHdl, rec);
}

std::string ThvCompoundFileIntf::ExpandFileName(const std::string& fileName) {
  return IsOpen() ? FCompoundFileImpl->ExpandFileName(fileName) : RootedName(fileName);
}

bool ThvCompoundFileIntf::BeginRead() {
  CheckOpen();
  return FCompoundFileImpl->BeginRead(FClientHdl);
}

bool ThvCompoundFileIntf::BeginWrite() {
  CheckWritable();
  return FCompoundFileImpl->BeginWrite(FClientHdl);
}

void ThvCompoundFileIntf::EndRead() {
  CheckOpen();
  FCompoundFileImpl->EndRead(FClientHdl);
}

void ThvCompoundFileIntf::EndWrite() {
  CheckOpen();
  FCompoundFileImpl->EndWrite(FClientHdl);
}

bool ThvCompoundFileIntf::IsCompoundFile(const std::string& fileName) {
  ThvContainerStorage file;
  if (file.Open(fileName, true, false) != 0) return true;
  uint8_t magic[4];
  // A file too short for the magic number is not a container.
  if (file.ReadAt(0, magic, 4) != 4) return false;
  return LoadLE<uint32_t>(magic) == hvCompoundFileMagic;
}

void ThvCompoundFileIntf::ExportFile(const std::string& filePath, const std::string& target) {
  CheckOpen();
  FCompoundFileImpl->ExportFile(FClientHdl, filePath, target);
}

void ThvCompoundFileIntf::ExportFiles(const std::string& mask, const std::string& dirName,
                                      bool recurse) {
  (void)recurse;
  CheckOpen();
  FCompoundFileImpl->ExportFiles(FClientHdl, mask, dirName);
}

int32_t ThvCompoundFileIntf::PerformCheck(const ThvCompoundFileDefectEvent& onCompoundFileDefect) {
  if (IsOpen())
    throw EhvCompoundFileError(QvlFormatOrRaw(
        "Compound file %s must not be open in order to perform check.", {FFileName}));
  // Opened for writing only when a journal waits: the check sees the completed flush.
  ThvContainerStorage journal(FHostFileSystem);
  // Tested by opening the journal; the handle is closed again before the container is opened,
  // since a replay has to delete it.
  bool pending = journal.Open(ThvCompoundFileImpl::JournalName(journal.FileSystem(), FFileName),
                              true, false) == 0;
  journal.Close();
  // A separate object outside the shared list, opened exclusively so that nothing changes during
  // the check.
  ThvCompoundFileImpl impl(FFileName, !pending, true, FHostFileSystem);
  impl.Open();
  int32_t client = impl.AddClient();
  // All chains are read from the file, which holds everything, since this object has no changes of
  // its own.
  int32_t defects = impl.PerformCheck(client, onCompoundFileDefect);
  impl.RemoveClient(client);
  impl.Close();
  return defects;
}

void ThvCompoundFileIntf::GetPageData(int32_t pageNo, std::vector<uint8_t>& data) {
  CheckOpen();
  FCompoundFileImpl->GetPageData(pageNo, data);
}

int32_t ThvCompoundFileIntf::GetFirstPageNo(const std::string& filePath) {
  CheckOpen();
  return FCompoundFileImpl->GetFirstPageNo(FClientHdl, filePath);
}

int32_t ThvCompoundFileIntf::GetFreeListPage() {
  CheckOpen();
  return FCompoundFileImpl->GetFreeListPage();
}

int32_t ThvCompoundFileIntf::GetSuccessorPage(int32_t pageNo) {
  CheckOpen();
  return FCompoundFileImpl->GetSuccessorPage(pageNo);
}

bool ThvCompoundFileIntf::HasOpenFiles() {
  CheckOpen();
  return FCompoundFileImpl->HasOpenFiles();
}

namespace {

// "db.qvld" with ".tmp" gives "db.tmp.qvld".
std::string BeforeExtension(const std::string& fileName, const std::string& insert) {
  std::string dir, title, ext;
  SplitFileName(fileName, dir, title, ext);
  return dir + title + insert + ext;
}

} // namespace

// The compacted copy is built under a name of its own and written through to the device;
// then it takes the container's name in one step (ReplaceFile), so a process killed at any
// moment leaves the whole old container or the whole new one under that name, never none.
// The old container keeps the backup name: it is given that name beside its own (a second
// link, or a copy where the file system has none) before the new one replaces it. A copy
// left behind by a compaction cut short is made anew by the next.
void ThvCompoundFileIntf::Compress() {
  CheckWritable();
  // Other clients in this process would go on using the old file.
  if (FCompoundFileImpl->HasOpenFiles() || FCompoundFileImpl->ClientCount() > 1)
    throw EhvCompoundFileError("Cannot compress with open files.");
  const std::string tmpName = BeforeExtension(FFileName, ".tmp");
  const std::string bakName = BeforeExtension(FFileName, ".bak");
  ThvContainerStorage hostStorage(FHostFileSystem);
  ThvFileSystem& host = hostStorage.FileSystem();
  // Used on each way out that does not put the copy in the place of the container.
  auto removeCopy = [&] {
    if (host.FileExists(tmpName)) host.DeleteFile(tmpName);
  };
  try {
    ThvCompoundFileImpl::NewFile(tmpName, FHostFileSystem);
    // The copy is opened unshared, exclusively and with durable flushes, so its bytes are on the
    // device before it takes over the name.
    ThvCompoundFileIntf target(tmpName);
    target.SetSharedAccess(false);
    target.SetPhysicallyExclusive(true);
    target.SetHostFileSystem(FHostFileSystem);
    target.SetDurableFlush(true);
    target.Open();
    // The write lock keeps other processes from changing files during the copy.
    if (!BeginWrite()) throw EhvCompoundFileError("Cannot compress: the container is locked.");
    try {
      target.CopyFrom(*this, "\\", "\\");
    } catch (...) {
      // The bracket is ended on failure too; left open, it would keep the critical section and the
      // write lock.
      EndWrite();
      throw;
    }
    EndWrite();
    // Flushes and closes the copy; a failure here still leaves the old container in place.
    target.Close();
  } catch (...) {
    removeCopy();
    throw;
  }
  // From here on errors are collected, because the container must be opened again before they are
  // thrown.
  std::string failure;
  try {
    Close();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A journal the old container still has (its last flush failed) belongs to it alone: the
  // copy must not take the name it would be replayed into.
  if (failure.empty() && host.FileExists(ThvCompoundFileImpl::JournalName(host, FFileName)))
    failure = QvlFormatOrRaw("Cannot rename compound file \"%s\".", {FFileName});
  if (failure.empty()) {
    // Held exclusively while the names change: no other process has the container open,
    // and none opens the old one in between.
    ThvContainerStorage guard(FHostFileSystem);
    if (guard.Open(FFileName, false, true) != 0) {
      failure = QvlFormatOrRaw("Cannot rename compound file \"%s\".", {FFileName});
    } else {
      // An older backup has to go first, since a link needs a free name.
      if (host.FileExists(bakName)) host.DeleteFile(bakName);
      // The old container stays under its own name as well until ReplaceFile puts the new one
      // there.
      if (!host.LinkFile(FFileName, bakName) && !host.CopyFile(FFileName, bakName)) {
        failure = QvlFormatOrRaw("Cannot rename compound file \"%s\".", {bakName});
        if (host.FileExists(bakName)) host.DeleteFile(bakName);
      } else if (!host.ReplaceFile(tmpName, FFileName)) {
        failure = QvlFormatOrRaw("Cannot rename compound file \"%s\".", {FFileName});
      } else {
        // The new name survives a power cut too (the copy's bytes were forced already).
        host.DirectoryFlush(ExtractFileDir(host.ExpandFileName(FFileName)));
      }
    }
  }
  // Whatever went wrong, the old container still has its name, so just the copy is removed.
  if (!failure.empty()) removeCopy();
  // Opens whatever now has the name, the compacted container or the old one, so that the caller's
  // object is usable either way.
  Open();
  if (!failure.empty()) throw EhvCompoundFileError(failure);
}
