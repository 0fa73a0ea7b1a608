// The flush journal of a storage: a file beside it that makes a flush all or nothing.
//
// A flush writes the changed tiles, as they will stand in the file (enciphered where the
// file is), into the journal and seals it with a commit record; only then are the tiles
// written in place, and then the journal is removed. A journal found later is replayed
// when its commit record and every checksum are sound (the in-place writes may have been
// cut short), and discarded otherwise (the file was not touched below its old end).
//
// Tiles that lie wholly beyond the file's size at the journal's start (the base size) hold
// nothing a reader of the old state can see: they are written in place at once, and a
// discarded journal cuts the file back to the base size.
//
// Name: the storage's file name followed by "-journal", in the storage's own file system
// (so a storage inside a container journals inside the container). Created only when no
// file of that name exists (O_EXCL).
//
// Layout (little-endian; T = the file system's tile size):
//
//   header, 32 bytes at 0:
//     +0  8  magic "QVLJRNL" followed by byte 0x1A
//     +8  4  format version, 1
//     +12 4  tile size T
//     +16 8  base size: the storage's size in bytes when the journal began
//     +24 4  reserved, 0
//     +28 4  CRC-32C of bytes 0 to 27
//   entry k (k = 0 ...) at 32 + k * (8 + T):
//     +0  4  tile number; -1 marks a void entry (a tile dropped from the flush)
//     +4  4  CRC-32C of the tile number's 4 bytes followed by the T data bytes (of the tile
//            number's 4 bytes alone in a void entry)
//     +8  T  the tile as it will stand in the file (meaningless in a void entry)
//   commit record, 32 bytes right after the last entry, ending the file:
//     +0  8  magic "QVLCOMIT"
//     +8  4  entry count
//     +12 4  the storage's tile count after the flush (the file is cut to count * T)
//     +16 12 reserved, 0
//     +28 4  CRC-32C of the header, every entry's first 8 bytes in order, and bytes 0 to
//            27 of the commit record
//
// Replaying writes the entries in order (void ones and those at or beyond the tile count
// skipped) after cutting the file to tile count * T (a larger size is left to the tile
// writes, as a flush does).
#pragma once

#include "hvCrc.h"
#include "hvFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What a journal found beside a storage holds.
enum class TQvlJournalState {
  jsNone,       // no journal
  jsIncomplete, // no sound commit record: the flush never reached the file
  jsDamaged,    // committed, but the header, an entry or a checksum is wrong
  jsComplete    // committed and sound: to be replayed
};

struct TQvlJournalInfo {
  TQvlJournalState State = TQvlJournalState::jsNone;
  int64_t BaseSize = -1;  // from a sound header, else -1
  int32_t TileCount = 0;  // from a sound commit record
  int32_t EntryCount = 0; // likewise
  std::string Reason;     // what is wrong with an incomplete or damaged journal
};

class TQvlJournal {
public:
  static constexpr int32_t HeaderSize = 32;
  static constexpr int32_t CommitSize = 32;
  static constexpr int32_t EntryHeadSize = 8;
  static constexpr const char* Suffix = "-journal";

  // The journal's name for a storage file.
  static std::string NameFor(const std::string& storageName) { return storageName + Suffix; }
  // The directory part of a file name (empty for a bare name), whose entries a durable
  // journal forces to the device.
  static std::string DirectoryOf(const std::string& name);

  // Creates the journal file; its name must not exist. Raises EQvlPageManager.
  TQvlJournal(ThvFileSystem* fileSystem, std::string name, int32_t tileSize, int64_t baseSize);
  // Closes the file; removing it is the owner's decision (Remove).
  ~TQvlJournal();
  TQvlJournal(const TQvlJournal&) = delete;
  TQvlJournal& operator=(const TQvlJournal&) = delete;

  const std::string& Name() const { return FName; }
  int64_t BaseSize() const { return FBaseSize; }
  bool Committed() const { return FCommitted; }
  bool Applied() const { return FApplied; }
  int32_t EntryCount() const { return int32_t(FSlotTiles.size()); }
  bool HasTile(int32_t tileNo) const { return SlotOf(tileNo) >= 0; }

  // Writes the header unless it is written already; when durable, the header and the
  // directory entry are forced to the device before anything else is written. Raises.
  void Begin(bool durable);
  // Writes count consecutive tiles from firstTile (count * T bytes, as in the file) into
  // their entries, appending entries for tiles that have none. Raises on a failed write.
  void WriteTiles(int32_t firstTile, int32_t count, const uint8_t* data);
  // Several runs at once: tiles[i] with its T bytes at data[i] (read straight from where
  // they lie, no copy needed first); consecutive entries are written in few large transfers.
  void WriteTileList(const std::vector<int32_t>& tiles, const std::vector<const uint8_t*>& data);
  // Reads the tiles' entries back, checking tile numbers and checksums. Raises.
  void ReadTiles(int32_t firstTile, int32_t count, uint8_t* data);
  // The tile no longer belongs to the flush (cut off by a shorter storage): its entry
  // becomes void at the commit.
  void DropTile(int32_t tileNo);
  // Every tile from tileCount on leaves the flush.
  void DropTilesFrom(int32_t tileCount);
  // Voids dropped entries and writes the commit record; when durable, forces the
  // storage's file (fileHdl: the tiles written beyond the base size) and then the journal
  // to the device first and last. Raises.
  void Commit(int32_t tileCount, int32_t fileHdl, bool durable);
  // The first half of Commit, for a commit decided elsewhere (a transaction over several
  // tables): voids dropped entries and leaves the file as exactly the header and the
  // entries, forced to the device (the storage's file first) when durable. Commit then
  // only appends the commit record. Raises.
  void Prepare(int32_t fileHdl, bool durable);
  // Appends the commit record to a prepared journal a dead process left, from its own
  // entries and the tile count its commit needs: afterwards it is complete and recovery
  // replays it. 1 when completed; 0 (nothing written) when the journal is missing,
  // already committed, or not exactly a sound header followed by whole entries; -1 when
  // it cannot be read or the commit record cannot be written (a full disk).
  static int32_t Complete(ThvFileSystem* fileSystem, const std::string& name, int32_t tileSize,
                          int32_t tileCount);
  // Closes and deletes the file; false when it could not be deleted (LastError set), the
  // journal then staying open when it can.
  bool Remove();
  // Forgets every entry (the file keeps its header): for a journal whose discard could not
  // delete it, to serve the next flush.
  void Reset();

  // Reads the journal name of fileSystem and says whether it is sound (jsNone when it does
  // not exist). Reads the whole journal in pieces; raises on a failed read.
  static TQvlJournalInfo Inspect(ThvFileSystem* fileSystem, int32_t journalHdl, int32_t tileSize);
  // Writes a complete journal's tiles into the file fileHdl and cuts the file to its tile
  // count. Checks every entry again as it goes; raises on a failed read, write or check.
  // Answers the number of tiles written.
  // The entries pass through buffer, kept by the caller for the next use (it is resized).
  static int32_t Apply(ThvFileSystem* fileSystem, int32_t journalHdl, const TQvlJournalInfo& info,
                       int32_t fileHdl, int32_t tileSize, std::vector<uint8_t>& buffer);
  // Applies this process's own committed journal to fileHdl, through buffer.
  int32_t ApplyTo(int32_t fileHdl, std::vector<uint8_t>& buffer);

private:
  int64_t EntryPos(int32_t slot) const {
    return HeaderSize + int64_t(slot) * (EntryHeadSize + FTileSize);
  }
  int32_t SlotFor(int32_t tileNo);
  // The tile's entry, or -1.
  int32_t SlotOf(int32_t tileNo) const {
    return tileNo >= 0 && size_t(tileNo) < FSlots.size() ? FSlots[size_t(tileNo)] : -1;
  }
  void VoidDropped();
  void CutAfterEntries();
  void WriteRun(int32_t firstSlot, const std::vector<const uint8_t*>& tiles,
                const std::vector<int32_t>& tileNos);
  [[noreturn]] void Fail(const std::string& what);

  ThvFileSystem* FFileSystem;
  std::string FName;
  int32_t FHandle = -1;
  int32_t FTileSize;
  int64_t FBaseSize;
  bool FBegun = false;
  bool FCommitted = false;
  bool FApplied = false;
  int32_t FTileCount = 0; // of the commit record
  uint8_t FHeader[HeaderSize];
  // Tile number -> entry, -1 for none. Only tiles below the base size enter the journal,
  // so the table is at most one number per tile of the file as it was.
  std::vector<int32_t> FSlots;
  std::vector<int32_t> FSlotTiles;             // entry -> tile number, -1 void
  std::vector<uint32_t> FSlotCrcs;             // entry -> its checksum as written
  std::vector<int32_t> FDropped;               // entries to void at the commit
  std::vector<uint8_t> FHeads;                 // the heads of a run of entries being written
  std::vector<ThvFilePiece> FPieces;           // a run's heads and tiles, in file order
};
