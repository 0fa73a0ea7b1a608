#include "QvlColumnAccess.h"

#include "QplBase.h"
#include "hvStrUtils.h"

namespace {
[[noreturn]] void RaiseNoAccessors() {
  throw EQvlEngine(187, {"record accessors"});
}
} // namespace

TQvlCatalog* ContextCatalog(const TQplContext*) {
  return nullptr;
}

bool FindContextColumn(const TQplContext*, const std::string&, TQvlAccessor*& accessor,
                       int16_t& rltnPos, int16_t& fieldNo) {
  accessor = nullptr;
  rltnPos = 0;
  fieldNo = 0;
  return false;
}

const TQvlDataType* AccessorColumnType(TQvlAccessor*, int16_t) {
  RaiseNoAccessors();
}

TQvlRltnIdx AccessorRltnIdx(TQvlAccessor*) {
  RaiseNoAccessors();
}

void AccessorGetValue(TQvlAccessor*, int16_t, TQvlDataValue&, const TQvlDataType*) {
  RaiseNoAccessors();
}

int16_t AccessorPutValue(TQvlAccessor*, int16_t, const TQvlDataValue&, const TQvlDataType*) {
  RaiseNoAccessors();
}

char CatalogDecimalChar(const TQvlCatalog*) {
  return '.';
}

bool CatalogIsTableNameEqual(const TQvlCatalog*, const std::string& name1,
                             const std::string& name2) {
  return DefaultCompareText(name1, name2) == 0;
}

// The catalog look-ups: there is no catalog yet, so nothing is found; a catalog handed in
// cannot be asked.

TQvlRltnIdx CatalogFindRltnIdx(const TQvlCatalog* catalog, const std::string&) {
  if (catalog) RaiseNoAccessors();
  return 0;
}

int16_t CatalogFindColumn(const TQvlCatalog* catalog, TQvlRltnIdx, const std::string&, bool,
                          const TQvlDataType*& dataType) {
  if (catalog) RaiseNoAccessors();
  dataType = nullptr;
  return 0;
}

bool CatalogFindField(const TQvlCatalog* catalog, const std::string&, const TQvlRltnIdxSet&, bool,
                      int16_t& fieldNo, TQvlRltnIdx& rltnIdx) {
  if (catalog) RaiseNoAccessors();
  fieldNo = 0;
  rltnIdx = 0;
  return false;
}

int32_t CatalogGetEnumValue(const TQvlCatalog* catalog, const std::string&, const TQvlRltnIdxSet&,
                            TQvlRltnIdx) {
  if (catalog) RaiseNoAccessors();
  return 0;
}
