/*
 * Pins the mappings between three sets of type codes: the component's data types, the engine's
 * column types and the framework's field types. TypeCases is the reference for mappings that start
 * from a component type, and two tests use it, one for the plain lookup and one for the way
 * through the column type and back. The other tests start from raw column codes, including ones
 * that have no type of their own, and from field types, where the two targets are looked up
 * separately and need not agree.
 */
#include "QvlDbTypes.h"

#include "QvlFieldCodecs.h"

#include <gtest/gtest.h>

namespace {

// One row of the reference table. Field types repeat across rows, for example dtByte and
// dtSmallInt both give ftSmallint, so only the column type can lead back to the component type.
struct TTypeCase {
  TQvlDbDataType Type;
  int16_t ColumnType;
  TFieldType FieldType;
};

// The three vocabularies side by side, one row per component type.
const TTypeCase TypeCases[] = {
    {dtUnknown, -1, ftUnknown},           {dtString, 1, ftString},
    {dtInteger, 16, ftInteger},           {dtSmallInt, 2, ftSmallint},
    {dtFloat, 3, ftFloat},                {dtByte, 4, ftSmallint},
    {dtBoolean, 5, ftBoolean},            {dtDate, 6, ftDate},
    {dtMemo, 7, ftMemo},                  {dtEnum, 8, ftWideString},
    {dtAutoInc, 9, ftAutoInc},            {dtLink, 10, ftWideString},
    {dtBlob, 11, ftBlob},                 {dtTime, 13, ftTime},
    {dtRelation, 12, ftWideString},       {dtDateTime, 17, ftDateTime},
    {dtWideString, 18, ftWideString},     {dtWideMemo, 19, ftWideMemo},
    {dtLargeInt, 20, ftLargeint},         {dtGuid, 21, ftGuid},
};

} // namespace

TEST(QvlTypeMapping, EveryComponentTypeMapsToItsColumnAndFieldType) {
  // Ties the table to the number of component types, so adding a type without a row here fails at
  // once.
  ASSERT_EQ(std::size(TypeCases), size_t(QvlDbDataTypeCount));
  for (const TTypeCase& c : TypeCases) {
    SCOPED_TRACE(int(c.Type));
    EXPECT_EQ(DataTypeToColumnType(c.Type), c.ColumnType);
    EXPECT_EQ(DataTypeToFieldType(c.Type), c.FieldType);
    // Only the low 7 bits of a type used as an index count.
    EXPECT_EQ(DataTypeToColumnType(TQvlDbDataType(c.Type | 0x80)), c.ColumnType);
  }
}

TEST(QvlTypeMapping, EveryColumnTypeRoundTrips) {
  // Every column type code of the engine, and codes around and beyond them.
  for (int16_t code = -3; code <= 25; ++code) {
    SCOPED_TRACE(code);
    const TQvlDbDataType type = ColumnTypeToDataType(code);
    // Code 6 is left out although it has a type: dtDate is also the answer for unknown codes, so 6
    // and, say, 14 both end in the branch below.
    const bool mapped = (code >= 1 && code <= 5) || (code >= 7 && code <= 13) ||
                        (code >= 16 && code <= 21);
    if (mapped)
      EXPECT_EQ(DataTypeToColumnType(type), code);
    else
      EXPECT_EQ(type, dtDate); // Char (0), Date (6), 14, 15, negative, above 21
  }
  EXPECT_EQ(ColumnTypeToDataType(qctChar), dtDate);
  EXPECT_EQ(ColumnTypeToDataType(qctFixedBytes), dtDate);
}

TEST(QvlTypeMapping, ComponentTypesRoundTripThroughColumnTypes) {
  for (const TTypeCase& c : TypeCases) {
    // dtUnknown gives column type -1, which comes back as dtDate, so it cannot make the round
    // trip.
    if (c.Type == dtUnknown) continue;
    EXPECT_EQ(ColumnTypeToDataType(DataTypeToColumnType(c.Type)), c.Type) << int(c.Type);
  }
}

// The two results are independent and one cannot be derived from the other: ftWord becomes
// dtInteger but column type 2, where dtInteger itself has 16, and ftFmtMemo becomes dtMemo but
// column type 11 instead of 7. Field types such as ftCursor that have no column type give -99, not
// the -1 that dtUnknown gives.
TEST(QvlTypeMapping, FieldTypesToComponentAndColumnTypes) {
  struct TFieldCase {
    TFieldType FieldType;
    TQvlDbDataType Type;
    int16_t ColumnType;
  };
  const TFieldCase cases[] = {
      {ftString, dtString, 1},        {ftFixedChar, dtString, -99},
      {ftSmallint, dtSmallInt, 2},    {ftWord, dtInteger, 2},
      {ftInteger, dtInteger, 16},     {ftBoolean, dtBoolean, 5},
      {ftFloat, dtFloat, 3},          {ftCurrency, dtFloat, 3},
      {ftBCD, dtFloat, 3},            {ftDate, dtDate, 6},
      {ftTime, dtTime, 13},           {ftDateTime, dtDateTime, 17},
      {ftBytes, dtBlob, 11},          {ftVarBytes, dtBlob, 11},
      {ftBlob, dtBlob, 11},           {ftGraphic, dtBlob, 11},
      {ftTypedBinary, dtBlob, 11},    {ftAutoInc, dtAutoInc, 9},
      {ftMemo, dtMemo, 7},            {ftFmtMemo, dtMemo, 11},
      {ftParadoxOle, dtUnknown, 11},  {ftDBaseOle, dtUnknown, 11},
      {ftWideString, dtWideString, 18}, {ftFixedWideChar, dtWideString, -99},
      {ftLargeint, dtLargeInt, 20},   {ftGuid, dtGuid, 21},
      {ftWideMemo, dtWideMemo, 19},   {ftUnknown, dtUnknown, -99},
      {ftCursor, dtUnknown, -99},     {ftVariant, dtUnknown, -99},
      {ftTimeStamp, dtUnknown, -99},
  };
  for (const TFieldCase& c : cases) {
    // Names the field type in a failure message, since the loop runs the same two checks for every
    // row.
    SCOPED_TRACE(FieldTypeName(c.FieldType));
    EXPECT_EQ(FieldTypeToDataType(c.FieldType), c.Type);
    EXPECT_EQ(FieldTypeToColumnType(c.FieldType), c.ColumnType);
  }
}
