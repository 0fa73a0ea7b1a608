// The change counter of a database directory's tables, shared by every session of the
// directory in every process. A catalog that creates, alters, renames or deletes a table
// adds 1 to it; a catalog that keeps the foreign-key graph of the directory's tables lists
// them again only when the count moved. The engine's own journal and flush files never
// touch it, so steady writes leave the graph trusted.
//
// File "qvltables.qvlc" in the database directory, 16 bytes, little-endian:
//   0  u32 Tag 0x43544C51     4  u32 Version 1     8  i64 Count
// It is made whole before it appears (written under another name, then linked into place),
// is never shortened or deleted by the engine, and is read and written through a shared
// mapping with atomic operations: no lock and no system call per look. Whoever keeps a graph
// by it asks now and then whether the name still leads to the file it mapped
// (StillNamed): a counter deleted or replaced by hand is let go, never read on unlinked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TQvlTablesCounter {
public:
  static constexpr const char* FileName = "qvltables.qvlc";
  static constexpr uint32_t Tag = 0x43544C51;
  static constexpr uint32_t Version = 1;
  static constexpr int64_t FileSize = 16;

  // Maps the counter of the directory; with create, a missing counter is made first.
  // Nil when there is none (and create is false), or when it cannot be made, opened for
  // reading and writing or mapped, or is not a counter (wrong size, tag or version): the
  // caller then goes without one.
  static std::unique_ptr<TQvlTablesCounter> Open(const std::string& directory, bool create);
  ~TQvlTablesCounter();
  TQvlTablesCounter(const TQvlTablesCounter&) = delete;
  TQvlTablesCounter& operator=(const TQvlTablesCounter&) = delete;

  int64_t Count() const;
  void Bump();
  // Whether the directory's counter name still leads to the file mapped here (same device
  // and inode): one stat.
  bool StillNamed() const;

private:
  TQvlTablesCounter(int fd, void* map, std::string path, uint64_t device, uint64_t inode)
      : FFd(fd), FMap(map), FPath(std::move(path)), FDevice(device), FInode(inode) {}
  int64_t* CountCell() const;
  int FFd;
  void* FMap;
  std::string FPath;
  uint64_t FDevice, FInode;
};
