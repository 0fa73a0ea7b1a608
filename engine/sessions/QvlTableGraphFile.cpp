/*
 * Turns the kept table graph into checksummed text and back. Read loads the file's bytes whole and
 * hands them to Parse; Write takes the text from Compose and puts it in place through a temporary
 * file and a rename. Parse accepts only what Compose can produce, so a change to the form has to
 * be made in both. A failed Read or Parse leaves no entries and a count of 0, while Write tells
 * its caller nothing of a failure.
 */
#include "QvlTableGraphFile.h"

#include "OsFile.h"
#include "OsRandom.h"
#include "hvCrc.h"
#include "hvDelCompat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view Header = "QVLGRAPH 2\n";
constexpr std::string_view CountTag = "COUNT ";
constexpr std::string_view End = "END ";
// "END " and the checksum's 8 hex digits and LF.
constexpr size_t EndSize = 4 + 8 + 1;

// Zero-padded, because Parse finds the end line by its fixed length: a sum of 0x1A2B gives
// "00001a2b". The ninth byte of the buffer is for the terminating NUL.
std::string SumText(std::string_view bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", unsigned(Crc32c(bytes.data(), bytes.size())));
  return text;
}

// Parse refuses the whole file over one empty field or stray CR, and a TAB or LF inside a name
// would shift the fields or lines after it.
bool Storable(const std::string& name) {
  return !name.empty() && name.find_first_of("\t\r\n") == std::string::npos;
}

// Splits one line (without its LF) at TABs.
std::vector<std::string_view> Fields(std::string_view line) {
  // Empty fields are kept, so "T", TAB, TAB, "x" gives three fields and Parse can refuse the
  // middle one. The views point into the caller's bytes.
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

} // namespace

bool TQvlStoredTableGraph::Parse(std::string_view bytes) {
  Count = 0;
  Entries.clear();
  auto fail = [this] {
    Count = 0;
    Entries.clear();
    return false;
  };
  // The checksum covers every byte before the end line: nothing of a damaged file is read.
  if (bytes.size() < Header.size() + EndSize) return fail();
  // The size check above keeps this subtraction from wrapping below zero.
  const std::string_view body = bytes.substr(0, bytes.size() - EndSize);
  if (bytes.substr(body.size()) != std::string(End) + SumText(body) + "\n") return fail();
  bytes = body;
  if (bytes.substr(0, Header.size()) != Header) return fail();
  bytes.remove_prefix(Header.size());
  size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos || bytes.substr(0, CountTag.size()) != CountTag) return fail();
  const std::string_view number = bytes.substr(CountTag.size(), lf - CountTag.size());
  // Digits only, with a sign for a negative count: the form Compose writes.
  if (number.empty() || number.front() == '+' || (number.size() > 1 && number[0] == '0') ||
      number == "-0" || (number.size() > 1 && number[0] == '-' && number[1] == '0'))
    return fail();
  // from_chars reports a number beyond 64 bits as an error, and the test of end refuses trailing
  // characters, as in "12x".
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), Count);
  if (error != std::errc() || end != number.data() + number.size()) return fail();
  bytes.remove_prefix(lf + 1);
  while (!bytes.empty()) {
    lf = bytes.find('\n');
    if (lf == std::string_view::npos) return fail();
    const std::vector<std::string_view> fields = Fields(bytes.substr(0, lf));
    // Three fields is the least: the tag, the file name and the identity. A table without foreign
    // keys has exactly three.
    if (fields.size() < 3 || fields[0] != "T") return fail();
    TEntry entry;
    for (size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].empty() || fields[i].find('\r') != std::string_view::npos) return fail();
      if (i == 1)
        entry.FileName = fields[i];
      else if (i == 2)
        entry.Identity = fields[i];
      else
        entry.Parents.emplace_back(fields[i]);
    }
    Entries.push_back(std::move(entry));
    bytes.remove_prefix(lf + 1);
  }
  return true;
}

std::string TQvlStoredTableGraph::Compose() const {
  std::string text(Header);
  text += std::string(CountTag) + std::to_string(Count) + "\n";
  for (const TEntry& e : Entries) {
    bool storable = Storable(e.FileName) && Storable(e.Identity);
    for (const std::string& p : e.Parents)
      storable = storable && Storable(p);
    // One unfit parent name leaves out the whole entry, since a shortened parent list would read
    // back as a complete one.
    if (!storable) continue;
    text += "T\t" + e.FileName + "\t" + e.Identity;
    for (const std::string& p : e.Parents)
      text += "\t" + p;
    text += "\n";
  }
  // The sum is computed before the end line is appended, so it covers the same bytes that Parse
  // takes as the body.
  text += std::string(End) + SumText(text) + "\n";
  return text;
}

bool TQvlStoredTableGraph::Read(const std::string& directory) {
  Count = 0;
  Entries.clear();
  const std::string path = IncludeTrailingPathDelimiter(directory) + FileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxBytes;
  if (read) {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (read && done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 bytes means the file became shorter than fstat said; it counts as a failure,
      // or the loop would not end.
      read = n > 0;
      if (read) done += size_t(n);
    }
  }
  ::close(fd);
  return read && Parse(bytes);
}

void TQvlStoredTableGraph::Write(const std::string& directory) const {
  const std::string path = IncludeTrailingPathDelimiter(directory) + FileName;
  const std::string temporary =
      path + "." + std::to_string(::getpid()) + "-" + std::to_string(OsRandomSeed()) + ".new";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  const std::string text = Compose();
  size_t done = 0;
  bool written = true;
  while (written && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  // close stands first so that it runs after a failed write too; an error it reports also keeps
  // the file from being renamed into place.
  written = ::close(fd) == 0 && written;
  // rename replaces the file before whole (a link named so is replaced, not followed).
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
    OsNoteNameMade(path);
  else
    ::unlink(temporary.c_str());
}
