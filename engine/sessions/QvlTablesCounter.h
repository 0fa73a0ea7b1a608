// The change counter of a database directory's tables, shared by every session of the
// directory in every process. A catalog that creates, alters, renames or deletes a table
// adds 1 to it; a catalog that keeps the foreign-key graph of the directory's tables lists
// them again only when the count moved. The engine's own journal and flush files never
// touch it, so steady writes leave the graph trusted.
//
// File "qvltables.qvlc" in the database directory, 16 bytes, little-endian:
//   0  u32 Tag 0x43544C51     4  u32 Version 1     8  i64 Count
// It is made whole before it appears (written under another name, then linked into place)
// and is never shortened or deleted by the engine. It is read and written with pread and
// pwrite, never through a mapping: a counter shortened by hand (a copy over it empties it
// for a moment) is then only unreadable, and a mapping would fault on its missing bytes.
// A count that cannot be read is no count: the caller lists the directory instead of
// trusting anything. A bump takes a lock of its own on the file (an open-file-description
// lock, so two sessions of one process exclude each other too) around its reading and
// writing. Whoever keeps a graph by it asks now and then whether the name still leads to
// the file opened (StillNamed): a counter deleted or replaced by hand is let go, never read
// on unlinked.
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

  // Opens the counter of the directory; with create, a missing counter is made first.
  // Nil when there is none (and create is false), or when it cannot be made or opened for
  // reading and writing, or is not a counter (wrong size, tag or version): the caller then
  // goes without one.
  static std::unique_ptr<TQvlTablesCounter> Open(const std::string& directory, bool create);
  ~TQvlTablesCounter();
  TQvlTablesCounter(const TQvlTablesCounter&) = delete;
  TQvlTablesCounter& operator=(const TQvlTablesCounter&) = delete;

  // The count; false when the file does not hold a whole counter now (shortened, or
  // overwritten with something else).
  bool Read(int64_t& count) const;
  // Adds 1. A counter found unreadable is written whole again with a count drawn at
  // random, which no session holds from before.
  void Bump();
  // Whether the directory's counter name still leads to the file opened here (same device
  // and inode): one stat.
  bool StillNamed() const;

private:
  TQvlTablesCounter(int fd, std::string path, uint64_t device, uint64_t inode)
      : FFd(fd), FPath(std::move(path)), FDevice(device), FInode(inode) {}
  int FFd;
  std::string FPath;
  uint64_t FDevice, FInode;
};
