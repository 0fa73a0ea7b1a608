// Any bytes as the foreign-key graph kept in a database directory ("qvltables.qvlg"):
// refused, or a graph that composes back to the same bytes.
#include "QvlTableGraphFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TQvlStoredTableGraph graph;
  if (!graph.Parse(bytes)) {
    if (graph.Count != 0 || !graph.Entries.empty()) std::abort();
    return 0;
  }
  if (graph.Compose() != bytes) std::abort();
  return 0;
}
