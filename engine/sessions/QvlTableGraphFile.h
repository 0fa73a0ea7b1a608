// The foreign-key graph of a database directory's tables as a catalog last built it, kept
// beside the tables' change counter so that the next process need not open every table of
// the directory to learn which tables name a parent.
//
// File "qvltables.qvlg" in the database directory, text, lines ending in LF:
//   QVLGRAPH 2
//   COUNT <the tables' change count at which the listing began, decimal>
//   T<TAB><table file name><TAB><file identity><TAB><parent name>...   (one per table file)
//   END <CRC-32C of every byte before "END", 8 lower-case hex digits>
// A table's line lists the parent tables its foreign keys name (none: no TAB after the
// identity). The identity is one no other content of the name can repeat (device, inode,
// change time in nanoseconds and size; see the catalog), so an entry is used only for the
// very file it was read from, whatever the count has done since. It is written under a
// name of its own and renamed into place, so a reader sees a whole file or the one before;
// a file that is not exactly of this form (cut short, damaged, of another version, a
// checksum that does not match) is not used. Names holding a TAB, CR or LF and empty
// identities are left out (such a table is read from its file every time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TQvlStoredTableGraph {
  struct TEntry {
    std::string FileName, Identity;
    std::vector<std::string> Parents;
    bool operator==(const TEntry&) const = default;
  };
  int64_t Count = 0;
  std::vector<TEntry> Entries;

  static constexpr const char* FileName = "qvltables.qvlg";

  // The file's bytes; false (and the graph left empty) for anything not of the form above.
  bool Parse(std::string_view bytes);
  std::string Compose() const;
  // Reads the directory's file: false when there is none or it is not sound. Never follows
  // a link; a file larger than MaxBytes is not read.
  bool Read(const std::string& directory);
  // Writes the file whole or not at all (a failure leaves the one before).
  void Write(const std::string& directory) const;

  static constexpr int64_t MaxBytes = int64_t(64) << 20;
};
