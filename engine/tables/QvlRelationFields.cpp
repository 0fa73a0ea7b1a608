// Typed access to the fields of record buffers: native values, values, texts and the
// flat interface's generic forms. Every routine goes through the field codecs with the
// column's position, size, the table level and its null-byte flag; none locks or reads
// the table.
#include "AnsiCodePage.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexFile.h"
#include "QvlNumericTypes.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "hvDateUtils.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by column type code, so the order is fixed. The two empty entries hold the places of
// codes 14 and 15, which keeps "LongInt" at 16 and "Guid" at 21.
const char* const ColumnTypeNames[] = {
    "Char",    "String",   "Int16",      "Float",    "Byte",     "Boolean", "Date", "Memo",
    "Enum",    "RecordId", "Link",       "Blob",     "Relation", "Time",    "",     "",
    "LongInt", "DateTime", "WideString", "WideMemo", "Int64",    "Guid"};

// The bounds test takes qctGuid as the last entry of the table. A code below 0 or above it gives
// an empty name, so a new type code needs both a new table entry and a new upper bound.
std::string ColumnTypeName(int16_t code) {
  return code >= 0 && code <= qctGuid ? ColumnTypeNames[code] : std::string();
}

// Takes its arguments in another order than the field codecs: the column type comes before the
// position and the size comes last.
bool IsNullField(const uint8_t* buffer, const TQvlColumnDef& c, int16_t level) {
  return FieldIsNull(buffer, c.ColumnType(), c.Position, level, c.HasNullByte(), c.Size);
}

// The date float of a packed date: 0.0 for no date.
double PackedDateToDateTime(int32_t date) {
  return QvlTimeStampToDateTime(MakeQvlTimeStamp(date, 0));
}

// Decodes the number to year, month and day and packs them again. A number that does not come back
// unchanged is not a date.
bool IsValidPackedDate(int32_t date) {
  int y, m, d;
  DecodePackedDate(date, y, m, d);
  return EncodePackedDate(y, m, d) == date;
}

// A conversion that failed inside SetAsStringA: reported as error 55.
struct EFieldConversion {};

// The nearest whole number, ties to even, clamped to the 32-bit range. Unlike
// RoundToInt32Clamped it keeps -2147483648, a value of every LongInt column.
int32_t RoundToInt32Full(double x) {
  // NaN has to be caught first, because it passes through clamp unchanged and casting it to an
  // integer is undefined. Clamping before the cast matters for the same reason: 3e9 becomes
  // 2147483647. Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(x)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(x), -2147483648.0, 2147483647.0));
}

} // namespace

// ---- typed getters and setters ----------------------------------------------------------

#define FIELD_ARGS c.Position, c.Size, FKeyOrder.Level, c.HasNullByte()

namespace {
// A typed read through the column's codec: assigned and not null by the column's rule.
template <class T, class TCodec>
bool ReadField(TCodec codec, const uint8_t* buffer, const TQvlColumnDef& c, int16_t level,
               T& value) {
  // The codec runs first and receives value by reference, so a false result does not mean that
  // value was left alone. The null test is skipped when the codec already reports the field as
  // unassigned.
  return codec(buffer, c.Position, c.Size, level, c.HasNullByte(), value) &&
         !IsNullField(buffer, c, level);
}
template <class T, class TCodec>
void WriteField(TCodec codec, uint8_t* buffer, const TQvlColumnDef& c, int16_t level, T value,
                bool undefined) {
  // The setter codecs expect the undefined flag before the value, and the level and null-byte flag
  // after it. Keeping that order in one place spares the typed setters below from repeating it.
  codec(buffer, c.Position, c.Size, undefined, value, level, c.HasNullByte());
}
} // namespace

// A nonzero byte of whatever size reads as true. Since b starts at 0, value is false if the codec
// leaves it unwritten.
bool TQvlRelation::GetBoolean(const uint8_t* buffer, int16_t fieldNo, bool& value) {
  uint8_t b = 0;
  const bool assigned = ReadField(GetByteField, buffer, Column(fieldNo), FKeyOrder.Level, b);
  value = b != 0;
  return assigned;
}
// Normalizes to exactly 0 or 1 in the byte, although GetBoolean would accept other nonzero bytes.
void TQvlRelation::SetBoolean(uint8_t* buffer, int16_t fieldNo, bool value, bool undefined) {
  WriteField(SetByteField, buffer, Column(fieldNo), FKeyOrder.Level, uint8_t(value ? 1 : 0),
             undefined);
}
bool TQvlRelation::GetUInt8(const uint8_t* buffer, int16_t fieldNo, uint8_t& value) {
  return ReadField(GetByteField, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetUInt8(uint8_t* buffer, int16_t fieldNo, uint8_t value, bool undefined) {
  WriteField(SetByteField, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
bool TQvlRelation::GetInt16(const uint8_t* buffer, int16_t fieldNo, int16_t& value) {
  return ReadField(GetInt16Field, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetInt16(uint8_t* buffer, int16_t fieldNo, int16_t value, bool undefined) {
  WriteField(SetInt16Field, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
bool TQvlRelation::GetInt32(const uint8_t* buffer, int16_t fieldNo, int32_t& value) {
  return ReadField(GetInt32Field, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetInt32(uint8_t* buffer, int16_t fieldNo, int32_t value, bool undefined) {
  WriteField(SetInt32Field, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
bool TQvlRelation::GetInt64(const uint8_t* buffer, int16_t fieldNo, int64_t& value) {
  return ReadField(GetInt64Field, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetInt64(uint8_t* buffer, int16_t fieldNo, int64_t value, bool undefined) {
  WriteField(SetInt64Field, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
bool TQvlRelation::GetDouble(const uint8_t* buffer, int16_t fieldNo, double& value) {
  return ReadField(GetDoubleField, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetDouble(uint8_t* buffer, int16_t fieldNo, double value, bool undefined) {
  WriteField(SetDoubleField, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
// The value is a time of day in units of 100 ns: GetRecordField divides it by 8.64e11 ticks for a
// full day.
bool TQvlRelation::GetTicks(const uint8_t* buffer, int16_t fieldNo, int64_t& value) {
  return ReadField(GetTimeField, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetTicks(uint8_t* buffer, int16_t fieldNo, int64_t value, bool undefined) {
  WriteField(SetTimeField, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
bool TQvlRelation::GetTimeStamp(const uint8_t* buffer, int16_t fieldNo, TQvlTimeStamp& value) {
  return ReadField(GetTimeStampField, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetTimeStamp(uint8_t* buffer, int16_t fieldNo, const TQvlTimeStamp& value,
                                bool undefined) {
  WriteField(SetTimeStampField, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
// Bypasses ReadField: links go through the auto-increment codec, which takes neither size, level
// nor null-byte flag. Its result alone decides whether the link is assigned.
bool TQvlRelation::GetLink(const uint8_t* buffer, int16_t fieldNo, int32_t& value) {
  const TQvlColumnDef& c = Column(fieldNo);
  return GetAutoIncField(buffer, c.Position, true, value);
}
void TQvlRelation::SetLink(uint8_t* buffer, int16_t fieldNo, int32_t value, bool undefined) {
  const TQvlColumnDef& c = Column(fieldNo);
  SetAutoIncField(buffer, c.Position, undefined, value);
}
bool TQvlRelation::GetGuid(const uint8_t* buffer, int16_t fieldNo, TGUID& value) {
  return ReadField(GetGuidField, buffer, Column(fieldNo), FKeyOrder.Level, value);
}
void TQvlRelation::SetGuid(uint8_t* buffer, int16_t fieldNo, const TGUID& value, bool undefined) {
  WriteField(SetGuidField, buffer, Column(fieldNo), FKeyOrder.Level, value, undefined);
}
// For a Char column a zero character gives an empty text, and another character a text of length
// 1. Both branches return the codec's own answer, without the extra IsNullField test that
// ReadField makes.
bool TQvlRelation::GetAnsiString(const uint8_t* buffer, int16_t fieldNo, AnsiString& value) {
  const TQvlColumnDef& c = Column(fieldNo);
  if (c.ColumnType() == qctChar) {
    char ch = 0;
    const bool assigned = GetCharField(buffer, FIELD_ARGS, ch);
    value.assign(ch != 0 ? 1 : 0, ch);
    return assigned;
  }
  value.clear();
  return GetAnsiStrField(buffer, FIELD_ARGS, value);
}
// A Char column keeps just the first character, so "abc" stores 'a', and an empty text stores a
// blank. StoreFieldValue differs here: it marks the Char field undefined when the text is empty.
void TQvlRelation::SetAnsiString(uint8_t* buffer, int16_t fieldNo, const AnsiString& value,
                                 bool undefined) {
  const TQvlColumnDef& c = Column(fieldNo);
  if (c.ColumnType() == qctChar) {
    SetCharField(buffer, c.Position, c.Size, undefined, value.empty() ? ' ' : value[0],
                 FKeyOrder.Level, c.HasNullByte());
    return;
  }
  SetAnsiStrField(buffer, c.Position, c.Size, undefined, value.data(), int32_t(value.size()),
                  FKeyOrder.Level, c.HasNullByte());
}
bool TQvlRelation::GetWideString(const uint8_t* buffer, int16_t fieldNo, WideString& value) {
  const TQvlColumnDef& c = Column(fieldNo);
  value.clear();
  return GetWideStrField(buffer, FIELD_ARGS, value);
}
void TQvlRelation::SetWideString(uint8_t* buffer, int16_t fieldNo, const WideString& value,
                                 bool undefined) {
  const TQvlColumnDef& c = Column(fieldNo);
  // The length passed is the number of characters, not of bytes.
  SetWideStrField(buffer, c.Position, c.Size, undefined, value.data(), int32_t(value.size()),
                  FKeyOrder.Level, c.HasNullByte());
}

// Reads the four bytes at the column position directly, with no indicator offset and no null test.
// The result 4 is the number of bytes read; callers in this section look only at blockIdx, where 0
// stands for no stored data.
int16_t TQvlRelation::GetBlockIdx(const uint8_t* buffer, int16_t fieldNo, int32_t& blockIdx) {
  blockIdx = LoadLE<int32_t>(buffer + Column(fieldNo).Position);
  return 4;
}
int16_t TQvlRelation::SetBlockIdx(uint8_t* buffer, int16_t fieldNo, int32_t blockIdx) {
  StoreLE<int32_t>(buffer + Column(fieldNo).Position, blockIdx);
  return 0;
}

// A field number below 1 means the table has no record id column. The id is then set to
// -2147483648 and the result is -1, so a caller can tell this from an id that was read, which
// gives 4.
int16_t TQvlRelation::GetRecordId(const uint8_t* buffer, int32_t& recordId) {
  if (FRecordIdFieldNo < 1) {
    recordId = int32_t(0x80000000u);
    return -1;
  }
  recordId = LoadLE<int32_t>(buffer + Column(FRecordIdFieldNo).Position);
  return 4;
}
int16_t TQvlRelation::SetRecordId(uint8_t* buffer, int32_t recordId) {
  if (FRecordIdFieldNo < 1) return -1;
  // An id below 1 is written as undefined, so passing 0 clears the field.
  SetAutoIncField(buffer, Column(FRecordIdFieldNo).Position, recordId < 1, recordId);
  return 0;
}

// ---- memo and blob values by the record's block index -------------------------------------

int32_t TQvlRelation::GetMemoLengthOf(const uint8_t* buffer, int16_t fieldNo) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  return GetMemoLength(fieldNo, block);
}
int16_t TQvlRelation::ReadMemoStringOf(const uint8_t* buffer, int16_t fieldNo, AnsiString& memo,
                                       int32_t maxLen, bool supressCrLf) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  // Cleared before the block test, so that block 0 gives an empty text and result 0, not the
  // caller's old content.
  memo.clear();
  return block == 0 ? 0 : ReadMemoString(fieldNo, block, maxLen, supressCrLf, memo);
}
int32_t TQvlRelation::GetBlobLengthOf(const uint8_t* buffer, int16_t fieldNo) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  return block == 0 ? 0 : GetBlobLength(fieldNo, block);
}
int32_t TQvlRelation::GetBlobTypeOf(const uint8_t* buffer, int16_t fieldNo) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  // With no block there is nothing to ask for a type, so the unknown type is reported and the blob
  // store is not touched.
  return block == 0 ? int32_t(tbfUnknown) : GetBlobType(fieldNo, block);
}
int16_t TQvlRelation::ReadBlobDataOf(const uint8_t* buffer, int16_t fieldNo, AnsiString& data) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  data.clear();
  return block == 0 ? 0 : ReadBlobData(fieldNo, block, data);
}
int16_t TQvlRelation::ReadBlobDataWideOf(const uint8_t* buffer, int16_t fieldNo, WideString& data) {
  int32_t block;
  GetBlockIdx(buffer, fieldNo, block);
  data.clear();
  return block == 0 ? 0 : ReadBlobDataWide(fieldNo, block, data);
}

// ---- values -----------------------------------------------------------------------------------

int16_t TQvlRelation::GetValue(const uint8_t* buffer, int16_t fieldNo, TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  const TQvlColumnDef& c = Column(fieldNo);
  TQvlDataValue field;
  if (IsLargeValueColumn(c.ColumnType())) {
    // The record holds only the block index: the value is the stored text or bytes, or
    // null (not an empty text) when the field is null.
    if (c.DataType->Nullable() && IsNullField(buffer, c, FKeyOrder.Level)) {
      c.DataType->SetNull(field);
    } else {
      const int16_t r = LargeValueOf(buffer, fieldNo, field);
      // A failed read is passed on before Assign, which leaves the caller's value unassigned.
      if (r < 0) return r;
    }
  } else {
    // An ordinary field is handed over by its address in the record. The const is cast away for
    // the call.
    c.DataType->SetReference(field, const_cast<uint8_t*>(buffer) + c.Position);
  }
  (dataType ? dataType : c.DataType)->Assign(value, field, c.DataType);
  return 0;
}

// These are the column kinds whose record bytes are a block index. GetValue and GetAsStringW ask
// here before treating the record bytes as the value itself.
bool TQvlRelation::IsLargeValueColumn(int16_t columnType) {
  return columnType == qctMemo || columnType == qctWideMemo || columnType == qctBlob;
}

// Follows the block index to the stored data: a WideMemo is read as wide text, a Memo as ANSI text
// with maximum length -1, a Blob as bytes. The value is set even when the read returned an error,
// so the caller must test the result before using it.
int16_t TQvlRelation::LargeValueOf(const uint8_t* buffer, int16_t fieldNo, TQvlDataValue& value) {
  const TQvlColumnDef& c = Column(fieldNo);
  int16_t r;
  if (c.ColumnType() == qctWideMemo) {
    WideString w;
    r = ReadBlobDataWideOf(buffer, fieldNo, w);
    c.DataType->SetWideString(value, w.data(), int32_t(w.size()));
  } else {
    AnsiString a;
    r = c.ColumnType() == qctMemo ? ReadMemoStringOf(buffer, fieldNo, a, -1, false)
                                  : ReadBlobDataOf(buffer, fieldNo, a);
    c.DataType->SetAnsiString(value, a.data(), int32_t(a.size()));
  }
  return r;
}

// Stores without the nullability check, the enumeration names and the link handling of PutValue.
// StoreFieldValue returns the error as a negative number while SetLastError takes it positive,
// hence the change of sign. Missing services are tolerated; the code is then just returned.
int16_t TQvlRelation::SetValue(uint8_t* buffer, int16_t fieldNo, const TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  const TQvlColumnDef& c = Column(fieldNo);
  const int16_t r = StoreFieldValue(buffer, c.ColumnType(), c.Position, dataType, value,
                                    FKeyOrder.Level, c.HasNullByte(), c.Size);
  if (r < 0 && FServices) FServices->SetLastError(int16_t(-r), TQvlArgs{});
  return r;
}

// The common store behind SetValue and PutValue. It takes the column's properties as plain
// arguments and reports no error itself: the result is 0, or -81 when the value does not fit.
// Every -81 is returned before a codec is called, so the record keeps its old field in that case.
int16_t TQvlRelation::StoreFieldValue(uint8_t* buffer, int16_t columnType, int32_t position,
                                      const TQvlDataType* dataType, const TQvlDataValue& value,
                                      int16_t level, bool hasNullByte, int32_t size) {
  // A missing type, the null type and a null value all lead to the same null field. The code below
  // can therefore rely on a dataType and a value being present.
  if (!dataType || dataType->ColumnType() == qctNull || dataType->IsNull(value)) {
    SetFieldNull(buffer, position, size, level, hasNullByte, columnType);
    return 0;
  }
  // Binds the value and its type, so that each integer case names only its bounds. A false result
  // means that n must not be stored.
  auto integerIn = [&](int64_t lo, int64_t hi, int64_t& n) {
    return TQvlDataType::WholeNumberIn(value, dataType, lo, hi, n);
  };
  int64_t n = 0;
  switch (columnType) {
  case qctChar: {
    // An empty text makes the Char field undefined. Otherwise its first character is stored and
    // the rest is dropped.
    const AnsiString text = dataType->GetAnsiString(value);
    SetCharField(buffer, position, size, text.empty(), text.empty() ? '\0' : text[0], level,
                 hasNullByte);
    return 0;
  }
  case qctString: {
    // An empty text is stored as a defined value of length 0 here, unlike in the Char case above.
    const AnsiString text = dataType->GetAnsiString(value);
    SetAnsiStrField(buffer, position, size, false, text.data(), int32_t(text.size()), level,
                    hasNullByte);
    return 0;
  }
  case qctInt16:
    if (!integerIn(-32768, 32767, n)) return -81;
    SetInt16Field(buffer, position, size, false, int16_t(n), level, hasNullByte);
    return 0;
  case qctByte:
  case qctBoolean:
  case qctEnum:
    // The three one-byte kinds share the full byte range. A Boolean is therefore checked against 0
    // to 255, not against 0 and 1.
    if (!integerIn(0, 255, n)) return -81;
    SetByteField(buffer, position, size, false, uint8_t(n), level, hasNullByte);
    return 0;
  case qctMemo:
  case qctBlob:
  case qctWideMemo:
  case qctRecordId:
  case qctLink:
  case qctLinkKey:
    // For the memo and blob kinds the number stored is the block index, not the content, so a
    // value given for them must be a whole number. The auto-increment codec needs no size, level
    // or null-byte flag.
    if (!integerIn(INT32_MIN, INT32_MAX, n)) return -81;
    SetAutoIncField(buffer, position, false, int32_t(n));
    return 0;
  case qctLongInt:
    if (!integerIn(INT32_MIN, INT32_MAX, n)) return -81;
    SetInt32Field(buffer, position, size, false, int32_t(n), level, hasNullByte);
    return 0;
  case qctFloat:
    SetDoubleField(buffer, position, size, false, dataType->GetDouble(value), level, hasNullByte);
    return 0;
  case qctDate:
    // A date is kept as its packed 32-bit number, so it shares the codec of the LongInt columns.
    SetInt32Field(buffer, position, size, false, dataType->GetDate(value), level, hasNullByte);
    return 0;
  case qctTime:
    SetTimeField(buffer, position, size, false, dataType->GetTime(value), level, hasNullByte);
    return 0;
  case qctDateTime: {
    TQvlTimeStamp stamp{};
    dataType->GetTimeStamp(value, stamp);
    SetTimeStampField(buffer, position, size, false, stamp, level, hasNullByte);
    return 0;
  }
  case qctWideString: {
    const WideString text = dataType->GetWideString(value);
    SetWideStrField(buffer, position, size, false, text.data(), int32_t(text.size()), level,
                    hasNullByte);
    return 0;
  }
  case qctInt64:
    if (!integerIn(INT64_MIN, INT64_MAX, n)) return -81;
    SetInt64Field(buffer, position, size, false, n, level, hasNullByte);
    return 0;
  case qctGuid: {
    // Text is parsed and may fail with -81; a value of another type is asked for its Guid
    // directly. The Guid starts as zeros, so it has a defined content whatever GetGuid does.
    TGUID guid{};
    const int16_t code = dataType->ColumnType();
    if (code == qctString || code == qctWideString || code == qctChar) {
      if (!StringToGuid(dataType->GetAnsiString(value), guid)) return -81;
    } else {
      dataType->GetGuid(value, guid);
    }
    SetGuidField(buffer, position, size, false, guid, level, hasNullByte);
    return 0;
  }
  // Codes without a case, such as qctRelation, leave the record unchanged and still return 0.
  default:
    return 0;
  }
}

// Error 81 for a value that the column cannot hold: the value as text, the column type's SQL
// name and the bounds of that type in decimal ("Value 300 of type Byte exceeds the allowed
// range from 0 to 255").
static TQvlArgs RangeErrorArgs(const TQvlColumnDef& c, const TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  std::string lo = "0";
  std::string hi = "255"; // an enumeration's ordinal is one byte
  // Integer columns replace the default bounds with the limits of their own type. An enumeration's
  // type is not expected to pass this cast, so it keeps 0 and 255.
  if (const auto* integer = dynamic_cast<const TQvlIntegerType*>(c.DataType)) {
    lo = IntText(integer->Minimum());
    hi = IntText(integer->Maximum());
  } else if (c.ColumnType() == qctGuid) {
    lo = "{00000000-0000-0000-0000-000000000000}";
    hi = "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
  }
  // Stays "?" when the value cannot be turned into text. The exception is swallowed so that
  // building the message does not replace error 81 with another one.
  std::string text = "?";
  try {
    text = WideToUtf8(dataType->ConvertToString(value));
  } catch (const std::exception&) {
  }
  return TQvlArgs{text, c.DataType->SqlName(), lo, hi};
}

// The checked way to store a value. It refuses null for a column that does not allow it, handles
// links, relations and enumeration names itself, and leaves the rest to StoreFieldValue,
// converting first where the types differ. Failures are reported with full arguments through
// FServices, which must be set here, unlike in SetValue.
int16_t TQvlRelation::PutValue(uint8_t* buffer, int16_t fieldNo, const TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  try {
    const TQvlColumnDef& c = Column(fieldNo);
    const bool isNull = !dataType || dataType->ColumnType() == qctNull || dataType->IsNull(value);
    // Tested before the switch, so it also covers links, memos and relations, and nothing has been
    // written yet when error 47 is returned.
    if (isNull && !c.Nullable()) return FServices->SetLastError(47, TQvlArgs{c.Name});
    const int16_t code = c.ColumnType();
    switch (code) {
    // A number is taken as the id of the linked record, and a Float is rounded to one. Another
    // type is read as key text, which SetLinkFromText looks up in the linked table and may add
    // there as a new record.
    case qctLink: {
      if (isNull) {
        SetLink(buffer, fieldNo, 0, true);
      } else if (TQvlDataType::IsIntegerCode(dataType->ColumnType())) {
        SetLink(buffer, fieldNo, int32_t(dataType->GetInteger(value)), false);
      } else if (dataType->ColumnType() == qctFloat) {
        SetLink(buffer, fieldNo, RoundToInt32Clamped(dataType->GetDouble(value)), false);
      } else {
        const int32_t r = SetLinkFromText(buffer, fieldNo, dataType->GetAnsiString(value));
        // The result of SetLinkFromText is the id itself when it succeeds, so only a negative one
        // is an error. A positive id must not be returned from here.
        if (r < 0) return int16_t(r);
      }
      return 0;
    }
    case qctMemo:
    case qctBlob:
    case qctWideMemo:
      return 0; // their data travels beside the record
    case qctRelation: {
      // A null value is passed on as a null pointer, which SetRelationFromText treats as nothing
      // to do. An empty text is different: it goes through that method's checks and ends at its
      // first empty part.
      const std::string text = isNull ? std::string() : dataType->GetAnsiString(value);
      SetRelationFromText(buffer, fieldNo, isNull ? nullptr : &text);
      return 0;
    }
    default:
      break;
    }
    int16_t r;
    // With matching types no conversion is needed. The null cases are included because
    // StoreFieldValue turns them into a null field by itself.
    if (!dataType || dataType == c.DataType || dataType->ColumnType() == code ||
        dataType->ColumnType() == qctNull) {
      r = StoreFieldValue(buffer, code, c.Position, dataType, value, FKeyOrder.Level,
                          c.HasNullByte(), c.Size);
    } else if (code == qctEnum && TQvlDataType::IsStringCode(dataType->ColumnType())) {
      const std::string name = dataType->GetAnsiString(value);
      // An empty name counts as null. It needs its own nullability check, because the value was
      // not null when tested at the top.
      if (name.empty()) {
        if (!c.Nullable()) return FServices->SetLastError(47, TQvlArgs{c.Name});
        SetFieldNull(buffer, c.Position, c.Size, FKeyOrder.Level, c.HasNullByte(), code);
        return 0;
      }
      const auto* type = static_cast<const TQvlEnumType*>(c.DataType);
      int32_t n = 0;
      // A name that the enumeration does not know is error 50 with the name as argument, and the
      // field keeps its old content.
      if (!type->TryFindEnumValue(name, n)) return FServices->SetLastError(50, TQvlArgs{name});
      SetByteField(buffer, c.Position, c.Size, false, uint8_t(n), FKeyOrder.Level, c.HasNullByte());
      return 0;
    } else {
      // Converted once to prove the value convertible; a number is then stored through the
      // column kind's accessor (which checks the column's range), a text as converted.
      TQvlDataValue probe;
      try {
        TQvlDataType::Convert(value, probe, dataType, c.DataType, true);
      } catch (const EQvlEngine& e) {
        // A number beyond the column's range is an overflow, not a mismatch of types.
        if (e.Code() == 81) return FServices->SetLastError(81, RangeErrorArgs(c, value, dataType));
        return FServices->SetLastError(
            44, TQvlArgs{dataType->SqlName() + "->" + c.DataType->SqlName()});
      } catch (const std::exception&) {
        // Exceptions of other kinds get the same error 44 as an engine error, with the source and
        // column types as "from->to" in its argument.
        return FServices->SetLastError(
            44, TQvlArgs{dataType->SqlName() + "->" + c.DataType->SqlName()});
      }
      const bool text =
          TQvlDataType::IsStringCode(dataType->ColumnType()) || dataType->ColumnType() == qctChar;
      // Converted text is stored from probe, whose type is the column's. A number is stored from
      // the original value, so that StoreFieldValue applies the range of the column: 300 for a
      // Byte column ends as error 81, whether Convert or StoreFieldValue refuses it.
      r = text ? StoreFieldValue(buffer, code, c.Position, c.DataType, probe, FKeyOrder.Level,
                                 c.HasNullByte(), c.Size)
               : StoreFieldValue(buffer, code, c.Position, dataType, value, FKeyOrder.Level,
                                 c.HasNullByte(), c.Size);
    }
    // StoreFieldValue has -81 as its only negative result, so each failure can be reported as
    // error 81 with the bounds.
    if (r < 0) return FServices->SetLastError(81, RangeErrorArgs(c, value, dataType));
    return r;
  } catch (const std::exception& e) {
    // Also catches what Column or the data type's conversions throw, so the caller gets a result
    // code instead of an exception.
    return RecordException(e);
  }
}

// ---- texts ---------------------------------------------------------------------------------

int16_t TQvlRelation::GetAsStringA(const uint8_t* buffer, int16_t fieldNo, AnsiString& s) {
  const TQvlColumnDef& c = Column(fieldNo);
  const int16_t level = FKeyOrder.Level;
  const int16_t code = c.ColumnType();
  s.clear();
  // For a Char column the codec decides, and s is filled in passing. For the others either the
  // column's rule or an indicator byte of 0 makes the field null.
  const bool isNull =
      code == qctChar ? !GetAnsiString(buffer, fieldNo, s)
                      : IsNullField(buffer, c, level) ||
                            (c.HasNullByte() && code != qctChar &&
                             buffer[c.Position + FieldIndicatorOffset(c.Size, level, true)] == 0);
  if (isNull) {
    // Needed for the Char case, where the getter may have put a character into s although the
    // field is unassigned.
    s.clear();
    return 0;
  }
  switch (code) {
  case qctChar:
  case qctString:
    GetAnsiString(buffer, fieldNo, s);
    return 1;
  case qctInt16: {
    int16_t v;
    GetInt16(buffer, fieldNo, v);
    s = IntText(v);
    break;
  }
  case qctByte: {
    uint8_t v;
    GetByteField(buffer, FIELD_ARGS, v);
    s = IntText(v);
    break;
  }
  case qctLongInt:
  case qctRecordId:
  case qctLink: {
    // The number is read directly, behind the indicator if the column has one; FieldValueOffset
    // gives that distance.
    int32_t v = LoadLE<int32_t>(buffer + c.Position + FieldValueOffset(level, c.HasNullByte()));
    s = IntText(v);
    break;
  }
  case qctInt64: {
    int64_t v;
    GetInt64(buffer, fieldNo, v);
    s = IntText(v);
    break;
  }
  case qctFloat: {
    double v;
    GetDouble(buffer, fieldNo, v);
    // Only a number column carries a scale. Other Float columns pass -1 instead.
    const auto* number = dynamic_cast<const TQvlNumberColumnDef*>(&c);
    s = FloatToAnsiStr(number ? number->Scale() : -1, v);
    break;
  }
  case qctBoolean: {
    uint8_t v;
    GetByteField(buffer, FIELD_ARGS, v);
    s = v != 0 ? "True" : "False";
    break;
  }
  case qctDate: {
    int32_t v;
    GetInt32Field(buffer, FIELD_ARGS, v);
    s = PackedDateToText(v);
    break;
  }
  case qctMemo:
  case qctWideMemo:
  case qctBlob: {
    int32_t block;
    GetBlockIdx(buffer, fieldNo, block);
    // The text is just a marker that data exists: "Memo" or "Blob" for a block index above 0,
    // otherwise empty, which makes the result 0. The content itself is read by ReadMemoStringOf
    // and the blob readers.
    s = block > 0 ? (code == qctBlob ? "Blob" : "Memo") : "";
    break;
  }
  case qctEnum: {
    uint8_t v;
    GetByteField(buffer, FIELD_ARGS, v);
    // Names are held as UTF-8 and converted here. An ordinal outside 1 to the item count has no
    // name, so the text stays empty and the result is 0.
    s = Utf8ToAnsi(GetEnumString(fieldNo, v));
    break;
  }
  case qctTime: {
    int64_t ticks;
    GetTicks(buffer, fieldNo, ticks);
    s = Utf8ToAnsi(TicksToTimeStr(4, ticks));
    break;
  }
  case qctDateTime: {
    TQvlTimeStamp stamp{};
    GetTimeStamp(buffer, fieldNo, stamp);
    s = Utf8ToAnsi(QvlTimeStampToText(stamp, 4));
    break;
  }
  case qctWideString: {
    WideString w;
    GetWideString(buffer, fieldNo, w);
    s = WideToAnsi(w);
    return 1;
  }
  case qctGuid: {
    TGUID g;
    GetGuid(buffer, fieldNo, g);
    s = GuidToString(g);
    break;
  }
  default:
    break;
  }
  // Reached by the cases that break. String and WideString have already returned 1 above.
  return s.empty() ? 0 : 1;
}

// The wide counterpart of GetAsStringA, but not a conversion of its result. Numbers, dates, times
// and the like get their text from the data type's ConvertToString, so a change of format in one
// method does not reach the other.
int16_t TQvlRelation::GetAsStringW(const uint8_t* buffer, int16_t fieldNo, WideString& s) {
  const TQvlColumnDef& c = Column(fieldNo);
  s.clear();
  if (IsNullField(buffer, c, FKeyOrder.Level)) return 0;
  if (c.ColumnType() == qctChar || c.ColumnType() == qctString || c.ColumnType() == qctWideString) {
    if (c.ColumnType() == qctWideString) {
      if (!GetWideString(buffer, fieldNo, s)) return 0;
    } else {
      AnsiString a;
      if (!GetAnsiString(buffer, fieldNo, a)) return 0;
      s = AnsiToWide(a);
    }
    return 1;
  }
  if (IsLargeValueColumn(c.ColumnType())) {
    // A memo or blob field holds a block index, not text: its marker as in the ANSI form.
    AnsiString a;
    // GetAsStringA supplies both the marker and the result, so a field without a block gives 0
    // here as well.
    const int16_t r = GetAsStringA(buffer, fieldNo, a);
    s = AnsiToWide(a);
    return r;
  }
  TQvlDataValue field;
  c.DataType->SetReference(field, const_cast<uint8_t*>(buffer) + c.Position);
  // A second null test, by the data type's own rule, before the value is turned into text.
  if (c.DataType->IsNull(field)) return 0;
  s = c.DataType->ConvertToString(field);
  return 1;
}

// Parses a text into the column's type. A null pointer asks for an empty field, while undefined is
// handed to the codec together with the parsed value. Each conversion finishes before the codec is
// called, so a text that cannot be read leaves the field as it was and ends in error 55.
int16_t TQvlRelation::SetAsStringA(uint8_t* buffer, int16_t fieldNo, const AnsiString* s,
                                   bool undefined) {
  const TQvlColumnDef& c = Column(fieldNo);
  const int16_t code = c.ColumnType();
  const int16_t level = FKeyOrder.Level;
  const bool nb = c.HasNullByte();
  try {
    // May be called only when s is not null. Whatever the parser throws is turned into the one
    // exception type that stands for a failed conversion.
    auto toDouble = [&]() {
      try {
        return StrToExtendedA(*s);
      } catch (const std::exception&) {
        throw EFieldConversion{};
      }
    };
    auto toStamp = [&]() {
      TQvlTimeStamp stamp{};
      if (StrToQvlTimeStamp(AnsiToUtf8(*s), stamp) != 0) throw EFieldConversion{};
      return stamp;
    };
    switch (code) {
    case qctChar:
    case qctString:
      // Without a text, a Char column gets the blank of SetAnsiString as a defined value. For a
      // String column the second call decides: it writes an empty text under the caller's
      // undefined flag.
      SetAnsiString(buffer, fieldNo, s ? *s : AnsiString(), undefined && s != nullptr);
      if (!s && code == qctString) SetAnsiString(buffer, fieldNo, {}, undefined);
      return 0;
    case qctInt16:
    case qctByte: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      const int32_t v = RoundToInt32Clamped(toDouble());
      if (code == qctInt16)
        SetInt16Field(buffer, c.Position, c.Size, undefined, int16_t(v), level, nb);
      else
        SetByteField(buffer, c.Position, c.Size, undefined, uint8_t(v), level, nb);
      return 0;
    }
    case qctFloat: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      SetDoubleField(buffer, c.Position, c.Size, undefined, toDouble(), level, nb);
      return 0;
    }
    case qctBoolean:
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      // Only the exact texts "Ja" and "True" give true. Another spelling, such as "TRUE", is
      // stored as false and raises no error.
      SetByteField(buffer, c.Position, c.Size, undefined, (*s == "Ja" || *s == "True") ? 1 : 0,
                   level, nb);
      return 0;
    case qctDate: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      TQvlTimeStamp stamp = toStamp();
      int32_t date = stamp.Date;
      // A time after noon rounds the date up, 43200000 ms being 12 hours: 18:00 is 64800000 ms and
      // moves to the next day, exactly 12:00 does not. Adding through the day number carries over
      // the ends of months and years.
      if (stamp.Time > 43200000) date = DayNoToPackedDate(PackedDateToDayNo(date) + 1);
      SetInt32Field(buffer, c.Position, c.Size, undefined, date, level, nb);
      return 0;
    }
    case qctEnum: {
      int32_t value = 0;
      if (s) {
        const uint8_t first = s->empty() ? 0 : uint8_t((*s)[0]);
        // A single character with code 0 to 15 or 255 is the ordinal itself, not a name. The digit
        // "3" has code 51 and is therefore looked up as a name.
        if (s->size() == 1 && (first <= 15 || first == 255)) {
          value = first;
        } else {
          value = GetEnumValue(fieldNo, AnsiToUtf8(*s));
          // GetEnumValue returns 0 for an unknown name, so 0 is a failure here. An empty text
          // takes the same path; a null pointer skips it and stores 0.
          if (value == 0) throw EFieldConversion{};
        }
      }
      SetByteField(buffer, c.Position, c.Size, undefined, uint8_t(value), level, nb);
      return 0;
    }
    case qctRecordId:
    case qctLongInt:
    case qctLink: {
      if (!s) {
        // LongInt has the common null form. RecordId and Link are written by the auto-increment
        // codec and are emptied through its undefined flag.
        if (code == qctLongInt)
          SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        else
          SetAutoIncField(buffer, c.Position, true, 0);
        return 0;
      }
      // Uses the full-range rounding, so that "-2147483648" is kept for a LongInt column.
      const int32_t v = RoundToInt32Full(toDouble());
      if (code == qctLongInt)
        SetInt32Field(buffer, c.Position, c.Size, undefined, v, level, nb);
      else
        SetAutoIncField(buffer, c.Position, undefined, v);
      return 0;
    }
    case qctTime: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      const TQvlTimeStamp stamp = toStamp();
      // Only the time part of the stamp is used. It is widened before the multiplication because
      // the product outgrows 32 bits: 08:00 is 28800000 ms, or 2.88e11 ticks.
      SetTimeField(buffer, c.Position, c.Size, undefined, int64_t(stamp.Time) * TicksPerMs, level,
                   nb);
      return 0;
    }
    case qctDateTime: {
      if (!s) {
        // A missing text is written by the timestamp codec as an undefined zero stamp, not through
        // SetFieldNull as for the date and time columns.
        SetTimeStampField(buffer, c.Position, c.Size, true, TQvlTimeStamp{0, 0}, level, nb);
        return 0;
      }
      SetTimeStampField(buffer, c.Position, c.Size, undefined, toStamp(), level, nb);
      return 0;
    }
    case qctWideString: {
      const WideString w = s ? AnsiToWide(*s) : WideString();
      // Does not loop: SetAsStringW stores a WideString column itself and calls back here only for
      // the other types. A missing text arrives there as an empty one.
      return SetAsStringW(buffer, fieldNo, &w, undefined);
    }
    case qctInt64: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      int64_t v;
      if (!TryTextToInt64(*s, v)) throw EFieldConversion{};
      SetInt64Field(buffer, c.Position, c.Size, undefined, v, level, nb);
      return 0;
    }
    case qctGuid: {
      if (!s) {
        SetFieldNull(buffer, c.Position, c.Size, level, nb, code);
        return 0;
      }
      TGUID g;
      if (!StringToGuid(*s, g)) throw EFieldConversion{};
      SetGuidField(buffer, c.Position, c.Size, undefined, g, level, nb);
      return 0;
    }
    default:
      return 0; // Memo, Blob, Relation, WideMemo: nothing
    }
  } catch (const EFieldConversion&) {
  } catch (const std::exception&) {
  }
  // Both handlers above are empty and fall through to here, while the successful paths have
  // already returned. The argument has the form "text -> type name", and without services the bare
  // code -55 is returned.
  const std::string arg = AnsiToUtf8(s ? *s : AnsiString()) + " -> " + ColumnTypeName(code);
  if (FServices) return FServices->SetLastError(55, TQvlArgs{arg});
  return -55;
}

// Only WideString columns take the text as it is. The others go through the ANSI form, so they
// follow the parsing rules and error 55 of SetAsStringA.
int16_t TQvlRelation::SetAsStringW(uint8_t* buffer, int16_t fieldNo, const WideString* s,
                                   bool undefined) {
  const TQvlColumnDef& c = Column(fieldNo);
  if (c.ColumnType() == qctWideString) {
    SetWideString(buffer, fieldNo, s ? *s : WideString(), undefined);
    return 0;
  }
  if (!s) return SetAsStringA(buffer, fieldNo, nullptr, undefined);
  const AnsiString a = WideToAnsi(*s);
  return SetAsStringA(buffer, fieldNo, &a, undefined);
}

// ---- the generic read of the flat interface ------------------------------------------------

namespace {
// Writes into the caller's buffer without passing its length.
class TFieldOut {
public:
  // Keeps the caller's pointer and does not own it; length counts bytes. Fixed-size values that do
  // not fit are refused with nothing written, whereas texts are cut to fit and still count as
  // success.
  TFieldOut(void* buffer, int32_t length)
      : FBuffer(static_cast<uint8_t*>(buffer)), FLength(length) {}
  // Negative sizes are refused too, since the cast to size_t in Bytes would turn them into huge
  // ones.
  bool Fits(int32_t n) const { return n >= 0 && n <= FLength; }
  bool Bytes(const void* p, int32_t n) {
    if (!Fits(n)) return false;
    std::memcpy(FBuffer, p, size_t(n));
    return true;
  }
  template <class T> bool Value(T v) {
    if (!Fits(int32_t(sizeof(T)))) return false;
    StoreLE<T>(FBuffer, v);
    return true;
  }
  // Zero-terminated, at most length - 1 characters.
  bool Text(const std::string& s) {
    if (FLength < 1) return false;
    // One byte is reserved for the terminator: "Hello" in a buffer of 4 bytes becomes "Hel" and a
    // zero.
    const int32_t n = std::min<int32_t>(int32_t(s.size()), FLength - 1);
    std::memcpy(FBuffer, s.data(), size_t(n));
    FBuffer[n] = 0;
    return true;
  }
  // A length byte and at most 255 (and length - 1) characters.
  bool ShortText(const std::string& s) {
    if (FLength < 1) return false;
    // The limit of 255 comes from the single length byte. "Hello" in a buffer of 4 bytes becomes
    // the count 3 followed by "Hel".
    const int32_t n = std::min<int32_t>({int32_t(s.size()), 255, FLength - 1});
    FBuffer[0] = uint8_t(n);
    std::memcpy(FBuffer + 1, s.data(), size_t(n));
    return true;
  }
  // The wide forms hold at most length div 2 - 2 characters.
  int32_t WideCapacity() const { return std::max<int32_t>(0, FLength / 2 - 2); }
  bool WideText(const WideString& s) {
    if (FLength < 2) return false;
    const int32_t n = std::min<int32_t>(int32_t(s.size()), WideCapacity());
    for (int32_t i = 0; i < n; ++i)
      StoreLE<uint16_t>(FBuffer + 2 * i, uint16_t(s[size_t(i)]));
    StoreLE<uint16_t>(FBuffer + 2 * n, 0);
    return true;
  }
  // Starts with a 16-bit count of characters and has no terminator, in contrast to WideText.
  bool CountedWide(const WideString& s) {
    if (FLength < 2) return false;
    const int32_t n = std::min<int32_t>(int32_t(s.size()), WideCapacity());
    StoreLE<uint16_t>(FBuffer, uint16_t(n));
    for (int32_t i = 0; i < n; ++i)
      StoreLE<uint16_t>(FBuffer + 2 + 2 * i, uint16_t(s[size_t(i)]));
    return true;
  }

private:
  uint8_t* FBuffer;
  int32_t FLength;
};

// Tables of level 1 deliver their ANSI texts in upper case. The string is taken by value, so the
// caller's text stays as it was.
std::string UpperIfLevel1(std::string s, int16_t level) {
  if (level == 1)
    for (char& ch : s)
      ch = EngineUpperA(ch);
  return s;
}
} // namespace

// Form 0 is the native value, 1 a 32-bit integer, 2 a double, 3 zero-terminated text, 4 text with
// a length byte, 5 wide text and 6 a 64-bit integer. Each column type supports some of them. The
// result -14 stands for a bad field number, a missing buffer, an unsupported form or a value that
// does not fit. The value is written for null fields too, so the caller must look at indicator.
int16_t TQvlRelation::GetRecordField(const uint8_t* recordPtr, int16_t fieldNo, int16_t genericType,
                                     void* buffer, int32_t bufferLength, int16_t& indicator) {
  if (fieldNo < 1 || fieldNo > ColumnCount() || !buffer) return -14;
  const TQvlColumnDef& c = Column(fieldNo);
  const int16_t level = FKeyOrder.Level;
  const int16_t code = c.ColumnType();
  const uint8_t* field = recordPtr + c.Position;
  const int32_t valueAt = FieldValueOffset(level, c.HasNullByte());
  // Starts with the column's rule. Several cases below widen it for values that mean "nothing",
  // such as block 0 or date 0.
  bool isNull = IsNullField(recordPtr, c, level);
  TFieldOut out(buffer, bufferLength);
  bool ok = false;
  // Picks between the two ANSI text forms. Callers test for forms 3 and 4 first, so anything but 3
  // means the form with a length byte.
  auto text = [&](const std::string& s) {
    return genericType == 3 ? out.Text(s) : out.ShortText(s);
  };
  switch (code) {
  case qctChar: {
    const uint8_t ch = field[0];
    switch (genericType) {
    case 0:
      ok = out.Value<uint8_t>(ch);
      break;
    case 1:
      ok = out.Value<int32_t>(ch);
      break;
    case 2:
      ok = out.Value<double>(ch);
      break;
    case 3:
      // The length is tested here because Text would cut the character away in a one-byte buffer
      // and still report success.
      ok = bufferLength >= 2 && out.Text(UpperIfLevel1(std::string(ch ? 1 : 0, char(ch)), level));
      break;
    case 4:
      ok = out.ShortText(UpperIfLevel1(std::string(ch ? 1 : 0, char(ch)), level));
      break;
    case 5:
      ok = out.WideText(AnsiToWide(std::string(ch ? 1 : 0, char(ch))));
      // Only in the wide form does a zero character make the field null in addition to the
      // column's rule.
      isNull = isNull || ch == 0;
      break;
    }
    break;
  }
  case qctString: {
    AnsiString s;
    GetAnsiString(recordPtr, fieldNo, s);
    // The native form copies the raw field, so the buffer must hold the full column size. The text
    // forms take shorter buffers and cut the text.
    if (genericType == 0)
      ok = out.Bytes(field, c.Size);
    else if (genericType == 3 || genericType == 4)
      ok = text(UpperIfLevel1(s, level));
    break;
  }
  case qctInt16:
  case qctByte: {
    int32_t v;
    if (code == qctInt16) {
      int16_t x;
      GetInt16(recordPtr, fieldNo, x);
      v = x;
    } else {
      uint8_t x;
      GetByteField(recordPtr, FIELD_ARGS, x);
      v = x;
    }
    if (genericType == 0)
      ok = code == qctInt16 ? out.Value<int16_t>(int16_t(v)) : out.Value<uint8_t>(uint8_t(v));
    else if (genericType == 1)
      ok = out.Value<int32_t>(v);
    else if (genericType == 2)
      ok = out.Value<double>(v);
    else if (genericType == 3 || genericType == 4)
      ok = text(IntText(v));
    break;
  }
  case qctFloat: {
    double v;
    GetDouble(recordPtr, fieldNo, v);
    const auto* number = dynamic_cast<const TQvlNumberColumnDef*>(&c);
    if (genericType == 0 || genericType == 2)
      ok = out.Value<double>(v);
    else if (genericType == 3)
      ok = out.Text(FloatToAnsiStr(15, v));
    else if (genericType == 4)
      ok = out.ShortText(FloatToAnsiStr(number ? number->Scale() : -1, v));
    break;
  }
  case qctBoolean: {
    uint8_t v;
    GetByteField(recordPtr, FIELD_ARGS, v);
    if (genericType == 0)
      ok = out.Value<uint8_t>(v);
    else if (genericType == 1)
      ok = out.Value<int32_t>(v);
    else if (genericType == 2)
      ok = out.Value<double>(v);
    else if (genericType == 3 || genericType == 4)
      ok = text(v ? "True" : "False");
    break;
  }
  case qctDate: {
    int32_t v;
    GetInt32Field(recordPtr, FIELD_ARGS, v);
    // Forms 0 and 1 both deliver the packed date, not a count of days.
    if (genericType == 0 || genericType == 1) {
      ok = out.Value<int32_t>(v);
    } else if (genericType == 2) {
      if (v == 0) {
        isNull = true;
        ok = out.Value<double>(0.0);
      } else if (IsValidPackedDate(v)) {
        ok = out.Value<double>(PackedDateToDateTime(v));
      }
    } else if (genericType == 3 || genericType == 4) {
      ok = text(v == 0 ? std::string() : PackedDateToText(v));
    }
    break;
  }
  case qctMemo:
  case qctWideMemo:
  case qctBlob: {
    int32_t block = LoadLE<int32_t>(field);
    // Block 0 counts as null. The numeric forms give the block index and the text forms just a
    // marker; for a blob the capitals show whether a block exists, "(BLOB)" with one and "(Blob)"
    // without.
    isNull = isNull || block == 0;
    if (genericType == 0 || genericType == 1)
      ok = out.Value<int32_t>(block);
    else if (genericType == 3 || genericType == 4)
      ok = text(code == qctBlob ? (block > 0 ? "(BLOB)" : "(Blob)") : (block > 0 ? "Memo" : ""));
    break;
  }
  case qctEnum: {
    uint8_t v;
    GetByteField(recordPtr, FIELD_ARGS, v);
    if (genericType == 0)
      ok = out.Value<uint8_t>(v);
    else if (genericType == 1)
      ok = out.Value<int32_t>(v);
    else if (genericType == 3 || genericType == 4)
      ok = text(Utf8ToAnsi(GetEnumString(fieldNo, v)));
    break;
  }
  case qctRecordId:
  case qctLink: {
    const int32_t v = LoadLE<int32_t>(field);
    // A link of 0 points to no record and is reported as null; a RecordId of 0 is not. The two
    // also differ in their forms: the double exists only for RecordId and the zero-terminated text
    // only for Link.
    if (code == qctLink) isNull = isNull || v == 0;
    if (genericType == 0 || genericType == 1)
      ok = out.Value<int32_t>(v);
    else if (genericType == 2 && code == qctRecordId)
      ok = out.Value<double>(v);
    else if ((genericType == 3 && code == qctLink) || genericType == 4)
      ok = text(IntText(v));
    break;
  }
  case qctRelation:
    // The record holds no value for a relation column. The numeric forms succeed without writing
    // to the buffer, and the text forms give an empty text.
    if (genericType <= 2)
      ok = true;
    else if (genericType == 3 || genericType == 4)
      ok = text("");
    else if (genericType == 5)
      ok = out.WideText(u"");
    break;
  case qctTime: {
    int64_t ticks = 0;
    GetTicks(recordPtr, fieldNo, ticks);
    if (genericType == 0)
      ok = out.Bytes(field, c.Size);
    else if (genericType == 1)
      ok = out.Value<int32_t>(int32_t(ticks / TicksPerMs));
    else if (genericType == 2)
      ok = out.Value<double>(double(ticks) / 8.64e11);
    else if (genericType == 3 || genericType == 4)
      ok = text(Utf8ToAnsi(TicksToTimeStr(4, ticks)));
    break;
  }
  case qctLongInt: {
    // The value is read behind the indicator byte, if the column has one. There is no double form
    // for LongInt, so form 2 ends in -14.
    const int32_t v = LoadLE<int32_t>(field + valueAt);
    if (genericType == 0 || genericType == 1)
      ok = out.Value<int32_t>(v);
    else if (genericType == 3 || genericType == 4)
      ok = text(IntText(v));
    break;
  }
  case qctDateTime: {
    TQvlTimeStamp stamp{};
    GetTimeStampField(recordPtr, FIELD_ARGS, stamp);
    if (genericType == 0) {
      ok = out.Bytes(field + valueAt, 8);
    } else if (genericType == 2) {
      // Without a date the double is 0.0 and the field counts as null, whatever its time part
      // holds.
      if (stamp.Date == 0) isNull = true;
      ok = out.Value<double>(stamp.Date == 0 ? 0.0 : QvlTimeStampToDateTime(stamp));
    } else if (genericType == 3 || genericType == 4) {
      ok = text(Utf8ToAnsi(QvlTimeStampToText(stamp, 2)));
    }
    break;
  }
  case qctWideString: {
    WideString w;
    GetWideString(recordPtr, fieldNo, w);
    if (genericType == 0) {
      ok = out.CountedWide(w);
    } else if (genericType == 3 || genericType == 4) {
      std::string low;
      // The ANSI forms keep the low byte of each 16-bit unit with no code page conversion: U+0041
      // gives 'A', U+20AC gives the byte AC. GetAsStringA converts through WideToAnsi instead.
      for (char16_t ch : w)
        low += char(uint8_t(ch));
      ok = text(low);
    } else if (genericType == 5) {
      ok = out.WideText(w);
    }
    break;
  }
  case qctInt64: {
    int64_t v;
    GetInt64(recordPtr, fieldNo, v);
    if (genericType == 0 || genericType == 6)
      ok = out.Value<int64_t>(v);
    else if (genericType == 1)
      ok = out.Value<int32_t>(int32_t(uint32_t(uint64_t(v))));
    else if (genericType == 3 || genericType == 4)
      ok = text(IntText(v));
    break;
  }
  case qctGuid: {
    TGUID g{};
    const bool assigned = GetGuid(recordPtr, fieldNo, g);
    const std::string s = assigned && !isNull ? GuidToString(g) : std::string();
    if (genericType == 0)
      ok = out.Bytes(field + valueAt, 16);
    else if (genericType == 3 || genericType == 4)
      ok = text(s);
    else if (genericType == 5)
      ok = assigned && !isNull ? out.CountedWide(Utf8ToWide(s)) : out.WideText(u"");
    break;
  }
  default:
    break;
  }
  // On failure the indicator is not set, so it may be read only after a result of 0.
  if (!ok) return -14;
  indicator = isNull ? 0 : 1;
  return 0;
}

#undef FIELD_ARGS

// ---- enumerations and column information ----------------------------------------------------

std::string TQvlRelation::GetEnumString(int16_t columnNo, int32_t value) {
  const auto* type = dynamic_cast<const TQvlEnumType*>(Column(columnNo).DataType);
  if (!type || value < 1 || value > type->ItemCount()) return {};
  return type->FindEnumName(value);
}

// The result 0 means that the name is unknown or the column is no enumeration; SetAsStringA relies
// on this to detect a failed lookup.
int32_t TQvlRelation::GetEnumValue(int16_t fieldNo, const std::string& name) {
  const auto* type = dynamic_cast<const TQvlEnumType*>(Column(fieldNo).DataType);
  int32_t value = 0;
  if (!type || !type->TryFindEnumValue(name, value)) return 0;
  return value;
}

std::string TQvlRelation::GetFieldName(int16_t fieldNo) {
  return Column(fieldNo).Name;
}
int32_t TQvlRelation::GetFieldPos(int16_t fieldNo) {
  return Column(fieldNo).Position;
}
int16_t TQvlRelation::GetFieldSize(int16_t fieldNo) {
  return Column(fieldNo).Size;
}
int16_t TQvlRelation::GetDataType(int16_t fieldNo) {
  return Column(fieldNo).ColumnType();
}
// Hands out the table's own definition with its const removed. The caller must not delete it, and
// changes made through it affect the table.
TQvlColumnDef* TQvlRelation::GetColumnDef(int16_t fieldNo) {
  return const_cast<TQvlColumnDef*>(&Column(fieldNo));
}
bool TQvlRelation::IsOptionSet(int16_t fieldNo, uint32_t option) {
  // True as soon as one bit of the mask is set, not only when all of them are.
  return (Column(fieldNo).Options & option) != 0;
}

// Compares column by column under each column's type, size and locale, not byte by byte over the
// record, and stops at the first difference. Field numbers start at 1.
bool TQvlRelation::RecordFieldsEqual(const uint8_t* recordPtr1, const uint8_t* recordPtr2) {
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const TQvlColumnDef& c = Column(i);
    if (CompareFields(recordPtr1 + c.Position, recordPtr2 + c.Position, c.ColumnType(), c.Size,
                      c.Size, c.Size, c.HasNullByte(), c.LocaleId(), 0, FKeyOrder.Level) != 0)
      return false;
  }
  return true;
}

// Sorts the types into a text family and an integer family, whose members are compatible among
// themselves. Float joins most integer kinds, Relation fits nothing, and the rest match only their
// own type. Byte with Enum is true, Float with Enum is false, Date with Date is true and Date with
// LongInt is false.
bool TQvlRelation::ColumnTypesCompatible(int16_t type1, int16_t type2) {
  auto family = [](int16_t t) -> int {
    switch (t) {
    case qctChar:
    case qctString:
    case qctMemo:
    case qctWideString:
    case qctWideMemo:
      return 1;
    case qctInt16:
    case qctByte:
    case qctEnum:
    case qctRecordId:
    case qctLink:
    case qctLongInt:
    case qctInt64:
      return 2;
    default:
      return 0;
    }
  };
  if (type1 == qctRelation || type2 == qctRelation) return false;
  const int f1 = family(type1), f2 = family(type2);
  if (f1 != 0 && f1 == f2) return true;
  // Like the integer family but without Enum, and with Float itself. Float has to be listed
  // because it belongs to no family.
  auto floatPartner = [](int16_t t) {
    return t == qctInt16 || t == qctFloat || t == qctByte || t == qctRecordId || t == qctLink ||
           t == qctLongInt || t == qctInt64;
  };
  if (type1 == qctFloat) return floatPartner(type2);
  if (type2 == qctFloat) return floatPartner(type1);
  return f1 == 0 && f2 == 0 && type1 == type2;
}

// ---- link and relation columns --------------------------------------------------------------

int32_t TQvlRelation::SetLinkFromText(uint8_t* buffer, int16_t fieldNo, const std::string& text) {
  const auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&Column(fieldNo));
  if (!link || link->LinkedRltnIdx < 1) {
    if (FServices) FServices->SetLastError(88, TQvlArgs{link ? link->LinkedTable : std::string()});
    return -88;
  }
  if (text.empty()) {
    SetLink(buffer, fieldNo, 0, true);
    return 0;
  }
  // Without services session 1 is used.
  const int16_t session = FServices ? FServices->SessionHdl() : 1;
  if (!RelationList().IsValidRelation(session, link->LinkedRltnIdx)) {
    if (FServices) FServices->SetLastError(88, TQvlArgs{link->LinkedTable});
    return -88;
  }
  TQvlRelation* target = RelationList().GetSessionRelation(session, link->LinkedRltnIdx);
  int16_t match = 0;
  int32_t id = target->FindIdInfo(text, match);
  if (id < 0) {
    // A failed lookup also empties the link, so the field does not keep pointing to the former
    // record.
    SetLink(buffer, fieldNo, 0, true);
    return id;
  }
  // No match: a new record is added to the linked table with the text as its key. It is built in
  // that table's own record buffer, whose content is overwritten. An error on the way returns
  // before SetLink, so the link field keeps its old value.
  if (id == 0) {
    uint8_t* work = target->RecBuffer();
    int32_t r = target->InitRecord(work, true);
    if (r < 0) return r;
    TQvlLongIndexInfo& key = target->ScratchKey(2);
    r = target->StringToIndex(target->IdIndexNo(), text, 1, ',', key);
    if (r < 0) return r;
    target->WriteIndexInfo(target->IdIndexNo(), key, work);
    r = target->AppendRecord(work, {});
    if (r < 0) return r;
    // The id is read after the append from the same buffer, so the append must have left the new
    // record's id there.
    target->GetRecordId(work, id);
  }
  SetLink(buffer, fieldNo, id, false);
  return id;
}

// Splits the text at '/' and adds one record to the link table per part, pairing this record's id
// with that of the related record. The buffer argument is unused: the own id comes from
// FRecBuffer, which must hold the current record. There is no result; on an error the loop ends
// and the pairs added before it stay.
void TQvlRelation::SetRelationFromText(uint8_t*, int16_t fieldNo, const std::string* text) {
  const auto* column = dynamic_cast<const TQvlAdlColumnDef*>(&Column(fieldNo));
  if (!column || column->LinkedRltnIdx < 1 || column->RelatedRltnIdx < 1 || !text) return;
  const int16_t session = FServices ? FServices->SessionHdl() : 1;
  if (!RelationList().IsValidRelation(session, column->LinkedRltnIdx) ||
      !RelationList().IsValidRelation(session, column->RelatedRltnIdx))
    return;
  TQvlRelation* linkTable = RelationList().GetSessionRelation(session, column->LinkedRltnIdx);
  TQvlRelation* related = RelationList().GetSessionRelation(session, column->RelatedRltnIdx);
  int32_t ownId = 0;
  GetRecordId(FRecBuffer.data(), ownId);
  std::string rest = *text;
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                 : rest.find_first_not_of(' '));
  size_t from = 0;
  // For "A/B" the parts start at 0 and 2, and from then becomes 4, past the length 3. The
  // comparison admits from equal to the length, which happens after a trailing slash and gives an
  // empty part.
  while (from <= rest.size()) {
    size_t slash = rest.find('/', from);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = TrimStrA(rest.substr(from, slash - from));
    from = slash + 1;
    // An empty part ends the whole list, so "A//B" links only A.
    if (part.empty()) break;
    TQvlLongIndexInfo& key = related->ScratchKey(2);
    int32_t relatedId = 0;
    if (related->StringToIndex(related->IdIndexNo(), part, 1, ',', key) >= 0 &&
        related->CheckIndexOpen(related->IdIndexNo(), false)) {
      TQvlIndexFile* index = related->GetIndexFile(related->IdIndexNo());
      TQvlLongIndexInfo& found = related->ScratchKey(1);
      // The search works on a copy in another scratch slot, because key is needed unchanged below
      // to fill a new record.
      found = key;
      found.DateiVerweis = 0;
      // Only result 3 is taken as a match. The search has then put the record's reference into
      // DateiVerweis, from which the id is read.
      if (related->FindSortInfo(related->IdIndexNo(), found, found) == 3) {
        relatedId = related->ReadRecordId(found.DateiVerweis);
      }
      (void)index;
    }
    // No related record has this key, so one is created in the related table's record buffer.
    // SetAutoNum must come before GetRecordId, which reads the number it has assigned.
    if (relatedId <= 0) {
      uint8_t* work = related->RecBuffer();
      if (related->InitRecord(work, false) < 0) break;
      related->WriteIndexInfo(related->IdIndexNo(), key, work);
      if (related->SetAutoNum(work) < 0) break;
      related->GetRecordId(work, relatedId);
      if (related->AppendRecord(work, {}) < 0) break;
    }
    uint8_t pair[8];
    // The pair is the own id followed by the related id, four little-endian bytes each. It serves
    // both as the search key and as the start of the new record.
    StoreLE<int32_t>(pair, ownId);
    StoreLE<int32_t>(pair + 4, relatedId);
    if (linkTable->GetIndexCount() > 3) {
      if (!linkTable->CheckIndexOpen(3, false)) break;
      TQvlIndexFile* index = linkTable->GetIndexFile(3);
      // The search for an existing pair is made only if index 3 has two levels and a link key as
      // its second item, which suits the eight bytes of pair.
      if (index && index->IndexDef().LevelCount == 2 &&
          index->IndexDef().Items[2].ColumnType == qctLinkKey) {
        // The pair already exists, so the part is skipped and no duplicate is added.
        if (linkTable->LocateRecord(pair, 3) > 0) continue;
      }
    }
    std::vector<uint8_t> record(size_t(linkTable->RecordSize()), 0);
    // The two ids must be the first fields of the link table, as the pair is copied to the start
    // of the record and the rest stays zero. The minimum keeps the copy inside a record shorter
    // than 8 bytes.
    std::memcpy(record.data(), pair, std::min<size_t>(8, record.size()));
    linkTable->AppendRecord(record.data(), {});
  }
}
