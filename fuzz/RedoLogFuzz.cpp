// Arbitrary bytes as a table's redo log: opened (a wrong tag or a short file refused),
// then read backwards change by change as a rollback reads it. The first byte chooses the
// record size (0 to 63) and the column count (0 to 15) the reader checks against; the rest
// is the file.
#include "QvlLocks.h"
#include "hvFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/ormidal-redofuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t recordSize = data[0] & 63;
  const int32_t columns = data[0] >> 4;
  {
    std::ofstream out(Dir() + "/t.qvlr", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  ThvOSFileSystem fs(Dir());
  TQvlRedoLog log(fs, Dir() + "/t", 6, false, recordSize, columns);
  if (log.Open() == 0) {
    int32_t changes = 0;
    size_t blobBytes = 0;
    while (log.ReadPriorAction()) {
      ++changes;
      for (const TQvlBlobData& value : log.LastActionBlobs())
        blobBytes += value.AnsiData.size() + 2 * value.WideData.size();
      if (log.LastActionRecBuffer().size() != size_t(recordSize)) std::abort();
    }
    // Every change read lies in the file: the reading never goes below the header.
    if (log.Position() < 8 && !log.Damaged() && changes > 0) std::abort();
    if (blobBytes > size) std::abort();
    // Appending after a damaged or intact log works on what it holds.
    log.LogInsert(1);
  }
  log.Close();
  return 0;
}
