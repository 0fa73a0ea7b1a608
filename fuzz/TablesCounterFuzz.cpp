// Any bytes as the tables' change counter found in a database directory: the open takes
// only a whole counter of the right size, tag and version (anything else leaves the
// catalog without one), a counter taken counts on from the value it holds, and one
// shortened afterwards reads as no count until a bump writes it whole again.
#include "QvlTablesCounter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string pattern = "/tmp/tables-counter-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  const std::string path = dir + "/" + TQvlTablesCounter::FileName;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  auto counter = TQvlTablesCounter::Open(dir, false);
  const bool sound = size == size_t(TQvlTablesCounter::FileSize) &&
                     std::memcmp(data, "\x51\x4c\x54\x43\x01\x00\x00\x00", 8) == 0;
  if (bool(counter) != sound) std::abort();
  if (counter) {
    int64_t count = 0, now = 0;
    std::memcpy(&count, data + 8, 8);
    if (!counter->Read(now) || now != count) std::abort();
    counter->Bump();
    if (!counter->Read(now) || now != int64_t(uint64_t(count) + 1)) std::abort();
    // Shortened under the open counter: unreadable, never a fault; a bump makes it whole.
    if (::truncate(path.c_str(), off_t(data[8] % 16)) != 0) std::abort();
    if (counter->Read(now)) std::abort();
    counter->Bump();
    if (!counter->Read(now)) std::abort();
  }
  return 0;
}
