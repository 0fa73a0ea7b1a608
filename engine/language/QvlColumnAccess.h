// How expression trees reach the open relations: the record accessors of the current
// records and the catalog they belong to. Every use of an accessor or a catalog by the
// trees goes through these routines and the two interfaces below, so the sessions layer
// plugs in here and nowhere else.
//
// A context resolves names through its column scope (`TQplContext::ColumnScope`): the
// sessions layer's accessor set offers one, and `TQvlRelationScope` (QvlRelationScope.h)
// offers one over relations and record buffers without accessors (the base table's
// CHECK constraints, calculated columns and expression indexes). A context without a
// scope resolves no column (a column name is then an unknown identifier).
#pragma once

#include "QvlDataTypes.h"
#include "QvlRltnIdx.h"

#include <string>

class TQplContext;
class TQvlCatalog;
class TQvlRelation;

// What a tree reads and writes of one relation's current record: the sessions layer's
// accessor implements it. Used by the session's thread only.
class TQvlRecordAccess {
public:
  virtual ~TQvlRecordAccess() = default;
  // The relation index of the relation in its catalog.
  virtual TQvlRltnIdx GetRltnIdx() = 0;
  // The relation whose records are read (index choice, key bounds).
  virtual TQvlRelation* GetRelation() = 0;
  // The value type of a column (1-based).
  virtual const TQvlDataType* GetColumnType(int16_t fieldNo) = 0;
  // The column's value in the current record, as dataType; null before the first record.
  virtual void GetColumnValue(int16_t fieldNo, TQvlDataValue& value,
                              const TQvlDataType* dataType) = 0;
  // Points value at the column's bytes in the current record, without copying them, when
  // the record holds the column laid out as dataType; false otherwise (no current record,
  // a memo or blob, another layout), the caller then copies through GetColumnValue. The
  // reference is valid while the current record's buffer is.
  virtual bool GetColumnReference(int16_t /*fieldNo*/, TQvlDataValue& /*value*/,
                                  const TQvlDataType* /*dataType*/) {
    return false;
  }
  // The byte position of the column in the records this access reads, when they hold it
  // laid out as dataType (the columns GetColumnReference hands out); -1 otherwise. A tree
  // places its columns once, when it is prepared.
  virtual int32_t ColumnPosition(int16_t /*fieldNo*/, const TQvlDataType* /*dataType*/) {
    return -1;
  }
  // The current record's bytes and the relation whose layout they have, for the columns a
  // tree placed with ColumnPosition; null when there is no current record to read in
  // place (the tree then goes through GetColumnReference or GetColumnValue).
  virtual const uint8_t* CurrentRecordBytes(const TQvlRelation*& /*relation*/) { return nullptr; }
  // Writes the value into the column of the record being edited; 0, or a negative engine
  // code recorded as the session's last error.
  virtual int16_t PutColumnValue(int16_t fieldNo, const TQvlDataValue& value,
                                 const TQvlDataType* dataType) = 0;
  // The current record's buffer; switches it to buffer and answers the previous one (the
  // record-buffer forms of conditions and calculations evaluate over a given buffer).
  virtual uint8_t* SwitchRecordBuffer(uint8_t* buffer) = 0;
};

// What a context resolves names in: the relations of an accessor set. Used by the
// session's thread only.
class TQvlColumnScope {
public:
  virtual ~TQvlColumnScope() = default;
  // The catalog of the relations; none without one.
  virtual TQvlCatalog* GetCatalog() = 0;
  // Looks a column name, plain or qualified by a table name and ".", up among the
  // relations. On success: the relation's record access, its position in the scope and
  // the column number.
  virtual bool FindColumn(const std::string& name, TQvlRecordAccess*& access, int16_t& rltnPos,
                          int16_t& fieldNo) = 0;
  // The record access of a relation index; none when the scope does not hold it.
  virtual TQvlRecordAccess* GetRecordAccess(TQvlRltnIdx rltnIdx) = 0;
  // Makes rltnIdx the primary relation (plain names are looked up there first); answers
  // the previous primary relation.
  virtual TQvlRltnIdx SetPrimaryRltnIdx(TQvlRltnIdx rltnIdx) = 0;
  // The decimal separator of the catalog's session.
  virtual char GetDecimalChar() { return '.'; }
  // Whether two names denote the same table.
  virtual bool IsTableNameEqual(const std::string& name1, const std::string& name2);
};

// The catalog of the context's scope; none without one.
TQvlCatalog* ContextCatalog(const TQplContext* context);

// FindColumn of the context's scope; false without one.
bool FindContextColumn(const TQplContext* context, const std::string& name,
                       TQvlRecordAccess*& accessor, int16_t& rltnPos, int16_t& fieldNo);

// The byte position of a column of the relation in its records when they hold it laid
// out as dataType: not a memo or blob (the record keeps only their block index), and of
// that very type. -1 otherwise.
int32_t InPlacePosition(TQvlRelation* relation, int16_t fieldNo, const TQvlDataType* dataType);

// The value type of a column of the accessor's relation.
const TQvlDataType* AccessorColumnType(TQvlRecordAccess* accessor, int16_t fieldNo);
// The relation index of the accessor's relation.
TQvlRltnIdx AccessorRltnIdx(TQvlRecordAccess* accessor);
// The column's value in the current record, as dataType; null before the first record.
void AccessorGetValue(TQvlRecordAccess* accessor, int16_t fieldNo, TQvlDataValue& value,
                      const TQvlDataType* dataType);
// GetColumnReference of the accessor: the column's bytes in place, when it can.
bool AccessorGetReference(TQvlRecordAccess* accessor, int16_t fieldNo, TQvlDataValue& value,
                          const TQvlDataType* dataType);
// Writes the value into the column of the record being edited; 0, or a negative engine
// code that the accessor has recorded as the session's last error.
int16_t AccessorPutValue(TQvlRecordAccess* accessor, int16_t fieldNo, const TQvlDataValue& value,
                         const TQvlDataType* dataType);

// The decimal separator of the context's scope; '.' without one.
char ContextDecimalChar(const TQplContext* context);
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
