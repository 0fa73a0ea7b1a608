// Any bytes as the foreign-key graph kept in a database directory ("qvltables.qvlg"):
// refused, or a graph that composes back to the same bytes. The bytes are read twice: as
// they are, and as the body of a file whose end line carries their right checksum, so the
// lines behind the checksum are reached too.
#include "QvlTableGraphFile.h"
#include "hvCrc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void ParseOrAbort(std::string_view bytes) {
  TQvlStoredTableGraph graph;
  if (!graph.Parse(bytes)) {
    if (graph.Count != 0 || !graph.Entries.empty()) std::abort();
    return;
  }
  if (graph.Compose() != bytes) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseOrAbort(bytes);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", unsigned(Crc32c(data, size)));
  ParseOrAbort(std::string(bytes) + "END " + sum + "\n");
  return 0;
}
