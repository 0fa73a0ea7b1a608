// How expression trees reach the open relations: the record accessors of the current
// records and the catalog they belong to. Every use of an accessor or a catalog by the
// trees goes through these routines, so the sessions layer plugs in here and nowhere else.
//
// Until the sessions layer provides accessor sets, a context resolves no column (a column
// name is then an unknown identifier) and a tree holds no accessor; the routines that
// need an accessor are never reached and refuse with engine error 187.
#pragma once

#include "QvlCommon.h"
#include "QvlDataTypes.h"

#include <string>

class TQplContext;
class TQvlAccessor;
class TQvlCatalog;

// The catalog of the context's accessor set; none without one.
TQvlCatalog* ContextCatalog(const TQplContext* context);

// Looks a column name, plain or qualified by a table name and ".", up among the
// relations of the context's accessor set. On success: the accessor of the relation, the
// relation's position in the set and the column number.
bool FindContextColumn(const TQplContext* context, const std::string& name, TQvlAccessor*& accessor,
                       int16_t& rltnPos, int16_t& fieldNo);

// The value type of a column of the accessor's relation.
const TQvlDataType* AccessorColumnType(TQvlAccessor* accessor, int16_t fieldNo);
// The relation index of the accessor's relation.
TQvlRltnIdx AccessorRltnIdx(TQvlAccessor* accessor);
// The column's value in the current record, as dataType; null before the first record.
void AccessorGetValue(TQvlAccessor* accessor, int16_t fieldNo, TQvlDataValue& value,
                      const TQvlDataType* dataType);
// Writes the value into the column of the record being edited; 0, or a negative engine
// code that the accessor has recorded as the session's last error.
int16_t AccessorPutValue(TQvlAccessor* accessor, int16_t fieldNo, const TQvlDataValue& value,
                         const TQvlDataType* dataType);

// The decimal separator of the catalog's session; '.' without a catalog.
char CatalogDecimalChar(const TQvlCatalog* catalog);
// Whether two names denote the same table; without a catalog, whether they are equal
// under the engine's identifier comparison.
bool CatalogIsTableNameEqual(const TQvlCatalog* catalog, const std::string& name1,
                             const std::string& name2);

// ---- catalog look-ups of the QuorvelPL compiler's environment ----
// Without a catalog nothing is found.

// The relation index of the open relation of that table name; 0 or less when none.
TQvlRltnIdx CatalogFindRltnIdx(const TQvlCatalog* catalog, const std::string& name);
// The column of that name in the relation: its number from 1 (0 or less when none) and,
// when found, its value type.
int16_t CatalogFindColumn(const TQvlCatalog* catalog, TQvlRltnIdx rltnIdx, const std::string& name,
                          bool caseSensitive, const TQvlDataType*& dataType);
// A column name, plain or qualified by a table name and ".", among the relations of the
// set (the first relation in index order that has it).
bool CatalogFindField(const TQvlCatalog* catalog, const std::string& name,
                      const TQvlRltnIdxSet& rltnIdxs, bool caseSensitive, int16_t& fieldNo,
                      TQvlRltnIdx& rltnIdx);
// The ordinal of a value name among the enumeration columns of the relations of the set,
// preferring the primary relation; 0 when none.
int32_t CatalogGetEnumValue(const TQvlCatalog* catalog, const std::string& name,
                            const TQvlRltnIdxSet& rltnIdxs, TQvlRltnIdx primaryRltnIdx);
