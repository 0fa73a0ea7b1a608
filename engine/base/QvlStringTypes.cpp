/*
 * Stores, reads, converts, compares and joins values of one character and of ANSI or UTF-16 texts.
 * The type object holds the layout and the collation, while the value holds only bytes, so a value
 * must be read with the type that laid it out. String setters end in StoreChars, which sizes the
 * buffer, then writes the characters, the length and the null indicator; readers find the bytes
 * through Stored and GetLength. The same code serves an owned buffer and a reference into a
 * record, but only the owned buffer can grow. Operations whose result may be one of their operands
 * read the texts before they touch the result.
 */
#include "QvlStringTypes.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "hvBytes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// True for String and Memo alike, as both are TQvlAnsiStringType; a null pointer gives false.
bool IsAnsiStringType(const TQvlDataType* t) {
  return dynamic_cast<const TQvlAnsiStringType*>(t) != nullptr;
}
bool IsAnyStringType(const TQvlDataType* t) {
  return StringTypeOf(t) != nullptr;
}
} // namespace

// ---- Char ------------------------------------------------------------------------------

std::string TQvlCharType::GetSqlName() const {
  return FNullable ? "CHAR(1)" : "CHAR(1) NOT NULL";
}

bool TQvlCharType::IsValueOfType(const TQvlDataValue& value) const {
  return value.Code() == 0;
}

// The default of a nullable character is null; otherwise it is a zero byte.
void TQvlCharType::GetDefault(TQvlDataValue& value) const {
  if (FNullable)
    SetNull(value);
  else
    SetAnsiString(value, "", 0);
}

void TQvlCharType::GetMaximum(TQvlDataValue& value) const {
  const char c = static_cast<char>(254);
  SetAnsiString(value, &c, 1);
}

void TQvlCharType::GetMinimum(TQvlDataValue& value) const {
  GetDefault(value);
}

void TQvlCharType::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  // A reference is copied as a reference: the target then points at the same bytes, and no
  // character is copied.
  if (value.IsReference()) {
    target.ReleaseStorage();
    target.ColumnType = value.ColumnType;
    target.Data = value.Data;
    return;
  }
  // An owned target drops its former content first. A reference target is kept, so the bytes go
  // into the field it refers to.
  if (target.ColumnType != 0 && !target.IsReference()) target.ReleaseStorage();
  // Exactly the field's bytes: a reference target may be a one-byte field in a record.
  std::memcpy(target.Field(), value.Field(), static_cast<size_t>(GetDataSize()));
}

void TQvlCharType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                          const TQvlDataType* otherType) const {
  // A false result means the prologue has left nothing more to do here.
  if (!AssignPrologue(value, other, otherType)) return;
  const AnsiString text = otherType->GetAnsiString(other);
  SetAnsiString(value, text.data(), static_cast<int32_t>(text.size()));
}

// The indicator is the second byte, after the character, whatever the level: 1 assigned, 0 null. A
// type that is not nullable has no such byte, so FNullable must be tested before the byte is read.
bool TQvlCharType::IsNull(const TQvlDataValue& value) const {
  return FNullable && value.Field()[1] == 0;
}

void TQvlCharType::SetNull(TQvlDataValue& value) const {
  // Raised before anything is released, so a refused call leaves the value as it was.
  if (!FNullable) RaiseNotNullable();
  if (value.ColumnType != 0 && !value.IsReference()) value.ReleaseStorage();
  value.Field()[1] = 0;
}

// Keeps the first character and silently drops the rest; a length of 0 stores a zero byte and does
// not read chars. A nullable value becomes assigned even when the text is empty.
void TQvlCharType::SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const {
  if (value.ColumnType != 0 && !value.IsReference()) value.ReleaseStorage();
  value.Field()[0] = length > 0 ? static_cast<uint8_t>(chars[0]) : 0;
  if (FNullable) value.Field()[1] = 1;
}

AnsiString TQvlCharType::GetAnsiString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  return AnsiString(1, static_cast<char>(value.Field()[0]));
}

bool TQvlCharType::CanCompareTo(const TQvlDataType* other) const {
  return other->ColumnType() == qctChar;
}

// Bytes are compared as unsigned numbers, without collation, and the options are ignored: byte 233
// ranks above 'z' (122). The other value's field is read directly, so its type must be one that
// CanCompareTo accepts.
int TQvlCharType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                            const TQvlDataType* otherType, TStrCmpOptions) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  const uint8_t a = value.Field()[0], b = other.Field()[0];
  return a < b ? qcrLess : a == b ? qcrEqual : qcrGreater;
}

bool TQvlCharType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  return other->ColumnType() == qctChar || IsAnsiStringType(other) ||
         TQvlDataType::CanConvertFrom(other, explicitly);
}

WideString TQvlCharType::ConvertToString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  return WideString(1, static_cast<char16_t>(value.Field()[0]));
}

void TQvlCharType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  if (!text) {
    SetNullOrDefault(this, value);
    return;
  }
  // Stricter than SetAnsiString: a text of two or more units raises an error instead of being cut.
  if (text->size() > 1) throw EConvertError("String too long");
  SetAnsiString(value, WideToAnsi(*text));
}

// Of two character types the nullable one wins, so that nulls of either side fit the result. A
// string type takes precedence over a character.
const TQvlDataType* TQvlCharType::GetSuperType(const TQvlDataType* other) const {
  if (other->ColumnType() == qctChar) return other->Nullable() && !FNullable ? other : this;
  if (IsAnyStringType(other)) return other;
  return nullptr;
}

// ---- strings: common -------------------------------------------------------------------

TQvlStringType::TQvlStringType(int16_t columnType, bool nullable, int32_t maxLength,
                               std::string collation, int16_t level)
    : TQvlDataType(columnType, level, nullable),
      FMaxLength(maxLength <= 0 || columnType == qctMemo || columnType == qctWideMemo ? Unbounded
                                                                                      : maxLength),
      FCollationName(std::move(collation)) {
  // A length of 0 or less, or a memo column type, has become Unbounded above. Such a type gets a
  // 4-byte length prefix and keeps FRoomSize at 0, so room must be worked out from the text
  // itself.
  if (FMaxLength != Unbounded) {
    const int32_t limit = IsWide() ? MaxWideLength : MaxAnsiLength;
    if (FMaxLength > limit) throw EQvlEngine(189, {FMaxLength, 1, limit});
    FPrefixSize = StandardLayout(columnType, FMaxLength).PrefixSize;
    FRoomSize = FMaxLength * CharSize();
  } else {
    FPrefixSize = 4;
  }
  // Fills the locale and the compare options that comparing, matching and case mapping use later.
  if (!ParseCollationName(FCollationName, FLocaleId, FStrCmpOptions))
    throw EQvlEngine(138, {FCollationName});
}

TQvlStringType::TQvlStringType(int16_t columnType, bool nullable, const TQvlStringLayout& layout,
                               std::string collation, int16_t level)
    : TQvlDataType(columnType, level, nullable), FMaxLength(layout.MaxLength),
      FPrefixSize(layout.PrefixSize), FRoomSize(layout.RoomSize),
      FCollationName(std::move(collation)) {
  // Unlike in the other constructor, a maximum of 0 stays bounded here: a WideString payload of 2
  // bytes has room for its prefix alone and holds only the empty text.
  const int32_t limit = IsWide() ? MaxWideLength : MaxAnsiLength;
  if (FMaxLength < 0 || FMaxLength > limit) throw EQvlEngine(189, {FMaxLength, 1, limit});
  if (!ParseCollationName(FCollationName, FLocaleId, FStrCmpOptions))
    throw EQvlEngine(138, {FCollationName});
}

// The prefix is the smallest that can count maxLength, except that wide texts use at least 2
// bytes. A String of 255 gives prefix 1 and room 255, a String of 256 gives prefix 2 and room 256,
// and a WideString of 10 gives prefix 2 and room 20.
TQvlStringLayout TQvlStringType::StandardLayout(int16_t columnType, int32_t maxLength) {
  const bool wide = columnType == qctWideString || columnType == qctWideMemo;
  const int32_t prefix = maxLength > 65535 ? 4 : !wide && maxLength < 256 ? 1 : 2;
  return {prefix, maxLength * (wide ? 2 : 1), maxLength};
}

TQvlStringLayout TQvlStringType::FieldLayout(int16_t columnType, int32_t payload) {
  // The maximum is payload / 2 - 1, as the prefix takes the space of one unit. Payload 22 gives
  // room 20 for 10 units; payload 23 gives room 21, still for 10 units.
  if (columnType == qctWideString) return {2, payload - 2, payload / 2 - 1};
  if (payload == 1) return {0, 1, 1}; // one character, no count
  // Payload 256 gives prefix 1 and 255 characters; payload 257 gives prefix 2 and again 255. The
  // length alone therefore does not tell the layout. Payload 0 gives room -1, which GetFieldType
  // rejects.
  const int32_t prefix = payload <= 256 ? 1 : 2;
  return {prefix, payload - prefix, payload - prefix};
}

// Unbounded types count as standard because they have no fixed room to compare.
bool TQvlStringType::HasStandardLayout() const {
  return !Bounded() || Layout() == StandardLayout(FColumnType, FMaxLength);
}

const TQvlDataType* TQvlStringType::GetFieldType(int16_t columnType, bool nullable,
                                                 int32_t fieldSize, const std::string& collation,
                                                 int16_t level) {
  // A nullable field spends one byte on its indicator, which is not part of the payload.
  const TQvlStringLayout layout = FieldLayout(columnType, fieldSize - (nullable ? 1 : 0));
  if (layout.RoomSize < 0) // too small for even the length prefix
    throw EQvlEngine(
        189, {layout.MaxLength, 1, columnType == qctWideString ? MaxWideLength : MaxAnsiLength});
  // The standard type is used only if its layout agrees in every part. A String payload of 257 has
  // prefix 2 where the standard for 255 characters has 1, so it needs a layout type. A maximum of
  // 0 must not go to GetStringType, since the length constructor takes 0 as unbounded.
  if (layout.MaxLength > 0 && layout == StandardLayout(columnType, layout.MaxLength))
    return GetStringType(columnType, nullable, layout.MaxLength, collation, level);
  return GetLayoutType(columnType, nullable, layout, collation, level);
}

int16_t TQvlStringType::GetDataSize() const {
  // A 16-bit size: for unbounded types (Memo) the value has no meaning, but it is computed
  // without overflowing.
  const int64_t room = Bounded() ? FRoomSize : int64_t(FMaxLength) * CharSize();
  return static_cast<int16_t>(FPrefixSize + room + (FNullable ? 1 : 0));
}

const TQvlDataType* TQvlStringType::GetNullableType(bool nullable) const {
  if (nullable == FNullable) return this;
  // A layout that differs from the standard has to be passed on whole; rebuilt from its length
  // alone, the type would look for characters and indicator at other offsets than the field has.
  if (!HasStandardLayout())
    return GetLayoutType(FColumnType, nullable, Layout(), FCollationName, FLevel);
  // Unbounded types pass 0, which the length constructor turns back into Unbounded.
  return GetStringType(FColumnType, nullable, Bounded() ? FMaxLength : 0, FCollationName, FLevel);
}

// The level can move the indicator of a bounded nullable type: at 5 it follows the room, at 6 it
// comes before the length. Bytes written under one of these types cannot be read under the other.
const TQvlDataType* TQvlStringType::GetLevelType(int16_t level) const {
  if (level == FLevel) return this;
  if (!HasStandardLayout())
    return GetLayoutType(FColumnType, FNullable, Layout(), FCollationName, level);
  return GetStringType(FColumnType, FNullable, Bounded() ? FMaxLength : 0, FCollationName, level);
}

// Does nothing for a value without storage or a type that is not nullable. The back indicator has
// a fixed place after the full room, not after the text: with prefix 1 and room 10 it is byte 11,
// however short the text.
void TQvlStringType::SetIndicator(TQvlDataValue& value, bool assigned) const {
  uint8_t* p = Stored(value);
  if (!p) return;
  if (FrontIndicator())
    p[0] = assigned ? 1 : 0;
  else if (BackIndicator())
    p[FPrefixSize + FRoomSize] = assigned ? 1 : 0;
}

void TQvlStringType::Reserve(TQvlDataValue& value, int32_t chars) const {
  // A reference points at memory this type does not own, so its field must already have the full
  // room.
  if (value.IsReference()) return;
  // Bounded types take their full room at once and never grow again. Unbounded ones take room for
  // at least 80 characters: a nullable Memo starts with 4 + 1 + 80 = 85 bytes.
  const int64_t room = Bounded() ? FRoomSize : int64_t(std::max(chars, 80)) * CharSize();
  const int64_t needed = FPrefixSize + (FNullable ? 1 : 0) + room;
  auto& buf = value.Ansi;
  if (buf.YSize >= needed) return;
  // The result goes to a separate pointer, because a failed realloc leaves the old block valid and
  // the value must still own it when the exception leaves.
  auto* grown = static_cast<uint8_t*>(std::realloc(buf.YStr, static_cast<size_t>(needed)));
  if (!grown) throw EOutOfMemory("Out of memory");
  // Only the added bytes are cleared. In a new buffer this makes the length 0 and the indicator 0,
  // so a nullable value starts out as null.
  std::memset(grown + buf.YSize, 0, static_cast<size_t>(needed - buf.YSize));
  buf.YStr = grown;
  buf.YSize = static_cast<int32_t>(needed);
}

// The value must already have storage, as Stored is not tested for null, and length must fit the
// prefix. Callers run Reserve first and cut the length to FMaxLength.
void TQvlStringType::SetStoredLength(TQvlDataValue& value, int32_t length) const {
  uint8_t* p = Stored(value) + (FrontIndicator() ? 1 : 0);
  switch (PrefixSize()) {
  case 0: // the character itself tells the length: a zero byte is the empty text
    if (length == 0) p[0] = 0;
    break;
  case 1:
    p[0] = static_cast<uint8_t>(length);
    break;
  case 2:
    StoreLE<uint16_t>(p, static_cast<uint16_t>(length));
    break;
  default:
    StoreLE<int32_t>(p, length);
    break;
  }
}

// Reads the count as stored, without a limit; the pointer must not be null. The overload that
// takes a value copes with missing storage and cuts the count to FMaxLength.
int32_t TQvlStringType::GetLength(const uint8_t* stored) const {
  const uint8_t* p = stored + (FrontIndicator() ? 1 : 0);
  switch (PrefixSize()) {
  case 0:
    return p[0] != 0 ? 1 : 0;
  case 1:
    return p[0];
  case 2:
    return LoadLE<uint16_t>(p);
  default:
    return LoadLE<int32_t>(p);
  }
}

int32_t TQvlStringType::GetLength(const TQvlDataValue& value) const {
  const uint8_t* p = Stored(value);
  // The cut keeps readers inside the room when a record holds a larger count: a prefix byte of 200
  // in a String of 10 is read as 10.
  return p ? std::min(GetLength(p), FMaxLength) : 0;
}

// The common end of the string setters. The count is cut before Reserve, so a bounded buffer is
// never overrun, and text that is too long is shortened without an error. A null chars is allowed
// when the count is 0.
void TQvlStringType::StoreChars(TQvlDataValue& value, const void* chars, int32_t count) const {
  Claim(value);
  count = std::clamp(count, 0, FMaxLength);
  Reserve(value, count);
  // memmove: the characters may come from this very buffer.
  if (count > 0) std::memmove(Stored(value) + CharsOffset(), chars, size_t(count) * CharSize());
  // Written after the characters: without a prefix, the length 0 is stored by zeroing the
  // character itself, and a length of 1 needs no write at all.
  SetStoredLength(value, count);
  SetIndicator(value, true);
}

// Appends one zero character if the text is still below the maximum length, and leaves a full text
// alone. Reserve may move the buffer, so Stored is asked for again afterwards.
void TQvlStringType::GetMaximumFill(TQvlDataValue& value) const {
  const int32_t length = GetLength(value);
  if (length >= FMaxLength) return;
  Reserve(value, length + 1);
  std::memset(Stored(value) + CharsOffset() + length * CharSize(), 0, CharSize());
  SetStoredLength(value, length + 1);
}

void TQvlStringType::GetDefault(TQvlDataValue& value) const {
  StoreChars(value, nullptr, 0);
}

void TQvlStringType::GetMaximum(TQvlDataValue& value) const {
  StoreChars(value, nullptr, 0);
  GetMaximumFill(value);
}

void TQvlStringType::GetMinimum(TQvlDataValue& value) const {
  // Only nullable types above level 3 have null as their minimum; the others use the empty text.
  if (FNullable && FLevel > 3)
    SetNull(value);
  else
    StoreChars(value, nullptr, 0);
}

// Counts the bytes in use, not the room: a nullable WideString with 3 units takes 1 + 6 + 2 = 9
// bytes. GetDataSize gives the full fixed size instead.
int32_t TQvlStringType::GetSize(const TQvlDataValue& value) const {
  return (FNullable ? 1 : 0) + GetLength(value) * CharSize() + SizeByteCount();
}

void TQvlStringType::SetReference(TQvlDataValue& value, TQvlDataValue& other,
                                  const TQvlDataType*) const {
  // If the other value is itself a reference, its referent is passed on, so references do not form
  // chains.
  SetReference(value, Stored(other));
}

void TQvlStringType::DoneValue(TQvlDataValue& value) const {
  value.ReleaseStorage();
}

bool TQvlStringType::IsNull(const TQvlDataValue& value) const {
  if (!FNullable) return false;
  const uint8_t* p = Stored(value);
  // A nullable value that has never been given storage counts as null.
  if (!p) return true;
  if (FrontIndicator()) return p[0] == 0;
  return p[FPrefixSize + FRoomSize] == 0;
}

// Clears only the indicator; an earlier length and its characters stay in the buffer. Readers such
// as GetAnsiString and GetLength do not look at the indicator, so callers have to ask IsNull
// first.
void TQvlStringType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) RaiseNotNullable();
  Claim(value);
  const bool fresh = Stored(value) == nullptr;
  Reserve(value, GetLength(value));
  // A new buffer gets a valid length too, since GetLength may be called on a null value.
  if (fresh) SetStoredLength(value, 0);
  SetIndicator(value, false);
}

WideString TQvlStringType::ConvertToString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  return GetWideString(value);
}

void TQvlStringType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  // No text means the empty text here, even in a nullable type, whereas TQvlCharType makes the
  // value null in that case.
  if (!text)
    SetWideString(value, WideString());
  else
    SetWideString(value, *text);
}

const TQvlDataType* TQvlStringType::GetResultDataType(TQvlDataUnaryOperator op) const {
  return op == duoStringUpper || op == duoStringLower ? this : nullptr;
}

// The casts are unchecked: both arguments must be string types, which GetResultDataTypeWith makes
// sure of before it calls. The result is nullable if either operand is.
const TQvlDataType* TQvlStringType::ConcatResultType(const TQvlDataType* type1,
                                                     const TQvlDataType* type2) const {
  const auto* s1 = static_cast<const TQvlStringType*>(type1);
  const auto* s2 = static_cast<const TQvlStringType*>(type2);
  const bool nullable = s1->Nullable() || s2->Nullable();
  const bool wide = IsWide();
  // One memo operand makes the result a memo, which has no limit. This must come before the
  // addition below, where Unbounded would count as a length.
  if (s1->IsMemo() || s2->IsMemo())
    return GetStringType(wide ? qctWideMemo : qctMemo, nullable, 0, FCollationName, FLevel);
  const int64_t limit = wide ? MaxWideLength : MaxAnsiLength;
  // Added in 64 bits and cut to the limit: two Strings of 20000 give 32764, not 40000.
  const int64_t length = std::min<int64_t>(int64_t(s1->MaxLength()) + s2->MaxLength(), limit);
  return GetStringType(wide ? qctWideString : qctString, nullable, static_cast<int32_t>(length),
                       FCollationName, FLevel);
}

const TQvlDataType* TQvlStringType::GetResultDataTypeWith(TQvlDataBinaryOperator op,
                                                          const TQvlDataType* type1,
                                                          const TQvlDataType* type2) const {
  if (op != dboPlus) return nullptr;
  // A wide type joins any two string types, an ANSI type only two ANSI ones. For a mixed pair the
  // wide type must be asked; the ANSI type answers null.
  if (IsWide()) {
    if (!IsAnyStringType(type1) || !IsAnyStringType(type2)) return nullptr;
  } else if (!IsAnsiStringType(type1) || !IsAnsiStringType(type2)) {
    return nullptr;
  }
  return ConcatResultType(type1, type2);
}

void TQvlStringType::CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value,
                                   const TQvlDataValue& argument,
                                   const TQvlDataType* argType) const {
  if (op != duoStringUpper && op != duoStringLower) {
    TQvlDataType::CalculateWith(op, value, argument, argType);
    return;
  }
  const bool isNull = argType->IsNull(argument);
  // Read the argument before the result is touched: they may be the same value.
  WideString wide;
  AnsiString ansi;
  if (!isNull) {
    if (IsWide())
      wide = argType->GetWideString(argument);
    else
      ansi = argType->GetAnsiString(argument);
  }
  // A reference is dropped first, since StoreChars would otherwise write the result into the
  // record it points at.
  if (value.IsReference()) value.ReleaseStorage();
  Claim(value);
  if (isNull) {
    SetNullOrDefault(this, value);
    return;
  }
  const bool upper = op == duoStringUpper;
  if (IsWide()) {
    // The mapped text is stored by its own size, which need not equal the argument's; StoreChars
    // cuts it if it exceeds the maximum.
    const WideString mapped = upper ? LocaleUpperW(wide, FLocaleId) : LocaleLowerW(wide, FLocaleId);
    StoreChars(value, mapped.data(), static_cast<int32_t>(mapped.size()));
  } else {
    const AnsiString mapped = upper ? LocaleUpperA(ansi, FLocaleId) : LocaleLowerA(ansi, FLocaleId);
    StoreChars(value, mapped.data(), static_cast<int32_t>(mapped.size()));
  }
}

// This type decides only whether the texts are joined as wide or ANSI; resultType lays out the
// result and may cut it. A null operand makes the whole result null, or the default if resultType
// is not nullable.
void TQvlStringType::CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                                   const TQvlDataValue& value2, TQvlDataValue& result,
                                   const TQvlDataType* type1, const TQvlDataType* type2,
                                   const TQvlDataType* resultType) const {
  if (op != dboPlus) {
    TQvlDataType::CalculateWith(op, value1, value2, result, type1, type2, resultType);
    return;
  }
  if (type1->IsNull(value1) || type2->IsNull(value2)) {
    SetNullOrDefault(resultType, result);
    return;
  }
  // Both texts are read before the result is rebuilt: it may be one of the operands, a
  // reference, or a buffer laid out for another type.
  if (IsWide()) {
    const WideString joined = type1->GetWideString(value1) + type2->GetWideString(value2);
    result.ReleaseStorage();
    resultType->SetWideString(result, joined);
  } else {
    const AnsiString joined = type1->GetAnsiString(value1) + type2->GetAnsiString(value2);
    result.ReleaseStorage();
    resultType->SetAnsiString(result, joined);
  }
}

// A nullable String field of 21 bytes has a payload of 20, of which 1 byte is the prefix, so it
// holds 19 characters. The level has no influence, as the indicator takes one byte at either end.
int32_t TQvlStringType::CalcMaxLength(int16_t columnType, bool nullable, int16_t,
                                      int32_t fieldSize) {
  return FieldLayout(columnType, fieldSize - (nullable ? 1 : 0)).MaxLength;
}

bool TQvlStringType::IsSupportedCollation(const std::string& name) {
  uint32_t locale;
  TStrCmpOptions options;
  return ParseCollationName(name, locale, options);
}

// ---- ANSI strings ----------------------------------------------------------------------

std::string TQvlAnsiStringType::GetSqlName() const {
  if (FColumnType == qctMemo) return "LONGVARCHAR";
  std::string name = "VARCHAR(" + IntText(FMaxLength) + ")";
  if (!FCollationName.empty()) name += " COLLATE " + FCollationName;
  return name;
}

void TQvlAnsiStringType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                                const TQvlDataType* otherType) const {
  if (&value == &other) return;
  if (!AssignPrologue(value, other, otherType)) return;
  // ANSI texts are copied straight from the source's bytes, without a temporary string or a code
  // page conversion. The offset and length must come from the source type, because its prefix and
  // indicator may lie differently.
  if (const auto* a = dynamic_cast<const TQvlAnsiStringType*>(otherType)) {
    const int32_t length = a->GetLength(other);
    StoreChars(value, Stored(other) + a->CharsOffset(), length);
    return;
  }
  const AnsiString text = otherType->GetAnsiString(other);
  SetAnsiString(value, text.data(), static_cast<int32_t>(text.size()));
}

void TQvlAnsiStringType::SetAnsiString(TQvlDataValue& value, const char* chars,
                                       int32_t length) const {
  StoreChars(value, chars, length);
}

AnsiString TQvlAnsiStringType::GetAnsiString(const TQvlDataValue& value) const {
  const uint8_t* p = Stored(value);
  if (!p) return {};
  return AnsiString(reinterpret_cast<const char*>(p + CharsOffset()), GetLength(value));
}

// The text has no terminating zero, so the pointer is only useful together with GetLength. It
// points into the value's storage and is valid only until that storage is changed or released.
const char* TQvlAnsiStringType::GetPAnsiChar(const TQvlDataValue& value) const {
  const uint8_t* p = Stored(value);
  return p ? reinterpret_cast<const char*>(p + CharsOffset()) : "";
}

void TQvlAnsiStringType::SetWideString(TQvlDataValue& value, const char16_t* units,
                                       int32_t length) const {
  SetAnsiString(value, WideToAnsi(std::u16string_view(units, length)));
}

void TQvlAnsiStringType::SetAsWideString(TQvlDataValue& value, const WideString& text) const {
  // The cut counts UTF-16 units; StoreChars cuts once more by bytes, in case the conversion yields
  // more bytes than units.
  const auto cut = std::u16string_view(text).substr(0, static_cast<size_t>(FMaxLength));
  SetAnsiString(value, WideToAnsi(cut));
}

WideString TQvlAnsiStringType::GetWideString(const TQvlDataValue& value) const {
  return AnsiToWide(GetAnsiString(value));
}

bool TQvlAnsiStringType::CanCompareTo(const TQvlDataType* other) const {
  return IsAnsiStringType(other);
}

// Locale and collation options come from this type, not from the other one, so swapping the
// operands can change the outcome when their collations differ. Adding 2 brings the comparison's
// result onto the scale of the qcr codes.
int TQvlAnsiStringType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                                  const TQvlDataType* otherType, TStrCmpOptions options) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  // Two ANSI texts are compared where their characters lie (a record, a literal), without
  // copies: filters compare once per record.
  const std::string_view a(GetPAnsiChar(value), size_t(GetLength(value)));
  if (const auto* text = dynamic_cast<const TQvlAnsiStringType*>(otherType))
    return LocaleCompareA(a,
                          std::string_view(text->GetPAnsiChar(other), size_t(text->GetLength(other))),
                          options | FStrCmpOptions, FLocaleId) +
           2;
  const AnsiString b = otherType->GetAnsiString(other);
  return LocaleCompareA(a, b, options | FStrCmpOptions, FLocaleId) + 2;
}

bool TQvlAnsiStringType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  // Assign copies ANSI bytes unconverted, so without an explicit request this test passes only
  // texts of the same locale. The base class decides the remaining cases.
  if (const auto* a = dynamic_cast<const TQvlAnsiStringType*>(other))
    if (explicitly || a->LocaleId() == FLocaleId) return true;
  return TQvlDataType::CanConvertFrom(other, explicitly);
}

void TQvlAnsiStringType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                                     const TQvlDataType* otherType) const {
  // Assign returns at once when both are the same value, so a conversion in place goes through a
  // fresh value. The old content is released by the type that laid it out, and only after it has
  // been read.
  if (&value == &other) {
    TQvlDataValue fresh;
    ConvertFrom(fresh, other, otherType);
    otherType->DoneValue(value);
    value = std::move(fresh);
    return;
  }
  // Values that are neither strings nor characters are stored as their text form. Their nulls go
  // on to Assign, so that no text is made from a null.
  if (!IsAnyStringType(otherType) && otherType->ColumnType() != qctChar &&
      !otherType->IsNull(other)) {
    SetWideString(value, otherType->ConvertToString(other));
    return;
  }
  Assign(value, other, otherType);
}

const TQvlDataType* TQvlAnsiStringType::GetSuperType(const TQvlDataType* other) const {
  const auto* a = dynamic_cast<const TQvlAnsiStringType*>(other);
  if (!a) return nullptr;
  return a->MaxLength() > FMaxLength ? a : this;
}

// A null on either side never matches. The pattern is read through its own type, but the locale
// and options are those of this type; the three special characters are narrowed to one byte each.
bool TQvlAnsiStringType::Matches(const TQvlDataValue& value, const TQvlDataValue& pattern,
                                 const TQvlDataType* patternType, char16_t escape, char16_t multi,
                                 char16_t single) const {
  if (IsNull(value) || patternType->IsNull(pattern)) return false;
  return WildcardMatchA(GetAnsiString(value), patternType->GetAnsiString(pattern),
                        static_cast<char>(escape), static_cast<char>(multi),
                        static_cast<char>(single), FStrCmpOptions, FLocaleId);
}

// ---- wide strings ----------------------------------------------------------------------

std::string TQvlWideStringType::GetSqlName() const {
  if (FColumnType == qctWideMemo) return "LONGVARWCHAR";
  return "VARWCHAR(" + IntText(FMaxLength) + ")";
}

void TQvlWideStringType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                                const TQvlDataType* otherType) const {
  if (&value == &other) return;
  if (!AssignPrologue(value, other, otherType)) return;
  // Between wide types the units are copied directly, with the offset and length taken from the
  // source type, whose layout may differ.
  if (const auto* w = dynamic_cast<const TQvlWideStringType*>(otherType)) {
    StoreChars(value, Stored(other) + w->CharsOffset(), w->GetLength(other));
    return;
  }
  SetWideString(value, otherType->GetWideString(other));
}

void TQvlWideStringType::SetAnsiString(TQvlDataValue& value, const char* chars,
                                       int32_t length) const {
  SetWideString(value, AnsiToWide(std::string_view(chars, length)));
}

// Goes through a wide copy, so each call allocates; there is no ANSI text in the buffer to point
// at.
AnsiString TQvlWideStringType::GetAnsiString(const TQvlDataValue& value) const {
  return WideToAnsi(GetWideString(value));
}

void TQvlWideStringType::SetWideString(TQvlDataValue& value, const char16_t* units,
                                       int32_t length) const {
  StoreChars(value, units, length);
}

WideString TQvlWideStringType::GetWideString(const TQvlDataValue& value) const {
  const uint8_t* p = Stored(value);
  if (!p) return {};
  WideString text(GetLength(value), u'\0');
  // Copied as bytes because the units may lie at an odd address: with an indicator in front and a
  // 2-byte prefix they start at offset 3.
  std::memcpy(text.data(), p + CharsOffset(), text.size() * 2);
  return text;
}

const uint8_t* TQvlWideStringType::GetCharPtr(const TQvlDataValue& value) const {
  const uint8_t* p = Stored(value);
  // Null when the value has no storage, unlike GetPAnsiChar, which then gives an empty text. The
  // units have no terminator, so GetLength is needed to read them.
  return p ? p + CharsOffset() : nullptr;
}

// Wider than the ANSI rule: ANSI texts are accepted too and are converted in CompareTo. A mixed
// comparison therefore has to be asked of the wide type.
bool TQvlWideStringType::CanCompareTo(const TQvlDataType* other) const {
  return IsAnyStringType(other);
}

int TQvlWideStringType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                                  const TQvlDataType* otherType, TStrCmpOptions options) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  const WideString a = GetWideString(value), b = otherType->GetWideString(other);
  return LocaleCompareW(a, b, options | FStrCmpOptions, FLocaleId) + 2;
}

bool TQvlWideStringType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  // Accepts ANSI and wide sources alike; a different locale passes this test only on explicit
  // request.
  if (const auto* s = StringTypeOf(other))
    if (explicitly || s->LocaleId() == FLocaleId) return true;
  return TQvlDataType::CanConvertFrom(other, explicitly);
}

const TQvlDataType* TQvlWideStringType::GetSuperType(const TQvlDataType* other) const {
  const auto* s = StringTypeOf(other);
  if (!s) return nullptr;
  return s->MaxLength() > FMaxLength ? s : this;
}

bool TQvlWideStringType::Matches(const TQvlDataValue& value, const TQvlDataValue& pattern,
                                 const TQvlDataType* patternType, char16_t escape, char16_t multi,
                                 char16_t single) const {
  // As in the ANSI version, a null on either side gives no match, and the collation is that of
  // this type, not of the pattern's.
  if (IsNull(value) || patternType->IsNull(pattern)) return false;
  return WildcardMatchW(GetWideString(value), patternType->GetWideString(pattern), escape, multi,
                        single, FStrCmpOptions, FLocaleId);
}
