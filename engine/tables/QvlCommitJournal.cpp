/*
 * Writes, reads and settles the text files that decide a commit touching one or more tables. A
 * pointer file holds the name of a commit journal, which in turn lists the pointers and, for each
 * flush journal, its pointer, name and tile count. ResolveCommitPointer follows that chain from
 * one pointer: only if both files parse whole does it complete the flush journals entered under
 * that pointer. It then deletes the pointer, and the commit journal once no listed pointer exists.
 */
#include "QvlCommitJournal.h"

#include "OsFile.h"
#include "QvlPageManJournal.h"
#include "hvCrc.h"
#include "hvFileSystem.h"

#include <charconv>

namespace {

// The line end belongs to each mark: after the shared "QVLCOMMIT" one goes on with a line end and
// the other with "P", so neither file passes for the other.
constexpr const char* Magic = "QVLCOMMIT\n";
constexpr const char* PointerMagic = "QVLCOMMITPTR\n";

// Filled from the last digit backwards with leading zeros, so 0x1a gives "0000001a";
// ParseCommitJournal counts on exactly eight digits.
std::string Hex8(uint32_t value) {
  char text[8];
  for (int i = 7; i >= 0; --i, value >>= 4)
    text[i] = "0123456789abcdef"[value & 15];
  return std::string(text, 8);
}

// A name written on a line: not empty, no line end, no tab.
bool PlainField(const std::string& text) {
  return !text.empty() && text.find_first_of("\t\n\r") == std::string::npos;
}

// Empty fields are kept: "P" and a tab give two fields, the second empty, which PlainField then
// refuses.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

} // namespace

std::string FormatCommitJournal(const TQvlCommitJournal& journal) {
  std::string text = Magic;
  for (const std::string& pointer : journal.Pointers)
    text += "P\t" + pointer + "\n";
  for (const TQvlCommitJournalEntry& e : journal.Entries)
    text += "J\t" + e.Pointer + "\t" + e.Journal + "\t" + std::to_string(e.TileCount) + "\n";
  // The checksum covers every byte before the END line, the magic line included.
  return text + "END\t" + Hex8(Crc32c(text.data(), text.size())) + "\n";
}

bool ParseCommitJournal(const std::string& text, TQvlCommitJournal& journal) {
  journal = {};
  // The END line must be the last 13 bytes: 4 for its tag, 8 digits and the line end. A text cut
  // short or with bytes after it is refused.
  const size_t endLine = text.rfind("END\t");
  if (text.rfind(Magic, 0) != 0 || endLine == std::string::npos || endLine == 0 ||
      text[endLine - 1] != '\n' || text.size() != endLine + 4 + 8 + 1 || text.back() != '\n' ||
      text.compare(endLine + 4, 8, Hex8(Crc32c(text.data(), endLine))) != 0)
    return false;
  size_t pos = std::string(Magic).size();
  while (pos < endLine) {
    const size_t eol = text.find('\n', pos);
    const std::vector<std::string> f = Split(text.substr(pos, eol - pos));
    pos = eol + 1;
    // Pointer lines are accepted only before the first journal line.
    if (f.size() == 2 && f[0] == "P" && PlainField(f[1]) && journal.Entries.empty()) {
      journal.Pointers.push_back(f[1]);
    } else if (f.size() == 4 && f[0] == "J" && PlainField(f[1]) && PlainField(f[2])) {
      TQvlCommitJournalEntry e{f[1], f[2], 0};
      const char* last = f[3].data() + f[3].size();
      const auto [end, ec] = std::from_chars(f[3].data(), last, e.TileCount);
      // Writing the number back and comparing refuses other spellings of it, such as "007" or
      // "-0".
      if (ec != std::errc() || end != last || e.TileCount < 0 ||
          f[3] != std::to_string(e.TileCount))
        return false;
      journal.Entries.push_back(std::move(e));
    } else {
      return false;
    }
  }
  return true;
}

std::string FormatCommitPointer(const std::string& journalName) {
  return PointerMagic + journalName + "\n";
}

bool ParseCommitPointer(const std::string& text, std::string& journalName) {
  const size_t head = std::string(PointerMagic).size();
  // Two bytes past the mark are the least possible: a one-character name and its line end.
  if (text.rfind(PointerMagic, 0) != 0 || text.size() < head + 2 || text.back() != '\n')
    return false;
  journalName = text.substr(head, text.size() - head - 1);
  return PlainField(journalName);
}

bool WriteWholeFile(ThvFileSystem& fs, const std::string& name, const std::string& text,
                    bool durable) {
  const int32_t h = fs.CreateFile(name);
  if (!ThvFileSystem::IsValidHandle(h)) return false;
  bool ok = fs.FileWrite(h, 0, text.data(), int32_t(text.size())) == int32_t(text.size());
  if (ok && durable) ok = fs.FileFlush(h);
  fs.CloseFile(h);
  // The directory is flushed after the contents, so that the new name also lasts.
  if (ok && durable) ok = fs.DirectoryFlush(TQvlJournal::DirectoryOf(name));
  return ok;
}

bool ReadWholeFile(ThvFileSystem& fs, const std::string& name, std::string& text, int64_t maxSize) {
  if (!fs.FileExists(name)) return false;
  const int32_t h = fs.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (!ThvFileSystem::IsValidHandle(h)) return false;
  const int64_t size = fs.GetFileSize(h);
  // The size is checked before memory is taken for it; maxSize must fit an int32_t, the type of
  // the read length.
  bool ok = size >= 0 && size <= maxSize;
  if (ok) {
    text.assign(size_t(size), '\0');
    ok = fs.FileRead(h, 0, text.data(), int32_t(size)) == int32_t(size);
  }
  fs.CloseFile(h);
  return ok;
}

// Returns 0 without a pointer file, -1 when a flush journal could not be completed (the pointer
// stays for another try), otherwise 1.
int32_t ResolveCommitPointer(ThvFileSystem& fs, const std::string& pointerName) {
  if (!fs.FileExists(pointerName)) return 0;
  std::string text, journalName;
  TQvlCommitJournal journal;
  const bool named = ReadWholeFile(fs, pointerName, text) && ParseCommitPointer(text, journalName);
  const bool committed =
      named && ReadWholeFile(fs, journalName, text) && ParseCommitJournal(text, journal);
  if (committed)
    // The commit point was reached: this table's flush journals get the commit record they
    // were waiting for, and the recovery of its files replays them.
    for (const TQvlCommitJournalEntry& e : journal.Entries)
      if (e.Pointer == pointerName &&
          TQvlJournal::Complete(&fs, e.Journal, fs.PageSize(), e.TileCount) < 0)
        return -1;
  // Deleted only after the journals are completed: a stop in between leaves the pointer to be
  // resolved again.
  if (!fs.DeleteFile(pointerName)) return 1;
  if (!named) return 1;
  // The commit journal goes with the last pointer naming it; one that is not whole
  // decides nothing (the others find it missing, as this table did).
  bool pointersLeft = false;
  // This call's own pointer is already gone here. With pointers A and B, resolving A keeps the
  // commit journal for B, and resolving B removes it.
  for (const std::string& pointer : journal.Pointers)
    pointersLeft = pointersLeft || fs.FileExists(pointer);
  if (!pointersLeft) fs.DeleteFile(journalName);
  return 1;
}
