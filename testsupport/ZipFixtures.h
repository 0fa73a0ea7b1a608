// Archives made directly with libzip for tests: any entry name, contents given in memory,
// an entry marked as a Unix symbolic link, and in-place damage of stored bytes.
#pragma once

#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ZipTest {

struct TRawEntry {
  std::string Name;
  std::string Content;
  bool Link = false; // stored with the external attributes of a Unix symbolic link
};

// Writes entries in order, Deflate, under their names exactly as given.
inline void WriteRawZip(const std::string& path, const std::vector<TRawEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const TRawEntry& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
    const zip_int64_t index =
        zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add failed: " + entry.Name);
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    if (entry.Link)
      zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                       zip_uint32_t(S_IFLNK | 0777) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Flips one byte of the compressed data of the entry called name (found by its local
// header), so its CRC no longer matches while the directory stays consistent.
inline void DamageEntryData(const std::string& path, const std::string& name) {
  std::string bytes = ReadBytes(path);
  const std::string signature("PK\3\4", 4);
  for (size_t at = bytes.find(signature); at != std::string::npos;
       at = bytes.find(signature, at + 4)) {
    auto u16 = [&](size_t p) {
      return size_t(uint8_t(bytes[p])) | size_t(uint8_t(bytes[p + 1])) << 8;
    };
    const size_t nameLength = u16(at + 26);
    const size_t extraLength = u16(at + 28);
    if (bytes.compare(at + 30, nameLength, name) != 0) continue;
    const size_t data = at + 30 + nameLength + extraLength;
    bytes[data + 2] = char(bytes[data + 2] ^ 0x55);
    WriteBytes(path, bytes);
    return;
  }
  throw std::runtime_error("no local header for " + name);
}

} // namespace ZipTest
