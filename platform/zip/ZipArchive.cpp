/*
 * Wraps libzip for writing and reading archives and turns its failures into EZipError. The writer
 * gathers open files as sources in AddFile, and libzip reads and compresses them only in Close.
 * The reader lists the entries once in its constructor, and an entry's position in that list is
 * also its libzip index. Test and Extract both go through ReadEntry, which counts the inflated
 * bytes and hands them to a sink.
 */
#include "ZipArchive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text belongs to the error object, so it is copied into a string that outlives zip_error_fini
// or zip_discard.
std::string Reason(zip_error_t* error) {
  return zip_error_strerror(error);
}

// The text of one of libzip's error codes.
std::string ReasonOfCode(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const std::string reason = Reason(&error);
  zip_error_fini(&error);
  return reason;
}

[[noreturn]] void Fail(const std::string& what, zip_t* archive) {
  throw EZipError(what + ": " + Reason(zip_get_error(archive)));
}

} // namespace

// ---- writer --------------------------------------------------------------------------

struct TZipWriter::TImpl {
  // Null once Close has run, whether it succeeded or failed; AddFile and Close then refuse to work
  // and the destructor has nothing to discard.
  zip_t* Archive = nullptr;
  std::string Path;
};

TZipWriter::TZipWriter(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Path = path;
  int code = 0;
  FImpl->Archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!FImpl->Archive) {
    throw EZipError("cannot start archive " + path + ": " + ReasonOfCode(code));
  }
}

TZipWriter::~TZipWriter() {
  if (FImpl->Archive) zip_discard(FImpl->Archive);
}

void TZipWriter::AddFile(const std::string& sourcePath, const std::string& entryName) {
  if (!FImpl->Archive) throw EZipError("archive already closed");
  // Opened now, never through a link, and read later from this very descriptor (the
  // library reads the data when the archive is closed): a file swapped for a link after
  // the check cannot slip in, and the caller learns at once which file is missing. The open
  // does not wait: a FIFO or a device in the file's place would block it for good; only a
  // plain file is read, in blocking mode again.
  const int fd =
      ::open(sourcePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EZipError("cannot read " + sourcePath + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw EZipError(sourcePath + " is no plain file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Saved before close, which may set errno itself.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    throw EZipError("cannot read " + sourcePath + ": " + reason);
  }
  // From here the stream owns the descriptor, so closing the stream closes both.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    throw EZipError("cannot read " + sourcePath + ": " + std::strerror(errno));
  }
  zip_error_t error;
  zip_error_init(&error);
  // Start 0 and length -1 take the file from its beginning to its end. On success the source owns
  // the stream; on failure it is still ours to close.
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (!source) {
    std::fclose(file);
    const std::string reason = Reason(&error);
    zip_error_fini(&error);
    throw EZipError("cannot add " + sourcePath + ": " + reason);
  }
  zip_error_fini(&error);
  // Without the overwrite flag a name already in the archive is an error. The archive takes the
  // source over only on success, hence the free below.
  const zip_int64_t index = zip_file_add(FImpl->Archive, entryName.c_str(), source, 0);
  if (index < 0) {
    zip_source_free(source);
    Fail("cannot add " + entryName, FImpl->Archive);
  }
  // Level 6, zlib's own default: the library's default (9) takes several times as long
  // for an archive a few percent smaller.
  if (zip_set_file_compression(FImpl->Archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0)
    Fail("cannot compress " + entryName, FImpl->Archive);
}

void TZipWriter::Close() {
  if (!FImpl->Archive) throw EZipError("archive already closed");
  if (zip_close(FImpl->Archive) != 0) {
    // A failed zip_close leaves the archive allocated, so its reason is copied first, then it is
    // discarded, and the null pointer keeps the destructor from doing so again.
    const std::string reason = Reason(zip_get_error(FImpl->Archive));
    zip_discard(FImpl->Archive);
    FImpl->Archive = nullptr;
    throw EZipError("cannot write archive " + FImpl->Path + ": " + reason);
  }
  FImpl->Archive = nullptr;
}

// ---- reader --------------------------------------------------------------------------

struct TZipReader::TImpl {
  zip_t* Archive = nullptr;
};

TZipReader::TZipReader(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
  int code = 0;
  FImpl->Archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!FImpl->Archive) {
    throw EZipError("cannot open archive " + path + ": " + ReasonOfCode(code));
  }
  const zip_int64_t count = zip_get_num_entries(FImpl->Archive, 0);
  if (count < 0) Fail("cannot list " + path, FImpl->Archive);
  FEntries.reserve(size_t(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The raw flag returns the name's bytes as stored, without conversion to UTF-8.
    if (zip_stat_index(FImpl->Archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0)
      Fail("cannot read entry " + std::to_string(i), FImpl->Archive);
    TZipEntry entry;
    // libzip sets a bit for each field it could fill in; a field without its bit keeps the default
    // from TZipEntry.
    if (stat.valid & ZIP_STAT_NAME) entry.Name = stat.name;
    if (stat.valid & ZIP_STAT_SIZE) entry.Size = stat.size;
    if (stat.valid & ZIP_STAT_COMP_SIZE) entry.CompressedSize = stat.comp_size;
    if (stat.valid & ZIP_STAT_COMP_METHOD) entry.Method = uint16_t(stat.comp_method);
    if (stat.valid & ZIP_STAT_CRC) entry.Crc = stat.crc;
    entry.IsDirectory = !entry.Name.empty() && entry.Name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(FImpl->Archive, zip_uint64_t(i), 0, &system,
                                         &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      // Unix systems keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
      // 120777, a symbolic link.
      const mode_t mode = mode_t(attributes >> 16);
      entry.IsLink = S_ISLNK(mode);
      entry.IsDirectory = entry.IsDirectory || S_ISDIR(mode);
    }
    FEntries.push_back(std::move(entry));
  }
}

TZipReader::~TZipReader() {
  if (FImpl->Archive) zip_discard(FImpl->Archive);
}

// Both size and cap are checked twice: the declared size before the entry is opened, the counted
// bytes while it is inflated. An entry whose size libzip did not report counts as 0 bytes and
// fails on its first data.
template <typename TSink> void TZipReader::ReadEntry(size_t index, uint64_t sizeCap, TSink&& sink) {
  if (index >= FEntries.size()) throw EZipError("no entry " + std::to_string(index));
  const TZipEntry& entry = FEntries[index];
  if (entry.Size > sizeCap) throw EZipError(entry.Name + ": larger than allowed");
  zip_file_t* file = zip_fopen_index(FImpl->Archive, index, 0);
  if (!file) Fail("cannot open entry " + entry.Name, FImpl->Archive);
  // The library checks the CRC when the last byte has been read; a declared size that
  // lies is caught by counting.
  char buffer[64 * 1024];
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      const std::string reason = Reason(zip_file_get_error(file));
      zip_fclose(file);
      throw EZipError(entry.Name + ": " + reason);
    }
    if (n == 0) break;
    total += uint64_t(n);
    // Checked before the sink is called, so the sink never receives bytes past the cap or the
    // declared size. With 100000 declared, full reads bring 65536 and then 34464 bytes; one more
    // byte would throw.
    if (total > sizeCap || total > entry.Size) {
      zip_fclose(file);
      throw EZipError(entry.Name + ": more data than declared or allowed");
    }
    // The sink may throw, as Extract's does on a failed write, and the entry must still be closed.
    try {
      sink(buffer, size_t(n));
    } catch (...) {
      zip_fclose(file);
      throw;
    }
  }
  const int closed = zip_fclose(file);
  if (total != entry.Size) throw EZipError(entry.Name + ": shorter than declared");
  if (closed != 0) throw EZipError(entry.Name + ": " + ReasonOfCode(closed));
}

void TZipReader::Test(uint64_t sizeCap) {
  for (size_t i = 0; i < FEntries.size(); ++i)
    ReadEntry(i, sizeCap, [](const char*, size_t) {});
}

void TZipReader::Extract(size_t index, const std::string& targetPath, uint64_t sizeCap) {
  // O_EXCL refuses any existing name, even a dangling link. The open stands outside the try block,
  // so a refused target is not unlinked.
  const int fd =
      ::open(targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw EZipError("cannot create " + targetPath + ": " + std::strerror(errno));
  try {
    ReadEntry(index, sizeCap, [&](const char* data, size_t size) {
      // A write may take only part of the data or be interrupted by a signal, so the loop goes on
      // from where it stopped.
      while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EZipError("cannot write " + targetPath + ": " + std::strerror(errno));
        data += n;
        size -= size_t(n);
      }
    });
    // Brings delayed write errors to light while the file can still be removed and the failure
    // reported.
    if (::fsync(fd) != 0)
      throw EZipError("cannot write " + targetPath + ": " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    ::unlink(targetPath.c_str());
    throw;
  }
  // Kept outside the try block, whose handler would otherwise close the descriptor a second time.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(targetPath.c_str());
    throw EZipError("cannot write " + targetPath + ": " + reason);
  }
}
