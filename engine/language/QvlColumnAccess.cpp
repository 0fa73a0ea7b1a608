#include "QvlColumnAccess.h"

#include "QplBase.h"
#include "hvStrUtils.h"

namespace {
[[noreturn]] void RaiseNoAccessors() {
  throw EQvlEngine(187, {"record accessors"});
}
} // namespace

bool TQvlColumnScope::IsTableNameEqual(const std::string& name1, const std::string& name2) {
  return CatalogIsTableNameEqual(GetCatalog(), name1, name2);
}

TQvlCatalog* ContextCatalog(const TQplContext* context) {
  TQvlColumnScope* scope = context ? context->ColumnScope() : nullptr;
  return scope ? scope->GetCatalog() : nullptr;
}

bool FindContextColumn(const TQplContext* context, const std::string& name,
                       TQvlRecordAccess*& accessor, int16_t& rltnPos, int16_t& fieldNo) {
  accessor = nullptr;
  rltnPos = 0;
  fieldNo = 0;
  TQvlColumnScope* scope = context ? context->ColumnScope() : nullptr;
  return scope && scope->FindColumn(name, accessor, rltnPos, fieldNo) && accessor;
}

const TQvlDataType* AccessorColumnType(TQvlRecordAccess* accessor, int16_t fieldNo) {
  if (!accessor) RaiseNoAccessors();
  return accessor->GetColumnType(fieldNo);
}

TQvlRltnIdx AccessorRltnIdx(TQvlRecordAccess* accessor) {
  if (!accessor) RaiseNoAccessors();
  return accessor->GetRltnIdx();
}

void AccessorGetValue(TQvlRecordAccess* accessor, int16_t fieldNo, TQvlDataValue& value,
                      const TQvlDataType* dataType) {
  if (!accessor) RaiseNoAccessors();
  accessor->GetColumnValue(fieldNo, value, dataType);
}

bool AccessorGetReference(TQvlRecordAccess* accessor, int16_t fieldNo, TQvlDataValue& value,
                          const TQvlDataType* dataType) {
  if (!accessor) RaiseNoAccessors();
  return accessor->GetColumnReference(fieldNo, value, dataType);
}

int16_t AccessorPutValue(TQvlRecordAccess* accessor, int16_t fieldNo, const TQvlDataValue& value,
                         const TQvlDataType* dataType) {
  if (!accessor) RaiseNoAccessors();
  return accessor->PutColumnValue(fieldNo, value, dataType);
}

char ContextDecimalChar(const TQplContext* context) {
  TQvlColumnScope* scope = context ? context->ColumnScope() : nullptr;
  return scope ? scope->GetDecimalChar() : '.';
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
