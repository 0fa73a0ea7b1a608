// The column-type codes (the type of a column as tables store it, of a typed value and
// of an expression's result), where a field's value and null indicator lie, and the
// column option bits.
#pragma once

#include <cstdint>

constexpr int16_t qctChar = 0;
constexpr int16_t qctString = 1;
constexpr int16_t qctInt16 = 2;
constexpr int16_t qctFloat = 3;
constexpr int16_t qctByte = 4;
constexpr int16_t qctBoolean = 5;
constexpr int16_t qctDate = 6;
constexpr int16_t qctMemo = 7;
constexpr int16_t qctEnum = 8;
constexpr int16_t qctRecordId = 9;
constexpr int16_t qctLink = 10;
constexpr int16_t qctBlob = 11;
constexpr int16_t qctRelation = 12;
constexpr int16_t qctTime = 13;
constexpr int16_t qctLongInt = 16;
constexpr int16_t qctDateTime = 17;
constexpr int16_t qctWideString = 18;
constexpr int16_t qctWideMemo = 19;
constexpr int16_t qctInt64 = 20;
constexpr int16_t qctGuid = 21;
constexpr int16_t qctFixedBytes = 22;
constexpr int16_t qctNull = -1;

// Where the value of a field starts, and where its indicator lies (-1: none).
inline int32_t FieldValueOffset(int16_t level, bool hasIndicator) {
  return hasIndicator && level >= 6 ? 1 : 0;
}
inline int32_t FieldIndicatorOffset(int32_t size, int16_t level, bool hasIndicator) {
  return !hasIndicator ? -1 : level >= 6 ? 0 : size - 1;
}

// Option bits of a column the definitions interpret; the others pass through unchanged.
constexpr uint32_t qcoCalcWhen = 1; // with qcoCalcOnAppend: when the calculation runs
constexpr uint32_t qcoCalcOnAppend = 4;
constexpr uint32_t qcoHasNullByte = 8;   // the field has a null indicator byte
constexpr uint32_t qcoNullable = 32;     // the column accepts null
constexpr uint32_t qcoUniqueIdInfo = 64; // RecordId columns
