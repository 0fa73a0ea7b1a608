// The inner pieces of the single-file container: entry names, the physical
// file, and the virtual files with their tile caches. Only the container's units use it.
#pragma once

#include "hvCompoundFile.h"
#include "hvMemory.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The current local time as days since 1899-12-30 with the time of day as fraction.
double NowDateTime();
// Such a date-time packed like a DOS date (high word) and time (low word); 0 before 1980.
uint32_t DateTimeToFileDate(double dateTime);

// Entry names are 8-bit texts of the process ANSI code page. A name converts only when
// every character has its own byte, so two different names never become one entry.
bool EntryNameFromText(std::string_view text, std::string& name);
std::string EntryNameToText(std::string_view name);
// Names compare ignoring letter case.
bool SameEntryName(std::string_view a, std::string_view b);
// Pattern match ignoring case: '*' any run, '?' one character; "*" and "*.*" match all.
bool EntryNameMatches(std::string_view pattern, std::string_view name);

// The container's host file, reached through a file system (the operating system's unless
// another is given, so tests can put a failing or killing one under the container): reads
// and writes at positions, byte-range locks that belong to this open file (two opens in
// one process exclude each other), and the share mode of the open (shared or exclusive
// between open files). The journal beside the container is such a file too.
class ThvContainerStorage {
public:
  // fileSystem is not owned; nullptr means the operating system's.
  explicit ThvContainerStorage(ThvFileSystem* fileSystem = nullptr);
  ~ThvContainerStorage();
  ThvContainerStorage(const ThvContainerStorage&) = delete;
  ThvContainerStorage& operator=(const ThvContainerStorage&) = delete;

  // 0 or an operating-system error code (2 missing, 32 share conflict, 80 exists, ...).
  int32_t Open(const std::string& fileName, bool readOnly, bool exclusive);
  // Creates the file or empties an existing one.
  int32_t Create(const std::string& fileName);
  // Creates a file that must not exist yet.
  int32_t CreateNew(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FHandle >= 0; }
  // Bytes transferred; a read past the end is short; -1 on an I/O error.
  int64_t ReadAt(int64_t pos, void* data, int64_t count);
  int64_t WriteAt(int64_t pos, const void* data, int64_t count);
  // The size, -1 when it cannot be told.
  int64_t Size();
  // Cuts the file at size (a larger size leaves it as it is).
  bool SetSize(int64_t size);
  // Hands what was written to the device.
  bool Flush();
  bool TryLock(int64_t start, int64_t count);
  void Unlock(int64_t start, int64_t count);
  // The error of the last failed call.
  int32_t LastError() const { return FLastError; }
  ThvFileSystem& FileSystem() const { return *FFileSystem; }

private:
  int32_t Failed();

  ThvFileSystem* FFileSystem;
  int32_t FHandle = -1;
  int32_t FLastError = 0;
};

// The journal beside a container ("<container>-journal"): every tile one flush changes,
// as it will stand in the container, written (and, when the flush is durable, forced to
// the device) before any tile is written in place. Little-endian:
//   0       8  magic "QVLDJRNL"
//   8       4  version 1
//   12      4  tile size 8192
//   16      4  tile count of the container after the flush (the file is cut to
//              count * tile size when it is longer)
//   20      4  change counter in the container's header before the flush
//   24      4  change counter after the flush
//   28      4  number of tiles n
//   32      4  CRC-32C of bytes 0..31
//   36      8n tile list, by ascending tile number: tile number, CRC-32C of the tile's bytes
//   36+8n   n tiles of 8192 bytes, in the order of the list
//   last 16    commit record: magic "QVLDCMIT", n, CRC-32C of bytes 0 .. 36+8n-1
// A journal is complete when it is exactly 52 + 8200 n bytes long and every checksum holds;
// only a complete one is ever replayed.
constexpr char hvCompoundJournalSuffix[] = "-journal";
constexpr int64_t JournalHeaderSize = 36;
constexpr int64_t JournalEntrySize = 8;
constexpr int64_t JournalCommitSize = 16;

struct ThvJournalEntry {
  int32_t TileNo = 0;
  uint32_t Crc = 0;
};

struct ThvJournalInfo {
  int32_t TileCount = 0;
  uint32_t CounterBefore = 0;
  uint32_t CounterAfter = 0;
  std::vector<ThvJournalEntry> Entries;

  // Where the index-th tile's bytes start, and the size of the whole journal.
  int64_t TileOffset(size_t index) const;
  int64_t TotalSize() const;
};

// The header and the tile list; the commit record that seals them.
std::vector<uint8_t> EncodeJournalHead(const ThvJournalInfo& info);
std::vector<uint8_t> EncodeJournalCommit(const std::vector<uint8_t>& head);
// Reads a journal of size bytes through read (bytes read, short or -1 on failure). Empty
// when it is complete and every checksum holds, else why it is not; info gets the header
// and the tile list. Nothing is allocated beyond what size allows.
using ThvJournalRead = std::function<int64_t(int64_t pos, void* data, int64_t count)>;
std::string ReadJournal(int64_t size, const ThvJournalRead& read, ThvJournalInfo& info);
// The header alone (its checksum and the size it implies), for telling whose journal it is.
std::string ReadJournalHeader(int64_t size, const ThvJournalRead& read, ThvJournalInfo& info);

struct ThvTileSlot {
  int32_t TileNo = hvNoTile;
  std::vector<uint8_t> Data;
  bool New = false;      // not yet allocated: gets a tile at the end of the chain on flush
  bool Modified = false; // differs from the file (a new tile is modified too)
  bool Locked = false;   // never dropped (the header tile)
};

class ThvVirtualFile {
public:
  ThvVirtualFile(ThvCompoundFileImpl* compoundFile, ThvVirtualDirectory* directory,
                 int32_t dirIndex);
  virtual ~ThvVirtualFile() = default;

  virtual bool IsDirectory() const { return false; }
  // Start tile and size from the directory entry, and back.
  virtual void LoadEntry();
  virtual void StoreEntry();
  virtual void Discard();

  int64_t Size();
  int32_t Read(int64_t pos, void* data, int32_t count);
  int32_t Write(int64_t pos, const void* data, int32_t count);
  void SetSize(int64_t size);
  // Changes not yet in the file: tiles, an entry to store.
  bool HasModified() const;
  // Tiles without a place yet, or an entry that no longer tells size and first tile.
  bool NeedsPrepare() const;
  // Readies the file for a flush, in the cache only: new tiles get their place at the end
  // of the chain, then the directory entry is stored (first tile and size).
  void Prepare();
  void DropCleanSlots();

  int32_t ChainTile(int64_t index);
  int64_t ChainLength();
  ThvTileSlot& Slot(int64_t index);

  ThvCompoundFileImpl* FCompoundFile;
  ThvVirtualDirectory* FDirectory; // holds this file's entry; none for master and root
  int32_t FDirIndex;
  int32_t FStartPageNo = hvNoTile;
  int64_t FSize = -1; // -1: read again from the entry
  std::vector<int32_t> FChain;
  bool FChainDone = false;
  bool FExtending = false;
  bool FEntryDirty = false;
  int32_t FRefCount = 0;
  std::map<int64_t, ThvTileSlot> FSlots; // by tile index within the file

protected:
  static constexpr size_t MaxCachedSlots = 512;
  bool ExtendChain();
};

class ThvMasterFile : public ThvVirtualFile {
public:
  using ThvVirtualFile::ThvVirtualFile;
  void LoadEntry() override;
  void StoreEntry() override;
  void Discard() override;
};

class ThvVirtualDirectory : public ThvVirtualFile {
public:
  using ThvVirtualFile::ThvVirtualFile;
  bool IsDirectory() const override { return true; }
  int32_t EntryCount();
  ThvDirEntry ReadEntry(int32_t index);
  void WriteEntry(int32_t index, const ThvDirEntry& entry);
  std::vector<ThvDirEntry> ReadAll();
  // Index of the entry of that name (ignoring case), -1 when there is none.
  int32_t Find(const std::string& name);
  // Into the first free entry, else appended.
  int32_t AddEntry(const ThvDirEntry& entry);
};

class ThvRootDirectory : public ThvVirtualDirectory {
public:
  using ThvVirtualDirectory::ThvVirtualDirectory;
  void LoadEntry() override;
  void StoreEntry() override;
};
