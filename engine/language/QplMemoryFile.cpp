// The process's named in-memory files and the file objects over them. A file object works
// on a C stream; over a memory file that stream is a cookie stream whose reads, writes and
// seeks go to the memory stream, unbuffered, so every object over one memory file sees the
// others' writes at once and shares its position.
#include "QplFile.h"

#include "QvlCommon.h"
#include "hvStrUtils.h"
#include "hvUtils.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct TMemoryFile {
  std::string Name;
  std::shared_ptr<ThvMemoryStream> Stream;
};

struct TMemoryFiles {
  std::mutex Mutex;
  std::vector<TMemoryFile> Files;
  TMemoryFiles() { Files.push_back({"RamText", std::make_shared<ThvMemoryStream>()}); }
};

TMemoryFiles& MemoryFiles() {
  static TMemoryFiles files;
  return files;
}

// The cookie of a stream over a memory file.
struct TCookie {
  std::shared_ptr<ThvMemoryStream> Stream;
};

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  ThvMemoryStream& stream = *static_cast<TCookie*>(cookie)->Stream;
  const size_t count = std::min<size_t>(size, size_t(INT32_MAX));
  return stream.Read(buffer, int32_t(count));
}

ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
  ThvMemoryStream& stream = *static_cast<TCookie*>(cookie)->Stream;
  if (size > size_t(INT32_MAX) || stream.Position() + int64_t(size) > INT32_MAX) return -1;
  const int32_t written = stream.Write(buffer, int32_t(size));
  // A short count (no memory) is an error for the C stream, not a silent loss.
  return written == int32_t(size) ? ssize_t(written) : -1;
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  ThvMemoryStream& stream = *static_cast<TCookie*>(cookie)->Stream;
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? stream.Position()
                                            : stream.GetSize();
  const int64_t target = base + *offset;
  if (target < 0 || target > INT32_MAX) return -1;
  *offset = stream.Seek(target, TSeekOrigin::soBeginning);
  return 0;
}

int CookieClose(void* cookie) {
  delete static_cast<TCookie*>(cookie);
  return 0;
}

} // namespace

std::shared_ptr<ThvMemoryStream> TQplFileObject::FindMemoryFile(const std::string& fileName) {
  TMemoryFiles& files = MemoryFiles();
  std::lock_guard guard(files.Mutex);
  for (const TMemoryFile& file : files.Files)
    if (DefaultCompareText(file.Name, fileName) == 0) return file.Stream;
  return nullptr;
}

std::unique_ptr<TQplFileObject> TQplFileObject::OpenMemoryFile(const TQplClass* fileClass,
                                                               const std::string& fileName,
                                                               TQplFileKind kind) {
  std::shared_ptr<ThvMemoryStream> stream = FindMemoryFile(fileName);
  if (!stream) throw EQvlEngine(1, {fileName});
  auto cookie = std::make_unique<TCookie>(TCookie{std::move(stream)});
  const cookie_io_functions_t functions{CookieRead, CookieWrite, CookieSeek, CookieClose};
  std::FILE* file = ::fopencookie(cookie.get(), "r+", functions);
  if (!file) throw EQvlEngine(1, {fileName});
  cookie.release(); // the stream's close frees it
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::make_unique<TQplFileObject>(fileClass, file, kind, fileName);
}

void TQplFileObject::EraseAllMemoryFiles() {
  TMemoryFiles& files = MemoryFiles();
  std::lock_guard guard(files.Mutex);
  files.Files.clear();
  files.Files.shrink_to_fit();
}
