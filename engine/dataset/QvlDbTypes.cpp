/*
 * Translates column types between the component, engine and framework vocabularies. One table,
 * indexed by component type, serves both directions between component and engine types and also
 * gives the framework type. Two switches start from the framework type, because several framework
 * types share one target and the table cannot express that. The mappings lose detail, so a type
 * sent through two of them may come back different.
 */
#include "QvlDbTypes.h"

#include "QvlColumnTypes.h"

namespace {

struct TTypeRow {
  int16_t ColumnType;
  TFieldType FieldType;
};

// Indexed by TQvlDbDataType.
constexpr TTypeRow TypeTable[QvlDbDataTypeCount] = {
    {-1, ftUnknown},                // dtUnknown
    {qctString, ftString},          // dtString
    {qctLongInt, ftInteger},        // dtInteger
    {qctInt16, ftSmallint},         // dtSmallInt
    {qctFloat, ftFloat},            // dtFloat
    {qctByte, ftSmallint},          // dtByte
    {qctBoolean, ftBoolean},        // dtBoolean
    {qctDate, ftDate},              // dtDate
    {qctMemo, ftMemo},              // dtMemo
    {qctEnum, ftWideString},        // dtEnum
    {qctRecordId, ftAutoInc},       // dtAutoInc
    {qctLink, ftWideString},        // dtLink
    {qctBlob, ftBlob},              // dtBlob
    {qctTime, ftTime},              // dtTime
    {qctRelation, ftWideString},    // dtRelation
    {qctDateTime, ftDateTime},      // dtDateTime
    {qctWideString, ftWideString},  // dtWideString
    {qctWideMemo, ftWideMemo},      // dtWideMemo
    {qctInt64, ftLargeint},         // dtLargeInt
    {qctGuid, ftGuid},              // dtGuid
};

// The mask drops the top bit, so 0x81 selects row 1 (dtString). An index of 20 or more falls back
// to row 0, which keeps the read inside the table and answers -1 and ftUnknown.
const TTypeRow& RowOf(TQvlDbDataType type) {
  const unsigned index = static_cast<unsigned>(type) & 0x7F;
  return TypeTable[index < QvlDbDataTypeCount ? index : 0];
}

} // namespace

int16_t DataTypeToColumnType(TQvlDbDataType type) {
  return RowOf(type).ColumnType;
}

TFieldType DataTypeToFieldType(TQvlDbDataType type) {
  return RowOf(type).FieldType;
}

// The search starts at row 1, so -1, the code held by row 0, ends in dtDate and not in dtUnknown.
TQvlDbDataType ColumnTypeToDataType(int16_t columnType) {
  // Code 6 (Date) is deliberately left out: the search below would find dtDate for it
  // anyway, and every unknown code falls back to dtDate too.
  for (int i = 1; i < QvlDbDataTypeCount; ++i)
    if (TypeTable[i].ColumnType == columnType) return static_cast<TQvlDbDataType>(i);
  return dtDate;
}

// Not an inverse of DataTypeToFieldType: dtByte becomes ftSmallint and returns as dtSmallInt, and
// dtEnum, dtLink and dtRelation return as dtWideString.
TQvlDbDataType FieldTypeToDataType(TFieldType type) {
  switch (type) {
  case ftString:
  case ftFixedChar:
    return dtString;
  case ftSmallint:
    return dtSmallInt;
  case ftInteger:
  case ftWord:
    return dtInteger;
  case ftBoolean:
    return dtBoolean;
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    return dtFloat;
  case ftDate:
    return dtDate;
  case ftTime:
    return dtTime;
  case ftDateTime:
    return dtDateTime;
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftGraphic:
  case ftTypedBinary:
    return dtBlob;
  case ftAutoInc:
    return dtAutoInc;
  case ftMemo:
  case ftFmtMemo:
    return dtMemo;
  case ftWideString:
  case ftFixedWideChar:
    return dtWideString;
  case ftLargeint:
    return dtLargeInt;
  case ftGuid:
    return dtGuid;
  case ftWideMemo:
    return dtWideMemo;
  default:
    return dtUnknown;
  }
}

// Kept apart from FieldTypeToDataType because the groupings differ: ftFmtMemo goes out as a blob
// here but is dtMemo there. The failure value -99 also differs from the -1 of
// DataTypeToColumnType.
int16_t FieldTypeToColumnType(TFieldType type) {
  switch (type) {
  case ftString:
    return qctString;
  case ftSmallint:
  case ftWord:
    return qctInt16;
  case ftInteger:
    return qctLongInt;
  case ftBoolean:
    return qctBoolean;
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    return qctFloat;
  case ftDate:
    return qctDate;
  case ftTime:
    return qctTime;
  case ftDateTime:
    return qctDateTime;
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
    return qctBlob;
  case ftAutoInc:
    return qctRecordId;
  case ftMemo:
    return qctMemo;
  case ftWideString:
    return qctWideString;
  case ftLargeint:
    return qctInt64;
  case ftGuid:
    return qctGuid;
  case ftWideMemo:
    return qctWideMemo;
  default:
    return -99;
  }
}
