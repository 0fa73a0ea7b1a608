// The dataset components' own enumerations and the translation between the three type
// vocabularies: the components' column type (TQvlDbDataType), the engine's 16-bit column
// type codes (QvlFieldCodecs.h: qctString ...) and the framework's field types
// (TFieldType).
//
// The engine's base library already owns the class TQvlDataType (the value types of its
// records), so the components' enumeration is named TQvlDbDataType here; its values
// keep their names (dtString ...).
#pragma once

#include "DbTypes.h"

#include <cstdint>

// The components' column type. Where it serves as an index only its low 7 bits count.
enum TQvlDbDataType : uint8_t {
  dtUnknown,
  dtString,
  dtInteger,
  dtSmallInt,
  dtFloat,
  dtByte,
  dtBoolean,
  dtDate,
  dtMemo,
  dtEnum,
  dtAutoInc,
  dtLink,
  dtBlob,
  dtTime,
  dtRelation,
  dtDateTime,
  dtWideString,
  dtWideMemo,
  dtLargeInt,
  dtGuid,
};
constexpr int QvlDbDataTypeCount = 20;

// How a table's changes reach the disk: the database's setting, forced to the device, or
// without forcing.
enum TQvlFlushMode : uint8_t { tfmDefault, tfmSecure, tfmFast };

// The rights a table is opened with (bits 0 to 3 of the open flags).
enum TQvlAccessRight : uint8_t { tarAppend, tarEdit, tarDelete, tarIndex };
using TQvlAccessRights = uint8_t; // a set: bit n is TQvlAccessRight n
constexpr TQvlAccessRights QvlAccessRight(TQvlAccessRight right) {
  return static_cast<TQvlAccessRights>(1u << right);
}
constexpr TQvlAccessRights QvlAllAccessRights = 0x0F;

// The engine column type of a component type (-1 for dtUnknown).
int16_t DataTypeToColumnType(TQvlDbDataType type);
// The framework field type of a component type.
TFieldType DataTypeToFieldType(TQvlDbDataType type);
// The component type of an engine column type: the inverse of DataTypeToColumnType for
// the codes 1 to 5, 7 to 13 and 16 to 21; every other code (0 Char, 6 Date, 14, 15,
// negative or above 21) gives dtDate, as the engine's dataset layer always did.
TQvlDbDataType ColumnTypeToDataType(int16_t columnType);
// The component type of a framework field type; dtUnknown for a type without one.
TQvlDbDataType FieldTypeToDataType(TFieldType type);
// The engine column type a query parameter of that field type is sent as; -99 for a
// field type without one.
int16_t FieldTypeToColumnType(TFieldType type);
