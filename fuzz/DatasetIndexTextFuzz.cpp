// Any bytes as the engine's description of an index (the first byte picks the answer of
// the description routine): the table component's index definition is filled from it, and
// the index column text is made again from that definition.
#include "QvlTable.h"
#include "QvlTableText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int16_t result = int16_t(int8_t(data[0]) % 4);
  const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
  TIndexDefs defs(nullptr);
  TIndexDef& def = *defs.AddIndexDef();
  TQvlTable::IndexDefFromDescription(description, result, def);
  if (result < 0 && def.Expression() != "CORRUPT: DELETE AND RECREATE") std::abort();
  if (result == 2 && !(def.Options() & ixPrimary)) std::abort();
  if (def.Options() & ixExpression) {
    if (def.Expression().size() >= description.size()) std::abort();
    return 0;
  }
  const auto columns = QvlTableText::FieldList(def.Fields());
  const std::string spec = TQvlTable::IndexFieldSpec(def.Fields(), def.Options(), def.DescFields());
  if (columns.empty() != spec.empty()) std::abort();
  TQvlTable::NormaliseIndexName(description);
  return 0;
}
