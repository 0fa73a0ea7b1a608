// Any bytes as the plan a restructure leaves beside a table: the parse either refuses them
// or gives a plan that formats back to exactly the same bytes.
#include "QvlCatalog.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TQvlAlterPlan plan;
  if (!ParseAlterPlan(text, plan)) return 0;
  if (FormatAlterPlan(plan) != text) std::abort();
  return 0;
}
