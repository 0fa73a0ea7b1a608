// Any bytes as the cached contents of a blob column (its 2-byte header, a linked file's
// name length and name, the payload): the header is decoded inside the contents, and a
// linked name resolves inside the database directory or is refused, never outside.
#include "DbTypes.h"
#include "QvlDbFields.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> contents(data, data + size);
  const TQvlBlobHeader header = DecodeBlobHeader(contents);
  if (header.Start < 0 || header.Start > int64_t(contents.size())) std::abort();
  if (header.Format > tbfPNG) std::abort();
  const std::string name = LinkedBlobName(contents);
  if (name.size() + 4 > contents.size() && !name.empty()) std::abort();
  if (!header.Embedded && !name.empty() && int64_t(4 + name.size()) != header.Start) std::abort();
  if (name.find('\0') != std::string::npos) return 0; // no file name holds a zero
  const std::string directory = "/db/dir";
  try {
    const std::string path = ResolveLinkedBlobPath(directory, name);
    const auto relative = std::filesystem::path(path).lexically_relative(directory);
    if (relative.empty() || *relative.begin() == "..") std::abort();
  } catch (const EDatabaseError&) {
  }
  return 0;
}
