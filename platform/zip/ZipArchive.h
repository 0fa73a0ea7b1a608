// ZIP archives of plain files: the writer adds files under plain names with Deflate; the
// reader tests an archive from outside (its directory and every entry's CRC), lists its
// entries and extracts one entry into a new file, never more bytes than a cap.
//
// Archives come from outside the program, so the reader trusts nothing in them: an entry's
// name is only reported (the caller decides whether it is acceptable), a declared size is
// checked against the bytes actually inflated, and extraction writes only the file the
// caller names.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of an archive operation; the text says what failed and libzip's reason.
class EZipError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TZipEntry {
  std::string Name;  // as stored (raw bytes)
  uint64_t Size = 0; // declared uncompressed size
  uint64_t CompressedSize = 0;
  uint16_t Method = 0; // 0 stored, 8 Deflate
  uint32_t Crc = 0;
  bool IsLink = false; // a symbolic link made on a Unix system
  bool IsDirectory = false;
};

inline constexpr uint16_t ZipMethodStore = 0;
inline constexpr uint16_t ZipMethodDeflate = 8;

// Writes a new archive at path, replacing any file of that name when Close succeeds (the
// library writes a temporary file beside it and renames it). Nothing is read from the
// added files before Close; each added file keeps a descriptor open until then. Destroying a writer
// that was not closed discards it.
class TZipWriter {
public:
  // Throws EZipError when the archive cannot be started at path.
  explicit TZipWriter(const std::string& path);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds the file at sourcePath under entryName with Deflate, read later from a descriptor
  // opened now. Throws EZipError when the file cannot be opened for reading now, is a
  // link or no regular file (never followed), or the entry cannot be added (a name twice).
  void AddFile(const std::string& sourcePath, const std::string& entryName);
  // Compresses and writes everything; throws EZipError with the reason when that fails
  // (a source file that vanished or cannot be read, a full disk), leaving no archive.
  void Close();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Reads an existing archive. Opening checks the central directory against the local
// headers; Test and Extract read entry data and check each CRC.
class TZipReader {
public:
  // Throws EZipError when path is no readable, consistent ZIP archive.
  explicit TZipReader(const std::string& path);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::vector<TZipEntry>& Entries() const { return FEntries; }
  // Inflates every entry and checks its CRC and size; entries larger than sizeCap are
  // refused unread. Throws EZipError naming the first bad entry.
  void Test(uint64_t sizeCap);
  // Writes entry index into a new file at targetPath (refused when one exists; never
  // through a link). More than sizeCap bytes, a size other than the declared one or a CRC
  // error remove the file and throw EZipError; so does any write failure.
  void Extract(size_t index, const std::string& targetPath, uint64_t sizeCap);

private:
  // Inflates entry index, handing each piece to sink; checks size and CRC.
  template <typename TSink> void ReadEntry(size_t index, uint64_t sizeCap, TSink&& sink);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::vector<TZipEntry> FEntries;
};
