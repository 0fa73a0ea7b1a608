// The commit journal of a transaction that wrote several tables: what makes its commit
// all or nothing across them, while each table keeps its own files and their formats.
//
// A table's commit is a group flush of its files, each storage's flush going through its
// own journal (QvlPageManJournal.h). Across tables the commit runs in two phases:
//   1. each table gets a pointer file "<redo base name>.qvlx" naming the commit journal;
//   2. each table's group flush is prepared: every storage's journal holds its tiles but
//      no commit record, so nothing below the files' old ends has changed;
//   3. the commit journal is written (and forced to the device under durable flushes): it
//      lists every prepared storage journal with the tile count its commit record needs.
//      A whole commit journal is the transaction's commit point;
//   4. each storage journal gets its commit record and is applied; each table deletes its
//      flush mark, its redo log and its pointer file;
//   5. the commit journal is deleted.
// A table that finds its pointer file (at open, or taking over from a dead session, under
// the write lock and before any journal of its files is recovered) completes its own
// journals from a whole commit journal (their recovery then replays them), or, when the
// commit journal is missing or not whole, leaves them to be discarded. It deletes its
// pointer file, and the commit journal once no listed pointer file is left.
//
// Commit journal (text, lines ending in LF; names as the tables' file system takes them):
//   QVLCOMMIT
//   P<TAB>pointer file                               one per table
//   J<TAB>pointer file<TAB>storage journal<TAB>tile count   one per prepared storage
//   END<TAB>CRC-32C of every byte before this line, 8 hex digits
// Pointer file: "QVLCOMMITPTR", LF, the commit journal's name, LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ThvFileSystem;

struct TQvlCommitJournalEntry {
  std::string Pointer; // the pointer file of the table the storage belongs to
  std::string Journal; // the storage's flush journal
  int32_t TileCount = 0;
};

struct TQvlCommitJournal {
  std::vector<std::string> Pointers;
  std::vector<TQvlCommitJournalEntry> Entries;
};

std::string FormatCommitJournal(const TQvlCommitJournal& journal);
// False for anything that is not a whole commit journal.
bool ParseCommitJournal(const std::string& text, TQvlCommitJournal& journal);
std::string FormatCommitPointer(const std::string& journalName);
bool ParseCommitPointer(const std::string& text, std::string& journalName);

// The pointer file's name for a table's redo base name.
inline std::string CommitPointerName(const std::string& redoBaseName) {
  return redoBaseName + ".qvlx";
}

// Writes a file whole (created or emptied first), forced to the device when durable;
// false when any step failed (the file system's LastError tells).
bool WriteWholeFile(ThvFileSystem& fs, const std::string& name, const std::string& text,
                    bool durable);
// Reads a file of at most maxSize bytes; false when it is missing, larger or unreadable.
bool ReadWholeFile(ThvFileSystem& fs, const std::string& name, std::string& text,
                   int64_t maxSize = 1 << 20);

// Recovery of one table's part, for its pointer file: see the header comment. Answers 1
// when a pointer file was resolved, 0 when there is none, -1 when a journal of a decided
// commit could not be completed (a full disk): the pointer file then stays, and the
// journals of the table's files must not be recovered (that would discard them) until a
// later try succeeds. Call it only under the table's write lock (or with nobody else able
// to write the table) and before the journals of its files are recovered. Raises nothing;
// what cannot be read counts as not committed.
int32_t ResolveCommitPointer(ThvFileSystem& fs, const std::string& pointerName);
