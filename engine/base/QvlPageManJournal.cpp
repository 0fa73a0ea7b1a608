/*
 * Keeps changed storage tiles in a side file until they can be copied into the storage in a step
 * that may be repeated. The file holds a header, then entries of tile number, checksum and tile
 * bytes, then a commit record whose checksum chains over the header and the entry heads. A writer
 * runs the constructor, Begin, tile writes and drops, then Commit, after which ApplyTo copies the
 * tiles. Prepare stops short of the commit record, which Complete can add later by file name.
 * Inspect classifies a file by its contents alone. In memory FSlots maps a tile to its entry,
 * while FSlotTiles and FSlotCrcs mirror the entry heads.
 */
#include "QvlPageManJournal.h"

#include "OsFile.h"
#include "QvlPageMan.h"
#include "hvCrc.h"
#include "hvFileSystem.h"
#include "hvMemory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t HeaderMagic[8] = {'Q', 'V', 'L', 'J', 'R', 'N', 'L', 0x1A};
// Inspect looks for this at the very end of the file, so the commit record is found without
// knowing how many entries come before it.
constexpr uint8_t CommitMagic[8] = {'Q', 'V', 'L', 'C', 'O', 'M', 'I', 'T'};
// Inspect refuses any other number as damaged, so raising it makes journals already on disk
// unreadable here.
constexpr int32_t FormatVersion = 1;
// Reads and writes move at most this many bytes at once.
constexpr int64_t ChunkBytes = 1 << 20;

// The buffer that reads journal entries back for an inspection (a journal found beside a
// storage), kept by each thread from one use to the next: a fresh buffer of about a
// megabyte is mapped anew, and every page of it faults in at its first touch. Not cleared
// when it grows: every use writes what it reads. A thread's static objects outlive its
// thread locals (a table opened or closed as the main thread ends): the caller's own
// buffer serves then.
thread_local bool ReadBufferGone = false;
struct TReadBuffer {
  std::unique_ptr<uint8_t[]> Data;
  size_t Capacity = 0;
  // The flag is a plain bool with no destructor of its own, so ReadBuffer can still test it after
  // this object is gone.
  ~TReadBuffer() { ReadBufferGone = true; }
};
// The result stays valid until the next call on the same thread, or until own goes when that one
// serves, so uses must not be nested.
uint8_t* ReadBuffer(size_t size, TReadBuffer& own) {
  TReadBuffer* buffer = &own;
  if (!ReadBufferGone) {
    thread_local TReadBuffer kept;
    buffer = &kept;
  }
  if (size > buffer->Capacity) {
    buffer->Data = std::make_unique_for_overwrite<uint8_t[]>(size);
    // Set after the allocation, so that a failed one leaves the old buffer and its capacity in
    // agreement.
    buffer->Capacity = size;
  }
  return buffer->Data.get();
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// A negative number marks a voided entry, whose checksum covers the number alone: data may then be
// null, and an entry can be voided by rewriting its head without touching the tile bytes behind
// it.
uint32_t EntryCrc(int32_t tileNo, const uint8_t* data, int32_t size) {
  uint8_t head[4];
  StoreLE(head, tileNo);
  uint32_t crc = Crc32c(head, 4);
  return tileNo < 0 ? crc : Crc32c(data, size_t(size), crc);
}

bool ReadAll(ThvFileSystem* fs, int32_t hdl, int64_t pos, void* data, int64_t size);

// Reads the entries 0 to count - 1 of a journal in pieces and hands each sound one, in
// order, to visit(tile number, entry); stops at the first damaged one and answers its
// number, or -1 when all are sound. Raises on a failed read.
template <class F>
int32_t ForEachEntry(ThvFileSystem* fs, int32_t hdl, int32_t count, int32_t tileSize, F visit) {
  const int64_t entry = TQvlJournal::EntryHeadSize + int64_t(tileSize);
  // With entries of 4104 bytes a piece holds 255 of them, so 600 entries are read as 255, 255 and
  // 90. An entry larger than ChunkBytes is still read whole, one at a time.
  const int64_t perChunk = std::max<int64_t>(1, ChunkBytes / entry);
  TReadBuffer own;
  uint8_t* const buffer =
      ReadBuffer(size_t(std::min<int64_t>(perChunk, std::max(count, 1)) * entry), own);
  for (int32_t first = 0; first < count;) {
    const int32_t n = int32_t(std::min<int64_t>(perChunk, count - first));
    if (!ReadAll(fs, hdl, TQvlJournal::HeaderSize + first * entry, buffer, n * entry))
      throw EQvlPageManager("Loading tile: Cannot read a journal");
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = buffer + i * entry;
      const int32_t tileNo = LoadLE<int32_t>(e);
      // The number -1 is a voided entry and passes if its checksum fits; anything lower is never
      // written, so it counts as damage.
      if (tileNo < -1 ||
          LoadLE<uint32_t>(e + 4) != EntryCrc(tileNo, e + TQvlJournal::EntryHeadSize, tileSize))
        return first + i;
      visit(tileNo, e);
    }
    first += n;
  }
  return -1;
}

// A short read counts as a failure. The size is narrowed to 32 bits, so callers pass pieces of
// about ChunkBytes, or a single tile or entry where that is larger.
bool ReadAll(ThvFileSystem* fs, int32_t hdl, int64_t pos, void* data, int64_t size) {
  return fs->FileRead(hdl, pos, data, int32_t(size)) == int32_t(size);
}

bool WriteAll(ThvFileSystem* fs, int32_t hdl, int64_t pos, const void* data, int64_t size) {
  return fs->FileWrite(hdl, pos, data, int32_t(size)) == int32_t(size);
}

} // namespace

// Cuts at the last separator of either kind: "a/b\c" gives "a/b", and a bare file name gives an
// empty string.
std::string TQvlJournal::DirectoryOf(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// ---- writing -----------------------------------------------------------------------------

TQvlJournal::TQvlJournal(ThvFileSystem* fileSystem, std::string name, int32_t tileSize,
                         int64_t baseSize)
    : FFileSystem(fileSystem), FName(std::move(name)), FTileSize(tileSize), FBaseSize(baseSize) {
  // Only creates the file; the header is built in memory and reaches the file in Begin.
  FHandle = FFileSystem->CreateNewFile(FName);
  if (!ThvFileSystem::IsValidHandle(FHandle))
    throw EQvlPageManager("Saving tile: Cannot create journal " + Quoted(FName) + ": " +
                          ThvFileSystem::GetErrorMessage(FFileSystem->LastError()));
  // Bytes 24 to 27 belong to no field, and zeroing gives them a fixed value under the checksum.
  // That checksum covers bytes 0 to 27, so it is stored last.
  std::memset(FHeader, 0, sizeof FHeader);
  std::memcpy(FHeader, HeaderMagic, 8);
  StoreLE(FHeader + 8, FormatVersion);
  StoreLE(FHeader + 12, tileSize);
  StoreLE(FHeader + 16, baseSize);
  StoreLE(FHeader + 28, Crc32c(FHeader, 28));
}

void TQvlJournal::Begin(bool durable) {
  if (FBegun) return;
  if (!WriteAll(FFileSystem, FHandle, 0, FHeader, HeaderSize)) Fail("Saving tile: Cannot write");
  // Flushing the file does not by itself make its name durable, so the directory is flushed too;
  // otherwise a crash could lose the new file altogether.
  if (durable &&
      (!FFileSystem->FileFlush(FHandle) || !FFileSystem->DirectoryFlush(DirectoryOf(FName))))
    Fail("Saving tile: Cannot write");
  FBegun = true;
}

TQvlJournal::~TQvlJournal() {
  // Closes the file but does not delete it: a journal that was not removed stays on disk for
  // Inspect or Complete.
  if (ThvFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
}

// Always throws, and callers rely on it not returning. The text is completed with " journal " and
// the name, which is why some messages end in "the".
void TQvlJournal::Fail(const std::string& what) {
  throw EQvlPageManager(what + " journal " + Quoted(FName));
}

// A tile written again keeps its slot and overwrites its entry; a new one gets the next slot at
// the end. FSlots at least doubles when it grows: with 4 places, tile 5 makes it 8 and tile 100
// makes it 101. The new places hold -1, meaning no slot.
int32_t TQvlJournal::SlotFor(int32_t tileNo) {
  if (const int32_t slot = SlotOf(tileNo); slot >= 0) return slot;
  if (tileNo < 0) Fail("Saving tile: A tile number is invalid in the");
  if (size_t(tileNo) >= FSlots.size())
    FSlots.resize(std::max(size_t(tileNo) + 1, FSlots.size() * 2), -1);
  const int32_t slot = int32_t(FSlotTiles.size());
  FSlots[size_t(tileNo)] = slot;
  FSlotTiles.push_back(tileNo);
  FSlotCrcs.push_back(0);
  return slot;
}

// Writes entries firstSlot, firstSlot + 1, ... in one transfer, each tile straight from
// where it lies: only the entries' heads are made here.
void TQvlJournal::WriteRun(int32_t firstSlot, const std::vector<const uint8_t*>& tiles,
                           const std::vector<int32_t>& tileNos) {
  FHeads.resize(tiles.size() * EntryHeadSize);
  FPieces.resize(tiles.size() * 2);
  for (size_t i = 0; i < tiles.size(); ++i) {
    uint8_t* head = FHeads.data() + i * EntryHeadSize;
    const uint32_t crc = EntryCrc(tileNos[i], tiles[i], FTileSize);
    StoreLE(head, tileNos[i]);
    StoreLE(head + 4, crc);
    // Kept in memory because ReadTiles checks against it and Commit chains over it without reading
    // the file back.
    FSlotCrcs[size_t(firstSlot) + i] = crc;
    FPieces[2 * i] = {head, size_t(EntryHeadSize)};
    // The cast is needed because the same piece type also serves reads; the tile is only read from
    // here.
    FPieces[2 * i + 1] = {const_cast<uint8_t*>(tiles[i]), size_t(FTileSize)};
  }
  const int64_t size = int64_t(tiles.size()) * (EntryHeadSize + FTileSize);
  if (FFileSystem->FileWritePieces(FHandle, EntryPos(firstSlot), FPieces.data(),
                                   int32_t(FPieces.size())) != size)
    Fail("Saving tile: Cannot write");
}

// The count must not be negative, as it is turned into an unsigned vector size.
void TQvlJournal::WriteTiles(int32_t firstTile, int32_t count, const uint8_t* data) {
  std::vector<int32_t> tiles(static_cast<size_t>(count));
  std::vector<const uint8_t*> pointers(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    tiles[size_t(i)] = firstTile + i;
    pointers[size_t(i)] = data + int64_t(i) * FTileSize;
  }
  WriteTileList(tiles, pointers);
}

// Gathers tiles whose slots follow each other into one transfer; the tile numbers need not be
// neighbours. New tiles 7, 3 and 9 in slots 0, 1 and 2 go out together. A tile listed twice gets
// the same slot, which breaks the run, so the later data is written last and wins. Both lists must
// be equally long, and the data must stay in place until the return.
void TQvlJournal::WriteTileList(const std::vector<int32_t>& tiles,
                                const std::vector<const uint8_t*>& data) {
  if (FCommitted) Fail("Saving tile: Cannot change the committed");
  if (!FBegun) Fail("Saving tile: Cannot write before the header of the");
  const size_t maxRun = size_t(std::max<int64_t>(1, ChunkBytes / (EntryHeadSize + FTileSize)));
  std::vector<const uint8_t*> run;
  std::vector<int32_t> runTiles;
  int32_t runSlot = -1;
  auto flush = [&] {
    if (!run.empty()) WriteRun(runSlot, run, runTiles);
    run.clear();
    runTiles.clear();
  };
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int32_t slot = SlotFor(tiles[i]);
    if (run.empty() || slot != runSlot + int32_t(run.size()) || run.size() >= maxRun) {
      // Must come before runSlot changes, since flush writes the gathered tiles at the old
      // runSlot.
      flush();
      runSlot = slot;
    }
    run.push_back(data[i]);
    runTiles.push_back(tiles[i]);
  }
  flush();
}

void TQvlJournal::ReadTiles(int32_t firstTile, int32_t count, uint8_t* data) {
  // Only the tiles' bytes are read, straight into place: the entries' heads hold what this
  // journal keeps in memory (the slot's tile number and the checksum it wrote), and the
  // checksum over the tile number and the bytes read shows a damaged entry all the same.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t tileNo = firstTile + i;
    const int32_t slot = SlotOf(tileNo);
    // Tiles before the missing one have already been read into data by then, so its contents are
    // partial after a raise.
    if (slot < 0) Fail("Loading tile: A tile is missing from the");
    uint8_t* tile = data + int64_t(i) * FTileSize;
    if (!ReadAll(FFileSystem, FHandle, EntryPos(slot) + EntryHeadSize, tile, FTileSize))
      Fail("Loading tile: Cannot read");
    if (EntryCrc(tileNo, tile, FTileSize) != FSlotCrcs[size_t(slot)])
      Fail("Loading tile: A tile is damaged in the");
  }
}

// The slot is not reused: it stays as a voided entry, and writing the tile again takes a new slot
// at the end. Here only memory changes; the entry's head in the file follows in VoidDropped.
void TQvlJournal::DropTile(int32_t tileNo) {
  const int32_t slot = SlotOf(tileNo);
  if (slot < 0) return;
  FSlots[size_t(tileNo)] = -1;
  FSlotTiles[size_t(slot)] = -1;
  FSlotCrcs[size_t(slot)] = EntryCrc(-1, nullptr, 0);
  FDropped.push_back(slot);
}

// With a count of 10, tiles 10 and up are dropped; a negative count drops them all. DropTile
// leaves the size of FSlots alone, so the loop bound holds.
void TQvlJournal::DropTilesFrom(int32_t tileCount) {
  for (size_t tileNo = size_t(std::max(tileCount, 0)); tileNo < FSlots.size(); ++tileNo)
    DropTile(int32_t(tileNo));
}

// Brings the journal to the point where only the commit record is lacking. Complete derives the
// number of entries from the file size, so the cut matters here as well: leftover entries would be
// counted as real ones.
void TQvlJournal::Prepare(int32_t fileHdl, bool durable) {
  if (FCommitted) return;
  VoidDropped();
  if (durable && !FFileSystem->FileFlush(fileHdl))
    throw EQvlPageManager("Saving tile: Cannot write tile to storage");
  CutAfterEntries();
  if (durable && !FFileSystem->FileFlush(FHandle)) Fail("Saving tile: Cannot write");
}

void TQvlJournal::VoidDropped() {
  for (int32_t slot : FDropped) {
    uint8_t head[EntryHeadSize];
    StoreLE(head, int32_t(-1));
    // DropTile has already stored the checksum of a voided entry here, so head and memory agree,
    // as the chain in Commit needs.
    StoreLE(head + 4, FSlotCrcs[size_t(slot)]);
    if (!WriteAll(FFileSystem, FHandle, EntryPos(slot), head, EntryHeadSize))
      Fail("Saving tile: Cannot write");
  }
  // Cleared only once all the heads are written, so a call after a failure voids them again.
  FDropped.clear();
}

// After ten entries, a Reset and four new ones, the old entries 4 to 9 still lie in the file and
// are cut off here. A file that is no longer than its entries is left alone.
void TQvlJournal::CutAfterEntries() {
  // The commit record must end the file: bytes of an earlier use of the file beyond it
  // would make it look unfinished.
  const int64_t end = EntryPos(EntryCount());
  if (FFileSystem->GetFileSize(FHandle) > end) {
    try {
      FFileSystem->SetFileSize(FHandle, end);
    } catch (const Exception&) {
      Fail("Saving tile: Cannot write");
    }
  }
}

// Answers 1 when the commit record was written and flushed, 0 when there is nothing it can
// complete (no file, a journal already complete or damaged, a body that is not whole entries), and
// -1 when opening, writing or flushing failed or an Exception was caught.
int32_t TQvlJournal::Complete(ThvFileSystem* fs, const std::string& name, int32_t tileSize,
                              int32_t tileCount) {
  if (tileSize <= 0 || tileCount < 0 || !fs->FileExists(name)) return 0;
  const int32_t hdl = fs->OpenFile(name, fmOpenReadWrite | fmShareExclusive);
  if (!ThvFileSystem::IsValidHandle(hdl)) return -1;
  int32_t done = 0;
  try {
    const TQvlJournalInfo info = Inspect(fs, hdl, tileSize);
    const int64_t entry = EntryHeadSize + int64_t(tileSize);
    // No commit record is expected, so everything after the header counts as entries. A body of 0
    // is valid and gives a commit record for no entries.
    const int64_t body = fs->GetFileSize(hdl) - HeaderSize;
    uint8_t header[HeaderSize];
    if (info.State == TQvlJournalState::jsIncomplete && info.BaseSize >= 0 && body >= 0 &&
        body % entry == 0 && body / entry <= INT32_MAX && ReadAll(fs, hdl, 0, header, HeaderSize)) {
      const int32_t count = int32_t(body / entry);
      uint32_t chain = Crc32c(header, HeaderSize);
      const int32_t bad = ForEachEntry(fs, hdl, count, tileSize, [&](int32_t, const uint8_t* e) {
        chain = Crc32c(e, EntryHeadSize, chain);
      });
      if (bad < 0) {
        uint8_t commit[CommitSize] = {};
        std::memcpy(commit, CommitMagic, 8);
        StoreLE(commit + 8, count);
        StoreLE(commit + 12, tileCount);
        // The same chain as in Commit: header, entry heads in order, then the record's first 28
        // bytes. Inspect recomputes it, so all three must change together.
        StoreLE(commit + 28, Crc32c(commit, 28, chain));
        done =
            WriteAll(fs, hdl, HeaderSize + body, commit, CommitSize) && fs->FileFlush(hdl) ? 1 : -1;
      }
    }
  } catch (const Exception&) {
    // Caught rather than passed on, so that the handle is still closed below.
    done = -1;
  }
  fs->CloseFile(hdl);
  return done;
}

// The order matters: dropped heads are voided first so that the file matches the chain computed
// from memory, and the file is cut before the record is placed at its end. Entries and record
// share one flush; if a crash leaves an entry half written beneath a record, its checksum shows it
// to Inspect.
void TQvlJournal::Commit(int32_t tileCount, int32_t fileHdl, bool durable) {
  if (FCommitted) return;
  VoidDropped();
  // The tiles written beyond the base size must be on the device before a commit record
  // that relies on them.
  if (durable && !FFileSystem->FileFlush(fileHdl))
    throw EQvlPageManager("Saving tile: Cannot write tile to storage");
  CutAfterEntries();
  uint8_t commit[CommitSize] = {};
  std::memcpy(commit, CommitMagic, 8);
  StoreLE(commit + 8, EntryCount());
  StoreLE(commit + 12, tileCount);
  uint32_t crc = Crc32c(FHeader, HeaderSize);
  for (size_t slot = 0; slot < FSlotTiles.size(); ++slot) {
    uint8_t head[EntryHeadSize];
    StoreLE(head, FSlotTiles[slot]);
    StoreLE(head + 4, FSlotCrcs[slot]);
    crc = Crc32c(head, EntryHeadSize, crc);
  }
  StoreLE(commit + 28, Crc32c(commit, 28, crc));
  if (!WriteAll(FFileSystem, FHandle, EntryPos(EntryCount()), commit, CommitSize))
    Fail("Saving tile: Cannot write");
  if (durable && !FFileSystem->FileFlush(FHandle)) Fail("Saving tile: Cannot write");
  FCommitted = true;
  FTileCount = tileCount;
}

// The handle is closed first because some systems refuse to delete an open file. If the deletion
// fails the journal is opened again, so the object keeps its file.
bool TQvlJournal::Remove() {
  if (ThvFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
  FHandle = -1;
  if (FFileSystem->DeleteFile(FName)) return true;
  const int32_t error = FFileSystem->LastError();
  FHandle = FFileSystem->OpenFile(FName, fmOpenReadWrite | fmShareExclusive);
  // Opening the file again may overwrite the last error, so the deletion's own error is put back
  // for the caller.
  FFileSystem->SetLastError(error);
  return false;
}

// Forgets the entries but leaves the file and the begun and committed flags as they are. In an
// uncommitted journal the next tile takes slot 0 and overwrites the old entries.
void TQvlJournal::Reset() {
  FSlots.clear();
  FSlotTiles.clear();
  FSlotCrcs.clear();
  FDropped.clear();
}

// Fills the info from memory instead of calling Inspect. The tile count is set by Commit, so
// Commit must come first: Apply sizes the storage by it.
int32_t TQvlJournal::ApplyTo(int32_t fileHdl, std::vector<uint8_t>& buffer) {
  TQvlJournalInfo info;
  info.State = TQvlJournalState::jsComplete;
  info.BaseSize = FBaseSize;
  info.TileCount = FTileCount;
  info.EntryCount = EntryCount();
  const int32_t n = Apply(FFileSystem, FHandle, info, fileHdl, FTileSize, buffer);
  FApplied = true;
  return n;
}

// ---- reading -----------------------------------------------------------------------------

TQvlJournalInfo TQvlJournal::Inspect(ThvFileSystem* fs, int32_t hdl, int32_t tileSize) {
  TQvlJournalInfo info;
  // Captures info by reference, so an answer given early still carries what was read so far, such
  // as the base size.
  auto result = [&](TQvlJournalState state, std::string reason) {
    info.State = state;
    info.Reason = std::move(reason);
    return info;
  };
  const int64_t size = fs->GetFileSize(hdl);
  const int64_t entry = EntryHeadSize + int64_t(tileSize);
  uint8_t header[HeaderSize];
  uint8_t commit[CommitSize];
  if (size < 0) throw EQvlPageManager("Loading tile: Cannot read the size of a journal");
  // Decided before the header is judged, because it tells two cases apart: a bad header without a
  // commit record looks like a write that was cut off, while one with it means a finished journal
  // was harmed later.
  const bool endsInCommit = size >= HeaderSize + CommitSize &&
                            ReadAll(fs, hdl, size - CommitSize, commit, CommitSize) &&
                            std::memcmp(commit, CommitMagic, 8) == 0;
  const TQvlJournalState badHeader =
      endsInCommit ? TQvlJournalState::jsDamaged : TQvlJournalState::jsIncomplete;
  if (size < HeaderSize) return result(badHeader, "the header is cut short");
  if (!ReadAll(fs, hdl, 0, header, HeaderSize))
    throw EQvlPageManager("Loading tile: Cannot read a journal");
  if (std::memcmp(header, HeaderMagic, 8) != 0 ||
      LoadLE<uint32_t>(header + 28) != Crc32c(header, 28))
    return result(badHeader, "the header is damaged");
  if (LoadLE<int32_t>(header + 8) != FormatVersion)
    return result(TQvlJournalState::jsDamaged, "the format version is unknown");
  if (LoadLE<int32_t>(header + 12) != tileSize)
    return result(TQvlJournalState::jsDamaged, "the tile size differs from the storage's");
  info.BaseSize = LoadLE<int64_t>(header + 16);
  if (info.BaseSize < 0) return result(TQvlJournalState::jsDamaged, "the base size is negative");
  if (!endsInCommit) return result(TQvlJournalState::jsIncomplete, "there is no commit record");
  const int64_t body = size - HeaderSize - CommitSize;
  // With entries of 108 bytes a body of 324 holds 3, whereas 330 is not a whole number of them.
  if (body % entry != 0 || body / entry > INT32_MAX)
    return result(TQvlJournalState::jsIncomplete, "the commit record is misplaced");
  const int32_t count = int32_t(body / entry);
  const int32_t tileCount = LoadLE<int32_t>(commit + 12);
  if (LoadLE<int32_t>(commit + 8) != count || tileCount < 0)
    return result(TQvlJournalState::jsDamaged, "the commit record disagrees with the entries");
  // Every entry's checksum, and the commit record's over all entry heads.
  uint32_t chain = Crc32c(header, HeaderSize);
  const int32_t bad = ForEachEntry(fs, hdl, count, tileSize, [&](int32_t, const uint8_t* e) {
    chain = Crc32c(e, EntryHeadSize, chain);
  });
  if (bad >= 0)
    return result(TQvlJournalState::jsDamaged, "entry " + std::to_string(bad) + " is damaged");
  // Catches what the single checksums cannot, such as an entry that is sound in itself but comes
  // from an earlier use of the file.
  if (LoadLE<uint32_t>(commit + 28) != Crc32c(commit, 28, chain))
    return result(TQvlJournalState::jsDamaged, "the commit record's checksum is wrong");
  // Filled in only for a complete journal, after all the checks have passed.
  info.TileCount = tileCount;
  info.EntryCount = count;
  return result(TQvlJournalState::jsComplete, "");
}

// Leaves the journal unchanged and writes tiles at fixed places, so an interrupted run can be
// repeated from the start. It does not flush the storage; that is left to the caller. The buffer
// is the caller's, so its memory can serve again.
int32_t TQvlJournal::Apply(ThvFileSystem* fs, int32_t journalHdl, const TQvlJournalInfo& info,
                           int32_t fileHdl, int32_t tileSize, std::vector<uint8_t>& buffer) {
  try {
    // Done before any tile is written; it may shorten the storage as well as lengthen it.
    fs->SetFileSize(fileHdl, int64_t(info.TileCount) * tileSize);
  } catch (const Exception& e) {
    throw EQvlPageManager("Saving tile: Cannot write tile to storage (" + e.Message() + ")");
  }
  // The entries are read back from the journal in pieces of about a megabyte: each entry's
  // head apart, its tile straight into the buffer beside the tile of the entry before, so
  // that entries of neighbouring tiles lie as they will in the file. Every entry of a
  // piece is checked against its checksum before any of them is written.
  const int64_t entry = EntryHeadSize + int64_t(tileSize);
  const int32_t perChunk = int32_t(std::max<int64_t>(1, ChunkBytes / entry));
  const int32_t chunk = std::min(perChunk, std::max(info.EntryCount, 1));
  buffer.resize(size_t(chunk) * size_t(tileSize));
  std::vector<uint8_t> heads(size_t(chunk) * EntryHeadSize);
  std::vector<ThvFilePiece> pieces(size_t(chunk) * 2);
  int32_t written = 0;
  for (int32_t first = 0; first < info.EntryCount;) {
    const int32_t n = std::min(perChunk, info.EntryCount - first);
    for (int32_t i = 0; i < n; ++i) {
      // Even pieces take the heads and odd ones the tiles, in the order they lie in the journal,
      // so one read separates them.
      pieces[size_t(2 * i)] = {heads.data() + size_t(i) * EntryHeadSize, size_t(EntryHeadSize)};
      pieces[size_t(2 * i + 1)] = {buffer.data() + size_t(i) * size_t(tileSize), size_t(tileSize)};
    }
    if (fs->FileReadPieces(journalHdl, HeaderSize + first * entry, pieces.data(), 2 * n) !=
        n * entry)
      throw EQvlPageManager("Loading tile: Cannot read a journal");
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* head = heads.data() + size_t(i) * EntryHeadSize;
      const int32_t tileNo = LoadLE<int32_t>(head);
      if (tileNo < -1 ||
          LoadLE<uint32_t>(head + 4) !=
              EntryCrc(tileNo, buffer.data() + size_t(i) * size_t(tileSize), tileSize))
        throw EQvlPageManager("Loading tile: A tile is damaged in a journal");
    }
    // Runs of entries whose tiles follow each other in the file, one transfer each.
    for (int32_t i = 0; i < n;) {
      const int32_t tileNo = LoadLE<int32_t>(heads.data() + size_t(i) * EntryHeadSize);
      // Voided entries, numbered -1, are passed over here and do not count as written.
      if (tileNo < 0 || tileNo >= info.TileCount) {
        ++i;
        continue;
      }
      // Heads 5, 6, 7, 2 give one write of three tiles at tile 5 and then one of a single tile at
      // tile 2. A voided entry ends a run, since -1 never follows a valid number.
      int32_t end = i + 1;
      while (end < n &&
             LoadLE<int32_t>(heads.data() + size_t(end) * EntryHeadSize) == tileNo + (end - i))
        ++end;
      const int64_t bytes = int64_t(end - i) * tileSize;
      if (!WriteAll(fs, fileHdl, int64_t(tileNo) * tileSize,
                    buffer.data() + size_t(i) * size_t(tileSize), bytes))
        throw EQvlPageManager("Saving tile: Cannot write tile to storage");
      written += end - i;
      i = end;
    }
    first += n;
  }
  return written;
}
