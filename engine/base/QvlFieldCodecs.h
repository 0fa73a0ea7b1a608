// Reading and writing typed values in the fields of a record buffer.
//
// A record is its columns' fields back to back, little-endian, no padding. A field with a
// null indicator byte (0 null, anything else assigned) keeps it as its last byte at table
// levels 1 to 5 and as its first byte from level 6 on, the value following it; a Char
// field keeps the character in byte 0 and the indicator in byte 1 at every level. Fields
// without an indicator show null as zeros (Date, Memo, Enum, RecordId, Link, Blob,
// WideMemo: the value 0; DateTime: date and milliseconds both 0).
//
// Every routine takes the buffer, the field's offset and size, the table level and the
// has-indicator flag; readers answer "assigned" and leave text, time and time-stamp
// results untouched for a null field. Nothing is checked against the buffer's length:
// callers pass offsets and sizes from the column definitions.
#pragma once

#include "QvlColumnTypes.h"
#include "QvlTimeStamp.h"
#include "hvGuid.h"
#include "hvTexts.h"

#include <cstdint>
#include <cstring>

bool FieldIsNull(const uint8_t* buffer, int16_t columnType, int32_t offset, int16_t level,
                 bool hasIndicator, int32_t size);

bool GetAnsiStrField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, AnsiString& result);
bool GetAnsiStrFieldPtr(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                        bool hasIndicator, int32_t& length, const uint8_t*& chars);
bool GetCharField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, char& result);
bool GetDoubleField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                    bool hasIndicator, double& result);
bool GetInt16Field(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                   bool hasIndicator, int16_t& result);
bool GetInt32Field(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                   bool hasIndicator, int32_t& result);
bool GetInt64Field(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                   bool hasIndicator, int64_t& result);
bool GetByteField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, uint8_t& result);
bool GetGuidField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, TGUID& result);
// Enum and Boolean bytes: a 0 byte counts as null as well.
bool GetBooleanField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, uint8_t& result);
bool GetAutoIncField(const uint8_t* buffer, int32_t offset, bool zeroIsNull, int32_t& result);
// Ticks of 100 ns from 16-bit minutes, 32-bit milliseconds or 64-bit ticks by payload.
bool GetTimeField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                  bool hasIndicator, int64_t& ticks);
bool GetTimeStampField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                       bool hasIndicator, TQvlTimeStamp& result);
bool GetWideStrField(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                     bool hasIndicator, WideString& result);
// The UTF-16LE code units inside the buffer (unaligned) and their count.
bool GetWideStrFieldPtr(const uint8_t* buffer, int32_t offset, int32_t size, int16_t level,
                        bool hasIndicator, int32_t& length, const uint8_t*& units);

void SetFieldNull(uint8_t* buffer, int32_t offset, int32_t size, int16_t level, bool hasIndicator,
                  int16_t columnType);
void SetAnsiStrField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, const char* chars,
                     int32_t length, int16_t level, bool hasIndicator);
void SetCharField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, char value,
                  int16_t level, bool hasIndicator);
void SetDoubleField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, double value,
                    int16_t level, bool hasIndicator);
void SetGuidField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, const TGUID& value,
                  int16_t level, bool hasIndicator);
void SetInt16Field(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, int16_t value,
                   int16_t level, bool hasIndicator);
void SetInt32Field(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, int32_t value,
                   int16_t level, bool hasIndicator);
void SetInt64Field(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, int64_t value,
                   int16_t level, bool hasIndicator);
void SetByteField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, uint8_t value,
                  int16_t level, bool hasIndicator);
void SetAutoIncField(uint8_t* buffer, int32_t offset, bool isNull, int32_t value);
void SetTimeField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull, int64_t ticks,
                  int16_t level, bool hasIndicator);
void SetTimeStampField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull,
                       const TQvlTimeStamp& value, int16_t level, bool hasIndicator);
void SetWideStrField(uint8_t* buffer, int32_t offset, int32_t size, bool isNull,
                     const char16_t* units, int32_t length, int16_t level, bool hasIndicator);
