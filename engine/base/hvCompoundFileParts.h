// The inner pieces of the single-file container: entry names, the physical
// file, and the virtual files with their tile caches. Only the container's units use it.
#pragma once

#include "hvCompoundFile.h"
#include "hvMemory.h"

#include <bit>
#include <cstdint>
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

// The container's operating-system file (platform/os): reads and writes at positions,
// byte-range locks that belong to this open file (two opens in one process exclude each
// other), and the share mode of the open (shared or exclusive between open files).
class ThvContainerStorage {
public:
  ThvContainerStorage() = default;
  ~ThvContainerStorage();
  ThvContainerStorage(const ThvContainerStorage&) = delete;
  ThvContainerStorage& operator=(const ThvContainerStorage&) = delete;

  // 0 or an operating-system error code (2 missing, 32 share conflict, ...).
  int32_t Open(const std::string& fileName, bool readOnly, bool exclusive);
  int32_t Create(const std::string& fileName);
  void Close();
  bool IsOpen() const { return FHandle >= 0; }
  // Bytes transferred; a read past the end is short; -1 on an I/O error.
  int64_t ReadAt(int64_t pos, void* data, int64_t count);
  int64_t WriteAt(int64_t pos, const void* data, int64_t count);
  int64_t Size();
  bool SetSize(int64_t size);
  bool TryLock(int64_t start, int64_t count);
  void Unlock(int64_t start, int64_t count);
  int32_t LastError() const { return FLastError; }

private:
  int32_t FHandle = -1;
  int32_t FLastError = 0;
};

struct ThvTileSlot {
  int32_t TileNo = hvNoTile;
  std::vector<uint8_t> Data;
  bool New = false;      // not yet allocated: gets a tile at the end of the chain on flush
  bool Modified = false; // differs from the file
  bool Locked = false;   // never dropped (the header tile)
  uint64_t Seq = 0;      // age, for writing oldest first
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
  bool HasModified() const;
  void Flush();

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
  bool FCommitting = false;
  int32_t FRefCount = 0;
  std::map<int64_t, ThvTileSlot> FSlots; // by tile index within the file
  uint64_t FSeq = 0;

protected:
  static constexpr size_t MaxCachedSlots = 512;
  bool ExtendChain();
  void DropCleanSlots();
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
