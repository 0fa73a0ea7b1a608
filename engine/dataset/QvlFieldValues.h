// Between the framework's fields and the engine's record image: the column definitions a
// dataset makes from the engine's field specs when its cursor opens, and the
// conversion of one column's value between the record image (the engine's field codecs)
// and the framework's native field buffer (DbFields.h).
//
// Native forms written and read here, by component type:
//   dtString                 8-bit text, zero-terminated (at most Size characters)
//   dtWideString, dtEnum     UTF-16 text, zero-terminated (at most Size characters)
//   dtSmallInt, dtByte       int16          dtBoolean   int16, 0 or -1
//   dtInteger, dtAutoInc     int32          dtLargeInt  int64
//   dtFloat                  double
//   dtDate                   int32 day number from 1 January 1 (day 1)
//   dtTime                   int32 milliseconds of the day
//   dtDateTime               double milliseconds since 1 January 1 (day 0)
//   dtGuid                   8-bit text in braces, 38 characters, zero-terminated
//   memo and blob types      no buffer: only whether a value is stored
// Link and relation columns carry the linked records' texts, which only a cursor can read.
#pragma once

#include "QvlDbTypes.h"
#include "QvlInterface.h"

#include <cstdint>
#include <functional>
#include <string>

class TQvlFieldDefs;
class TQvlFieldDef;

// Adds the definition of column number columnNo from the field spec the engine gives for it, to
// defs (and its framework definition).
TQvlFieldDef* AddFieldDefFromSpec(TQvlFieldDefs& defs, const TQvlFieldSpec& spec, int16_t columnNo);

// The bytes of the native buffer of a column (0 for memo, blob, link and relation).
int NativeValueSize(const TQvlFieldDef& def);

// Reads the column of def from record (a record image of table level tableLevel) into out
// in the native form; out may be null to ask only whether a value exists. Answers whether
// the column has a value. Link and relation columns answer false here.
bool ReadFieldValue(const TQvlFieldDef& def, const uint8_t* record, int16_t tableLevel, void* out);

// The ordinal of an enumeration value name for the column (the cursor's
// QvlTableGetEnumValue); 0 or less when the column has no such value.
using TQvlEnumOrdinalFunc = std::function<int32_t(const TQvlFieldDef& def, const std::string& name)>;

// Writes value (native form; null for no value) into the column of def in record. Raises
// EDatabaseError for a time of an unknown precision ("This precision is not allowed for a
// Quorvel time field"), an enumeration name the column does not know ("'%s' is not a valid
// enumeration value for this field") and a GUID text that is none. Memo, blob, link and
// relation columns are not written here.
void WriteFieldValue(const TQvlFieldDef& def, uint8_t* record, int16_t tableLevel,
                     const void* value, const TQvlEnumOrdinalFunc& enumOrdinal);
