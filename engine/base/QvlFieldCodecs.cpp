/*
 * Moves typed values in and out of the fields of a record buffer. Apart from Char and AutoInc
 * fields, the typed routines take one path: add the offset, test or write the null indicator, then
 * load or store at FieldValueOffset, so the table level counts only through the two offset
 * helpers. Text counts and time units are chosen by the payload, the field size less its indicator
 * byte, so the reader and the writer of a kind must choose alike. FieldIsNull and SetFieldNull
 * work from the column type instead and deliver no value. No state is kept between calls.
 */
#include "QvlFieldCodecs.h"

#include "hvBytes.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// A field without an indicator counts as set, so its zeros are delivered as a value unless the
// reader tests for them itself, as GetTimeStampField does.
bool IndicatorSet(const uint8_t* field, int32_t size, int16_t level, bool hasIndicator) {
  const int32_t at = FieldIndicatorOffset(size, level, hasIndicator);
  return at < 0 || field[at] != 0;
}

// Does nothing for a field without an indicator; there the caller must show null by the zeros it
// stores.
void WriteIndicator(uint8_t* field, int32_t size, int16_t level, bool hasIndicator, bool isNull) {
  const int32_t at = FieldIndicatorOffset(size, level, hasIndicator);
  if (at >= 0) field[at] = isNull ? 0 : 1;
}

// Reads a fixed-size number; a null field delivers 0.
template <class T>
bool GetNumber(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
               bool hasIndicator, T& result) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) {
    // The result is reset so that a caller ignoring the answer does not go on with an old value.
    result = T{};
    return false;
  }
  result = LoadLE<T>(field + FieldValueOffset(level, hasIndicator));
  return true;
}

// A null without an indicator is forced to zero. With an indicator the passed value is stored even
// for null, which does no harm because GetNumber tests the indicator before it loads.
template <class T>
void SetNumber(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, T value, int16_t level,
               bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  StoreLE<T>(field + FieldValueOffset(level, hasIndicator), isNull && !hasIndicator ? T{} : value);
}

// A 21-byte field with an indicator has 20 bytes of payload. For text these include the count.
int32_t Payload(int32_t size, bool hasIndicator) {
  return size - (hasIndicator ? 1 : 0);
}

} // namespace

// Answers from the indicator where there is one. Otherwise only types for which zero cannot be a
// real value are tested.
bool FieldIsNull(const uint8_t* buffer, int16_t columnType, int32_t offset, int16_t level,
                 bool hasIndicator, int32_t size) {
  const uint8_t* field = buffer + offset;
  if (hasIndicator) {
    // A Char field keeps its indicator last at every level, so FieldIndicatorOffset, which follows
    // the level, must not be asked for it.
    const int32_t at = columnType == qctChar ? size - 1 : FieldIndicatorOffset(size, level, true);
    return field[at] == 0;
  }
  switch (columnType) {
  case qctDate:
  case qctMemo:
  case qctLink:
  case qctBlob:
  case qctWideMemo:
    return LoadLE<int32_t>(field) == 0;
  case qctEnum:
    return field[0] == 0;
  case qctDateTime:
    // Both halves must be 0: a time stamp at midnight has 0 milliseconds too, but its date is set.
    return LoadLE<int32_t>(field) == 0 && LoadLE<int32_t>(field + 4) == 0;
  default:
    // Without an indicator, other types such as numbers and strings cannot show null, as 0 or an
    // empty text is a value there.
    return false;
  }
}

// Delivers a pointer into the record, so it holds only as long as the buffer does, and the text
// ends by its length, not by a zero byte. The payload picks the form: 1 byte is a bare character,
// 2 to 256 bytes start with a count byte, longer ones with a 16-bit count. At 256 the count byte
// still suffices, as 255 characters remain.
bool GetAnsiStrFieldPtr(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                        bool hasIndicator, int32_t& length, const uint8_t*& chars) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) return false;
  const uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  const int32_t payload = Payload(size, hasIndicator);
  if (payload == 1) {
    chars = value;
    // A 0 byte is an empty text, yet the field still counts as assigned.
    length = value[0] != 0 ? 1 : 0;
  } else if (payload <= 256) {
    chars = value + 1;
    // The stored count is capped by the room: a count of 200 in a payload of 21 delivers 20
    // characters, so a damaged record is not read past its field.
    length = std::min<int32_t>(value[0], payload - 1);
  } else {
    chars = value + 2;
    length = std::min<int32_t>(LoadLE<uint16_t>(value), payload - 2);
  }
  return true;
}

bool GetAnsiStrField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, AnsiString& result) {
  int32_t length;
  const uint8_t* chars;
  // The length and pointer are set only when the answer is true, so they must not be used before
  // this test.
  if (!GetAnsiStrFieldPtr(buffer, offset, size, level, hasIndicator, length, chars)) return false;
  result.assign(reinterpret_cast<const char*>(chars), length);
  return true;
}

// Delivers the character even when the answer is null. At table level 1 characters are stored in
// the OEM code page and converted here; SetCharField converts the other way.
bool GetCharField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, char& result) {
  const uint8_t* field = buffer + offset;
  const char c = static_cast<char>(field[0]);
  result = level == 1 ? OemToAnsiChar(c) : c;
  return !(hasIndicator && field[size - 1] == 0);
}

// In this and the next four readers the type of the last parameter decides how many bytes are
// loaded; the size serves only to find the indicator.
bool GetDoubleField(const uint8_t* b, int32_t o, int32_t s, int16_t l, bool h, double& r) {
  return GetNumber(b, o, s, l, h, r);
}
bool GetInt16Field(const uint8_t* b, int32_t o, int32_t s, int16_t l, bool h, int16_t& r) {
  return GetNumber(b, o, s, l, h, r);
}
bool GetInt32Field(const uint8_t* b, int32_t o, int32_t s, int16_t l, bool h, int32_t& r) {
  return GetNumber(b, o, s, l, h, r);
}
bool GetInt64Field(const uint8_t* b, int32_t o, int32_t s, int16_t l, bool h, int64_t& r) {
  return GetNumber(b, o, s, l, h, r);
}
bool GetByteField(const uint8_t* b, int32_t o, int32_t s, int16_t l, bool h, uint8_t& r) {
  return GetNumber(b, o, s, l, h, r);
}

bool GetGuidField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, TGUID& result) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) {
    result = TGUID{};
    return false;
  }
  result = LoadLE<TGUID>(field + FieldValueOffset(level, hasIndicator));
  return true;
}

// The raw byte is left in the result, so a caller can still see the 0 that made the answer false.
bool GetBooleanField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, uint8_t& result) {
  return GetByteField(buffer, offset, size, level, hasIndicator, result) && result != 0;
}

// Has no indicator to ask; the caller decides whether 0 means null, and the result is set in
// either case.
bool GetAutoIncField(const uint8_t* buffer, int32_t offset, bool zeroIsNull, int32_t& result) {
  result = LoadLE<int32_t>(buffer + offset);
  return !(zeroIsNull && result == 0);
}

// The payload tells the unit. In a 2-byte field 570 is 09:30 and becomes 342,000,000,000 ticks; a
// 4-byte field would hold the same time as 34,200,000 milliseconds.
bool GetTimeField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, int64_t& ticks) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) return false;
  const uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  switch (Payload(size, hasIndicator)) {
  case 2:
    ticks = LoadLE<int16_t>(value) * TicksPerMinute;
    break;
  case 8:
    ticks = LoadLE<int64_t>(value);
    break;
  default:
    ticks = LoadLE<int32_t>(value) * TicksPerMs;
    break;
  }
  return true;
}

bool GetTimeStampField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                       bool hasIndicator, TQvlTimeStamp& result) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) return false;
  const uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  const int32_t date = LoadLE<int32_t>(value), time = LoadLE<int32_t>(value + 4);
  // Applies with an indicator as well: a field marked as assigned but holding two zeros still
  // reads as null.
  if (date == 0 && time == 0) return false;
  result = {date, time};
  return true;
}

bool GetWideStrFieldPtr(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                        bool hasIndicator, int32_t& length, const uint8_t*& units) {
  const uint8_t* field = buffer + offset;
  if (!IndicatorSet(field, size, level, hasIndicator)) return false;
  const uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  // The count is in UTF-16 units, not bytes. A payload of 42 has room for (42 - 2) / 2 = 20 units,
  // and a larger count is cut to that.
  length = std::min<int32_t>(LoadLE<uint16_t>(value), (Payload(size, hasIndicator) - 2) / 2);
  units = value + 2;
  return true;
}

bool GetWideStrField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, WideString& result) {
  int32_t length;
  const uint8_t* units;
  if (!GetWideStrFieldPtr(buffer, offset, size, level, hasIndicator, length, units)) return false;
  result.resize(length);
  // Copied as bytes because the units can start at an odd address within the record.
  std::memcpy(result.data(), units, length * 2);
  return true;
}

// With an indicator only that byte changes and the old value bytes stay in the record, so readers
// must test the indicator first.
void SetFieldNull(uint8_t* buffer, int32_t offset, int32_t size, int16_t level, bool hasIndicator,
                  int16_t columnType) {
  uint8_t* field = buffer + offset;
  if (hasIndicator) {
    field[columnType == qctChar ? size - 1 : FieldIndicatorOffset(size, level, true)] = 0;
    return;
  }
  switch (columnType) {
  case qctDate:
  case qctRecordId:
  case qctLink:
    std::memset(field, 0, 4);
    break;
  case qctEnum:
    field[0] = 0;
    break;
  case qctDateTime:
    std::memset(field, 0, 8);
    break;
  default:
    break;
  }
}

// Text too long for the field is cut without notice. Bytes behind the new text keep their former
// contents, so two fields of equal text can differ when compared byte by byte.
void SetAnsiStrField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, const char* chars,
                     int32_t length, int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  const int32_t payload = Payload(size, hasIndicator);
  // A null is stored as an empty text too, so its count never refers to text left from before.
  if (isNull) length = 0;
  if (payload == 1) {
    value[0] = length > 0 ? static_cast<uint8_t>(chars[0]) : 0;
  } else if (payload <= 256) {
    length = std::min(length, payload - 1);
    value[0] = static_cast<uint8_t>(length);
    // The test lets callers pass a null pointer with length 0, which memcpy does not permit.
    if (length > 0) std::memcpy(value + 1, chars, length);
  } else {
    length = std::min(length, payload - 2);
    StoreLE<uint16_t>(value, static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(value + 2, chars, length);
  }
}

// Writes the character for null as well; only the last byte, if there is an indicator, tells the
// two apart.
void SetCharField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, char value,
                  int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  field[0] = static_cast<uint8_t>(level == 1 ? AnsiToOemChar(value) : value);
  if (hasIndicator) field[size - 1] = isNull ? 0 : 1;
}

// As with the readers, the value's type fixes the number of bytes written here and in the next
// four routines, so it must match the column's type.
void SetDoubleField(uint8_t* b, int32_t o, int32_t s, bool n, double v, int16_t l, bool h) {
  SetNumber(b, o, s, n, v, l, h);
}
void SetInt16Field(uint8_t* b, int32_t o, int32_t s, bool n, int16_t v, int16_t l, bool h) {
  SetNumber(b, o, s, n, v, l, h);
}
void SetInt32Field(uint8_t* b, int32_t o, int32_t s, bool n, int32_t v, int16_t l, bool h) {
  SetNumber(b, o, s, n, v, l, h);
}
void SetInt64Field(uint8_t* b, int32_t o, int32_t s, bool n, int64_t v, int16_t l, bool h) {
  SetNumber(b, o, s, n, v, l, h);
}
void SetByteField(uint8_t* b, int32_t o, int32_t s, bool n, uint8_t v, int16_t l, bool h) {
  SetNumber(b, o, s, n, v, l, h);
}

void SetGuidField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, const TGUID& value,
                  int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  StoreLE(field + FieldValueOffset(level, hasIndicator), value);
}

// Null becomes 0, which GetAutoIncField reports as null only when called with zeroIsNull.
void SetAutoIncField(uint8_t* buffer, int32_t offset, bool isNull, int32_t value) {
  StoreLE<int32_t>(buffer + offset, isNull ? 0 : value);
}

// The division cuts off what the unit cannot hold: 09:30:45 in a 2-byte field is stored as 570
// minutes and reads back as 09:30.
void SetTimeField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, int64_t ticks,
                  int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  if (isNull) ticks = 0;
  switch (Payload(size, hasIndicator)) {
  case 2:
    StoreLE<int16_t>(value, static_cast<int16_t>(ticks / TicksPerMinute));
    break;
  case 8:
    StoreLE<int64_t>(value, ticks);
    break;
  default:
    StoreLE<int32_t>(value, static_cast<int32_t>(ticks / TicksPerMs));
    break;
  }
}

void SetTimeStampField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull,
                       const TQvlTimeStamp& value, int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  uint8_t* at = field + FieldValueOffset(level, hasIndicator);
  // Null stores two zeros, the form that GetTimeStampField and FieldIsNull recognize without an
  // indicator.
  const TQvlTimeStamp stamp = isNull ? TQvlTimeStamp{} : value;
  StoreLE<int32_t>(at, stamp.Date);
  StoreLE<int32_t>(at + 4, stamp.Time);
}

void SetWideStrField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull,
                     const char16_t* units, int32_t length, int16_t level, bool hasIndicator) {
  uint8_t* field = buffer + offset;
  WriteIndicator(field, size, level, hasIndicator, isNull);
  uint8_t* value = field + FieldValueOffset(level, hasIndicator);
  // Cut to the same number of units as GetWideStrFieldPtr allows, so what is written can be read
  // back whole.
  length = isNull ? 0 : std::min(length, (Payload(size, hasIndicator) - 2) / 2);
  StoreLE<uint16_t>(value, static_cast<uint16_t>(length));
  if (length > 0) std::memcpy(value + 2, units, length * 2);
}
