// Value types of one character, of ANSI texts (String, Memo) and of UTF-16 texts
// (WideString, WideMemo).
//
// Stored form of a string value, both in a value's own buffer and in the record field a
// reference value points at:
//   [indicator]  when nullable and (level >= 6 or unbounded): 1 assigned, 0 null
//   length       SizeByteCount bytes: characters (ANSI) or code units (wide)
//   characters   room for the maximum length (unbounded: for what is stored)
//   [indicator]  when nullable, level <= 5 and bounded: right after the room
//
// A bounded type made from a field size lies exactly as the field codecs read that field:
// a String field of one payload byte holds one character without a length prefix, a
// String payload of 257 bytes has a 16-bit prefix for 255 characters, and a WideString
// payload of odd size keeps one unused byte in its room.
#pragma once

#include "QvlDataTypes.h"
#include "hvStrCmpOptions.h"

// Where a bounded text lies in its stored form: the bytes of the length prefix (0: one
// character without a count, a zero byte being the empty text), the bytes of room for the
// characters, and the most characters that room takes.
struct TQvlStringLayout {
  int32_t PrefixSize = 0;
  int32_t RoomSize = 0;
  int32_t MaxLength = 0;
  bool operator==(const TQvlStringLayout&) const = default;
};

class TQvlCharType : public TQvlDataType {
public:
  TQvlCharType(int16_t level, bool nullable) : TQvlDataType(qctChar, level, nullable) {}
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetAnsiString;
  using TQvlDataType::SetReference;

  int16_t GetDataSize() const override { return FNullable ? 2 : 1; }
  bool GetHasNullByte() const override { return FNullable; }
  std::string GetSqlName() const override;
  std::string GetQplName() const override { return "String"; }
  bool IsValueOfType(const TQvlDataValue& value) const override;
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const override;
  AnsiString GetAnsiString(const TQvlDataValue& value) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;
};

class TQvlStringType : public TQvlDataType {
public:
  const TQvlStringType* AsStringType() const override { return this; }
  static constexpr int32_t Unbounded = 2147483647;
  static constexpr int32_t MaxAnsiLength = 32764;
  static constexpr int32_t MaxWideLength = 16382;

  // Raises 189 for a length beyond the limit and 138 for an unknown collation.
  TQvlStringType(int16_t columnType, bool nullable, int32_t maxLength, std::string collation,
                 int16_t level);
  // A bounded String or WideString type of the given layout; raises as above.
  TQvlStringType(int16_t columnType, bool nullable, const TQvlStringLayout& layout,
                 std::string collation, int16_t level);
  using TQvlDataType::CalculateWith;
  using TQvlDataType::GetResultDataType;
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetReference;

  int32_t MaxLength() const { return FMaxLength; }
  const std::string& CollationName() const { return FCollationName; }
  uint32_t LocaleId() const { return FLocaleId; }
  TStrCmpOptions StrCmpOptions() const { return FStrCmpOptions; }
  int32_t SizeByteCount() const { return FPrefixSize; }
  // Bytes of room for the characters of a bounded type.
  int32_t RoomSize() const { return FRoomSize; }
  TQvlStringLayout Layout() const { return {FPrefixSize, FRoomSize, FMaxLength}; }
  // Whether the layout is the one the maximum length alone gives.
  bool HasStandardLayout() const;
  bool IsMemo() const { return FColumnType == qctMemo || FColumnType == qctWideMemo; }
  bool IsWide() const { return FColumnType == qctWideString || FColumnType == qctWideMemo; }

  bool GetHasNullByte() const override { return FNullable; }
  std::string GetQplName() const override { return "String"; }
  const TQvlDataType* GetNullableType(bool nullable) const override;
  const TQvlDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  int32_t GetSize(const TQvlDataValue& value) const override;
  int16_t GetDataSize() const override;
  void SetReference(TQvlDataValue& value, TQvlDataValue& other,
                    const TQvlDataType* otherType) const override;
  void DoneValue(TQvlDataValue& value) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  const TQvlDataType* GetResultDataType(TQvlDataUnaryOperator op) const override;
  const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator op, const TQvlDataType* type1,
                                            const TQvlDataType* type2) const override;
  void CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value, const TQvlDataValue& argument,
                     const TQvlDataType* argType) const override;
  void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                     const TQvlDataValue& value2, TQvlDataValue& result, const TQvlDataType* type1,
                     const TQvlDataType* type2, const TQvlDataType* resultType) const override;

  virtual void SetStoredLength(TQvlDataValue& value, int32_t length) const;
  virtual int32_t GetLength(const TQvlDataValue& value) const;
  virtual int32_t GetLength(const uint8_t* stored) const;
  virtual void GetMaximumFill(TQvlDataValue& value) const;
  virtual bool Matches(const TQvlDataValue& value, const TQvlDataValue& pattern,
                       const TQvlDataType* patternType, char16_t escape, char16_t multi,
                       char16_t single) const = 0;

  // The most characters a field of that size holds (a one-byte String payload: one).
  static int32_t CalcMaxLength(int16_t columnType, bool nullable, int16_t level, int32_t fieldSize);
  static bool IsSupportedCollation(const std::string& name);
  // The layout of a String or WideString field payload (its size less the indicator), as
  // the field codecs read it; a room below 0 means no text fits.
  static TQvlStringLayout FieldLayout(int16_t columnType, int32_t payload);
  // The layout a bounded String or WideString type of a maximum length has.
  static TQvlStringLayout StandardLayout(int16_t columnType, int32_t maxLength);
  // The registry's String or WideString type that reads and writes a field of that size
  // exactly as the field codecs do (the standard type of its length where that agrees);
  // raises 189 when no text fits the field or its length is beyond the limit.
  static const TQvlDataType* GetFieldType(int16_t columnType, bool nullable, int32_t fieldSize,
                                          const std::string& collation, int16_t level);
  // The registry's bounded type of a layout.
  static const TQvlDataType* GetLayoutType(int16_t columnType, bool nullable,
                                           const TQvlStringLayout& layout,
                                           const std::string& collation, int16_t level);

protected:
  bool Bounded() const { return FMaxLength != Unbounded; }
  int32_t CharSize() const { return IsWide() ? 2 : 1; }
  int32_t PrefixSize() const { return FPrefixSize; }
  bool FrontIndicator() const { return FNullable && (FLevel >= 6 || !Bounded()); }
  bool BackIndicator() const { return FNullable && FLevel <= 5 && Bounded(); }
  // The stored form: the referent of a reference, else the owned buffer (may be null).
  static uint8_t* Stored(TQvlDataValue& value) {
    return value.IsReference() ? value.Data : value.Ansi.YStr;
  }
  static const uint8_t* Stored(const TQvlDataValue& value) {
    return value.IsReference() ? value.Data : value.Ansi.YStr;
  }
  // Offset of the first character in the stored form.
  int32_t CharsOffset() const { return (FrontIndicator() ? 1 : 0) + PrefixSize(); }
  void SetIndicator(TQvlDataValue& value, bool assigned) const;
  // Grows an owned buffer to hold `chars` characters (contents kept, never shrinks).
  void Reserve(TQvlDataValue& value, int32_t chars) const;
  // Writes count characters (bytes of CharSize each) as the whole content, cut to the
  // maximum length, and marks the value assigned.
  void StoreChars(TQvlDataValue& value, const void* chars, int32_t count) const;
  // Turns a reference, or a buffer laid out for another type, into an owned buffer of
  // this type keeping its characters.
  void MakeOwned(TQvlDataValue& value, const TQvlDataType* currentType) const;
  const TQvlDataType* ConcatResultType(const TQvlDataType* type1, const TQvlDataType* type2) const;

  int32_t FMaxLength;
  int32_t FPrefixSize = 0; // SizeByteCount
  int32_t FRoomSize = 0;   // bounded types: bytes of room for the characters
  std::string FCollationName;
  uint32_t FLocaleId = QuorvelLocale;
  TStrCmpOptions FStrCmpOptions = 0;
};

class TQvlAnsiStringType : public TQvlStringType {
public:
  using TQvlDataType::SetAnsiString;
  using TQvlDataType::SetWideString;
  using TQvlStringType::TQvlStringType;

  std::string GetSqlName() const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  void SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const override;
  AnsiString GetAnsiString(const TQvlDataValue& value) const override;
  const char* GetPAnsiChar(const TQvlDataValue& value) const override;
  void SetWideString(TQvlDataValue& value, const char16_t* units, int32_t length) const override;
  // Converted into the code page of the type's locale, cut to the maximum first.
  void SetAsWideString(TQvlDataValue& value, const WideString& text) const;
  WideString GetWideString(const TQvlDataValue& value) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                   const TQvlDataType* otherType) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;
  bool Matches(const TQvlDataValue& value, const TQvlDataValue& pattern,
               const TQvlDataType* patternType, char16_t escape, char16_t multi,
               char16_t single) const override;
};

class TQvlWideStringType : public TQvlStringType {
public:
  using TQvlStringType::TQvlStringType;
  // A level-1 wide string type.
  TQvlWideStringType(int16_t columnType, const std::string& collation, int32_t maxLength,
                     bool nullable)
      : TQvlStringType(columnType, nullable, maxLength, collation, 1) {}
  using TQvlDataType::SetAnsiString;
  using TQvlDataType::SetWideString;

  std::string GetSqlName() const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  void SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const override;
  AnsiString GetAnsiString(const TQvlDataValue& value) const override;
  void SetWideString(TQvlDataValue& value, const char16_t* units, int32_t length) const override;
  WideString GetWideString(const TQvlDataValue& value) const override;
  // The UTF-16LE code units inside the stored form (not aligned).
  const uint8_t* GetCharPtr(const TQvlDataValue& value) const;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;
  bool Matches(const TQvlDataValue& value, const TQvlDataValue& pattern,
               const TQvlDataType* patternType, char16_t escape, char16_t multi,
               char16_t single) const override;
};
