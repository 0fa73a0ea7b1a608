/*
 * Gives expression trees one guarded way to the current records, the column scope and the catalog.
 * A context leads to its scope and the scope to its catalog; when one of them is missing, the
 * routines answer neutrally with null, false, 0 or '.', so a tree can also run without open
 * relations. The accessor routines are stricter: they forward to the record access, but a null
 * accessor raises an engine error. Output parameters are set to their not-found values before the
 * look-up, so a failed search leaves defined results.
 */
#include "QvlColumnAccess.h"

#include "QplBase.h"
#include "QvlCatalog.h"
#include "QvlRelation.h"
#include "hvStrUtils.h"

namespace {
// Stops a tree that reaches an accessor routine without a bound column: error 187 is raised in
// place of a call through a null pointer. It does not return, so the routines below need no else
// branch.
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

// A scope that reports success but hands out no accessor counts as not found. Callers may
// therefore use accessor without a check of their own once this returns true.
bool FindContextColumn(const TQplContext* context, const std::string& name,
                       TQvlRecordAccess*& accessor, int16_t& rltnPos, int16_t& fieldNo) {
  accessor = nullptr;
  rltnPos = 0;
  fieldNo = 0;
  TQvlColumnScope* scope = context ? context->ColumnScope() : nullptr;
  return scope && scope->FindColumn(name, accessor, rltnPos, fieldNo) && accessor;
}

// The types are compared by address, not by column type code. A column declared NOT NULL therefore
// gives -1 when asked for with the nullable type, although both have the same code; the caller has
// to pass the column's own type to get the position.
int32_t InPlacePosition(TQvlRelation* relation, int16_t fieldNo, const TQvlDataType* dataType) {
  const TQvlColumnDef* c = relation ? relation->GetColumnDef(fieldNo) : nullptr;
  if (!c || !dataType || c->DataType != dataType || c->ColumnType() == qctMemo ||
      c->ColumnType() == qctWideMemo || c->ColumnType() == qctBlob)
    return -1;
  return c->Position;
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

char CatalogDecimalChar(const TQvlCatalog* catalog) {
  return catalog ? catalog->GetDecimalChar() : '.';
}

// The catalog only decides which comparison is used; the comparison itself is static and reads
// nothing from it.
bool CatalogIsTableNameEqual(const TQvlCatalog* catalog, const std::string& name1,
                             const std::string& name2) {
  if (catalog) return TQvlCatalog::IsTableNameEqual(name1, name2);
  return DefaultCompareText(name1, name2) == 0;
}

// The catalog look-ups: without a catalog nothing is found.

TQvlRltnIdx CatalogFindRltnIdx(const TQvlCatalog* catalog, const std::string& name) {
  return catalog ? catalog->FindRltnIdx(name) : TQvlRltnIdx(0);
}

// dataType stays null when the relation or the column is missing, so a caller can test either the
// number or the type.
int16_t CatalogFindColumn(const TQvlCatalog* catalog, TQvlRltnIdx rltnIdx, const std::string& name,
                          bool caseSensitive, const TQvlDataType*& dataType) {
  dataType = nullptr;
  TQvlRelation* relation = catalog ? catalog->GetRelation(rltnIdx) : nullptr;
  if (!relation) return 0;
  const int16_t fieldNo = relation->FindColumn(name, caseSensitive);
  if (fieldNo >= 1)
    if (const TQvlColumnDef* def = relation->GetColumnDef(fieldNo)) dataType = def->DataType;
  return fieldNo;
}

bool CatalogFindField(const TQvlCatalog* catalog, const std::string& name,
                      const TQvlRltnIdxSet& rltnIdxs, bool caseSensitive, int16_t& fieldNo,
                      TQvlRltnIdx& rltnIdx) {
  fieldNo = 0;
  rltnIdx = 0;
  if (!catalog) return false;
  // The catalog's FindField takes the relation index before the column number, the reverse of this
  // routine's own parameter order.
  return catalog->FindField(name, rltnIdxs, caseSensitive, rltnIdx, fieldNo);
}

int32_t CatalogGetEnumValue(const TQvlCatalog* catalog, const std::string& name,
                            const TQvlRltnIdxSet& rltnIdxs, TQvlRltnIdx primaryRltnIdx) {
  return catalog ? catalog->GetEnumValue(name, rltnIdxs, primaryRltnIdx) : 0;
}
