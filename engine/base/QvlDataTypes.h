// Typed values: the 32-byte value buffer, the abstract value type with its operations,
// the process-wide registry of shared type objects and the null type.
//
// A value and its type always travel together; the buffer never points at its type.
// Type objects come only from the registry, are immutable and live until the process
// ends, so callers hold them as plain `const TQvlDataType*` and never free them.
#pragma once

#include "QvlColumnTypes.h"
#include "QvlTimeStamp.h"
#include "hvGuid.h"
#include "hvStrCmpOptions.h"
#include "hvTexts.h"

#include <cstdint>
#include <string>
#include <vector>

class TQvlDataType;
class TQvlStringType;

// Tag bit of a reference value: the data area holds a pointer to field bytes elsewhere.
constexpr uint16_t QvlReferenceFlag = 0x8000;

// A value: a 16-bit tag (the column-type code; 0 untyped; -1 the null type; bit 15 a
// reference) and a 24-byte data area. The data area holds either the field bytes inline
// (numbers, GUIDs, dates and times, Char), a pointer to field bytes elsewhere (reference
// values), or an owned heap buffer (strings, binaries).
//
// Ownership: a value owns the heap buffer of an owned string or binary value and frees it
// when it is destroyed or released (`DoneValue`); it is therefore move-only. A reference
// value owns nothing and must not outlive the record buffer or value it points into.
struct TQvlDataValue {
  struct TAnsiBuffer {
    uint8_t* YStr; // stored form: [indicator] length characters [indicator]
    int32_t YSize; // capacity in bytes
  };
  struct TWideBuffer {
    uint8_t* XStr; // stored form with UTF-16LE code units (not aligned)
    int32_t XSize;
  };
  struct TBinaryBuffer {
    uint8_t* Blob;
    int32_t BlobLength;
    int32_t BlobSize;
  };

  int16_t ColumnType = 0;
  uint8_t Reserved[6] = {};
  union {
    uint8_t Bytes[24];
    uint8_t* Data;
    TAnsiBuffer Ansi;
    TWideBuffer Wide;
    TBinaryBuffer BinaryValue;
    void* ObjectRef;
  };

  TQvlDataValue() : Bytes{} {}
  TQvlDataValue(const TQvlDataValue&) = delete;
  TQvlDataValue& operator=(const TQvlDataValue&) = delete;
  TQvlDataValue(TQvlDataValue&& other) noexcept;
  TQvlDataValue& operator=(TQvlDataValue&& other) noexcept;
  // Only an owned value (a positive tag: neither a reference nor the null type) can hold a
  // heap buffer; the others go without a call.
  ~TQvlDataValue() {
    if (ColumnType > 0) FreeOwned();
  }

  // The tag without the reference bit.
  int16_t Code() const {
    return ColumnType == -1 ? int16_t(-1) : int16_t(ColumnType & ~QvlReferenceFlag);
  }
  bool IsReference() const { return ColumnType != -1 && (ColumnType & QvlReferenceFlag) != 0; }
  // Where the field bytes are: the referent of a reference, else the data area.
  uint8_t* Field() { return IsReference() ? Data : Bytes; }
  const uint8_t* Field() const { return IsReference() ? Data : Bytes; }
  // Frees an owned heap buffer and zero-fills the value (tag 0).
  void ReleaseStorage();

private:
  // Frees an owned heap buffer of an owned value (tag > 0), leaving the value as it is.
  void FreeOwned();
};
static_assert(sizeof(TQvlDataValue) == 32);

enum TQvlDataUnaryOperator : uint8_t { duoMinus, duoNot, duoInc, duoStringUpper, duoStringLower };
enum TQvlDataBinaryOperator : uint8_t {
  dboPlus,
  dboMinus,
  dboMultiply,
  dboDivide,
  dboDiv,
  dboMod,
  dboAnd,
  dboOr
};

// Comparison results throughout the engine.
enum : int { qcrNotComparable = 0, qcrLess = 1, qcrEqual = 2, qcrGreater = 3 };

// One item of an enumeration type.
struct TQvlEnumItem {
  std::string Name;
  int32_t Value = 0;
};
using TQvlEnumItems = std::vector<TQvlEnumItem>;

class TQvlDataType {
public:
  TQvlDataType(int16_t columnType, int16_t level, bool nullable)
      : FLevel(level), FColumnType(columnType), FNullable(nullable) {}
  virtual ~TQvlDataType() = default;
  TQvlDataType(const TQvlDataType&) = delete;
  TQvlDataType& operator=(const TQvlDataType&) = delete;
  // The type as a text type, or null: one virtual call where a dynamic_cast walked the
  // class tree (asked per column each time a relation opens and per compared key level).
  virtual const TQvlStringType* AsStringType() const { return nullptr; }

  int16_t ColumnType() const { return FColumnType; }
  int16_t Level() const { return FLevel; }
  bool Nullable() const { return FNullable; }
  int16_t DataSize() const { return GetDataSize(); }
  bool HasNullByte() const { return GetHasNullByte(); }
  std::string SqlName() const { return GetSqlName(); }
  std::string QplName() const { return GetQplName(); }

  virtual bool IsValueOfType(const TQvlDataValue& value) const;
  virtual int16_t GetDataSize() const = 0;
  virtual bool GetHasNullByte() const = 0;
  virtual std::string GetSqlName() const = 0;
  virtual std::string GetQplName() const = 0;
  virtual const TQvlDataType* GetNullableType(bool nullable) const;
  virtual const TQvlDataType* GetLevelType(int16_t level) const;
  virtual void GetDefault(TQvlDataValue& value) const = 0;
  virtual void GetMaximum(TQvlDataValue& value) const = 0;
  virtual void GetMinimum(TQvlDataValue& value) const = 0;
  virtual int32_t GetSize(const TQvlDataValue& value) const;
  virtual void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const;
  virtual void SetReference(TQvlDataValue& value, uint8_t* address) const;
  virtual void SetReference(TQvlDataValue& value, TQvlDataValue& other,
                            const TQvlDataType* otherType) const;
  virtual void DoneValue(TQvlDataValue& value) const;
  virtual void Assign(TQvlDataValue& value, const TQvlDataValue& other,
                      const TQvlDataType* otherType) const = 0;
  virtual bool IsNull(const TQvlDataValue& value) const = 0;
  virtual void SetNull(TQvlDataValue& value) const = 0;
  virtual void SetInteger(TQvlDataValue& value, int64_t number) const;
  virtual int64_t GetInteger(const TQvlDataValue& value) const;
  virtual void SetDouble(TQvlDataValue& value, double number) const;
  virtual double GetDouble(const TQvlDataValue& value) const;
  virtual void SetGuid(TQvlDataValue& value, const TGUID& guid) const;
  virtual void GetGuid(const TQvlDataValue& value, TGUID& result) const;
  // Times of day in 100-ns ticks.
  virtual void SetTime(TQvlDataValue& value, int64_t ticks) const;
  virtual int64_t GetTime(const TQvlDataValue& value) const;
  // Packed dates: year * 512 + month * 32 + day.
  virtual void SetDate(TQvlDataValue& value, int32_t date) const;
  virtual int32_t GetDate(const TQvlDataValue& value) const;
  virtual void SetTimeStamp(TQvlDataValue& value, const TQvlTimeStamp& stamp) const;
  virtual void GetTimeStamp(const TQvlDataValue& value, TQvlTimeStamp& result) const;
  void SetAnsiString(TQvlDataValue& value, const AnsiString& text) const {
    SetAnsiString(value, text.data(), static_cast<int32_t>(text.size()));
  }
  virtual void SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const;
  virtual void SetAnsiStringRef(TQvlDataValue& value, const AnsiString& reference) const;
  virtual AnsiString GetAnsiString(const TQvlDataValue& value) const;
  virtual const char* GetPAnsiChar(const TQvlDataValue& value) const;
  void SetWideString(TQvlDataValue& value, const WideString& text) const {
    SetWideString(value, text.data(), static_cast<int32_t>(text.size()));
  }
  virtual void SetWideString(TQvlDataValue& value, const char16_t* units, int32_t length) const;
  virtual WideString GetWideString(const TQvlDataValue& value) const;
  virtual void SetObject(TQvlDataValue& value, void* object) const;
  virtual void* GetObject(const TQvlDataValue& value) const;
  virtual void SetBytes(TQvlDataValue& value, const void* bytes1, const void* bytes2, int32_t size1,
                        int32_t size2) const;
  virtual const uint8_t* GetBytes(const TQvlDataValue& value) const;
  virtual bool CanCompareTo(const TQvlDataType* other) const;
  virtual int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                        const TQvlDataType* otherType, TStrCmpOptions options) const;
  virtual bool CanConvertTo(const TQvlDataType* other, bool explicitly) const;
  virtual bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const;
  virtual void ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                         const TQvlDataType* otherType) const;
  virtual void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                           const TQvlDataType* otherType) const;
  virtual WideString ConvertToString(const TQvlDataValue& value) const;
  // A missing text (nullptr, not the empty text) sets null.
  virtual void ConvertFromString(TQvlDataValue& value, const WideString* text) const;
  virtual const TQvlDataType* GetSuperType(const TQvlDataType* other) const;
  virtual const TQvlDataType* GetResultDataType(TQvlDataUnaryOperator op) const;
  virtual const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator op,
                                                    const TQvlDataType* type1,
                                                    const TQvlDataType* type2) const;
  virtual void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                             const TQvlDataValue& value2, TQvlDataValue& result,
                             const TQvlDataType* type1, const TQvlDataType* type2,
                             const TQvlDataType* resultType) const;
  virtual void CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value,
                             const TQvlDataValue& argument, const TQvlDataType* argType) const;

  // ---- class-level operations ----
  static void InitValue(TQvlDataValue& value);
  static bool IsEmpty(const TQvlDataValue& value) { return value.ColumnType == 0; }
  static bool IsReferenceValue(const TQvlDataValue& value) { return value.IsReference(); }
  static void SetNullOrDefault(const TQvlDataType* type, TQvlDataValue& value);

  static const TQvlDataType* GetDataType(int16_t columnType, bool nullable, int16_t level);
  static const TQvlDataType* GetDataType(int16_t columnType, bool nullable, int32_t fieldSize,
                                         int16_t level);
  static const TQvlDataType* GetStringType(int16_t columnType, bool nullable, int32_t maxLength,
                                           const std::string& collation, int16_t level);
  static const TQvlDataType* GetFloatType(int16_t columnType, bool nullable, int16_t scale,
                                          int16_t level);
  static const TQvlDataType* GetDateTimeType(int16_t columnType, bool nullable, int16_t precision,
                                             bool hasNullByte, int16_t level);
  static const TQvlDataType* GetDateTimeType(int16_t columnType, bool nullable, int16_t precision,
                                             int16_t level);
  static const TQvlDataType* GetEnumType(bool nullable, bool flags, const TQvlEnumItems& items,
                                         int16_t level);
  static const TQvlDataType* GetEnumType(bool nullable, bool flags, const std::string& names,
                                         char separator, char quote, int16_t level);
  static const TQvlDataType* GetBinaryType(int16_t columnType, bool nullable, int32_t maxSize,
                                           int16_t level);
  static const TQvlDataType* GetNullType(int16_t level);
  static const TQvlDataType* GetApproxStringType(int16_t columnType, bool nullable, int32_t length,
                                                 const std::string& collation, int16_t level);
  static const TQvlDataType* GetVariableType(const TQvlDataType* type);
  static const TQvlDataType* GetQuorvelPLDataType(int16_t columnType);

  // Code families: String, Memo, WideString, WideMemo; the whole-number codes; those and
  // Float.
  static bool IsStringCode(int16_t code);
  static bool IsIntegerCode(int16_t code);
  static bool IsNumericCode(int16_t code);
  // A numeric value as a whole number for an integer column of range lo..hi: an integer
  // type's number as it is, a float rounded to the nearest integer (halves to the even
  // neighbour). False, with n unset for a float, when the number lies outside the range or
  // the float is no number. Other types answer their GetInteger (which may raise).
  static bool WholeNumberIn(const TQvlDataValue& value, const TQvlDataType* type, int64_t lo,
                            int64_t hi, int64_t& n);

  static bool CanCompare(const TQvlDataType* type1, const TQvlDataType* type2);
  static int Compare(const TQvlDataValue& value1, const TQvlDataValue& value2,
                     const TQvlDataType* type1, const TQvlDataType* type2, TStrCmpOptions options);
  static bool CanConvert(const TQvlDataType* from, const TQvlDataType* to, bool explicitly);
  static void Convert(const TQvlDataValue& fromValue, TQvlDataValue& toValue,
                      const TQvlDataType* from, const TQvlDataType* to, bool explicitly);
  static void Convert(TQvlDataValue& value, const TQvlDataType* from, const TQvlDataType* to,
                      bool explicitly);
  static const TQvlDataType* GetResultDataType(TQvlDataBinaryOperator op, const TQvlDataType* type1,
                                               const TQvlDataType* type2);
  static void Calculate(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                        const TQvlDataValue& value2, TQvlDataValue& result,
                        const TQvlDataType* type1, const TQvlDataType* type2,
                        const TQvlDataType* resultType);
  static const TQvlDataType* GetSuperType(const TQvlDataType* type1, const TQvlDataType* type2);

protected:
  // Makes an untyped value typed with this type's code.
  void Claim(TQvlDataValue& value) const {
    if (value.ColumnType == 0) value.ColumnType = FColumnType;
  }
  // Error 47: the type does not accept null.
  [[noreturn]] void RaiseNotNullable() const;
  // Error 44 with "<from>-><to>".
  [[noreturn]] static void RaiseMismatch(const std::string& from, const std::string& to);
  // The family pattern of Assign: untyped source releases, null source sets null.
  // Answers true when the caller still has to copy the content.
  bool AssignPrologue(TQvlDataValue& value, const TQvlDataValue& other,
                      const TQvlDataType* otherType) const;
  bool IsStringType() const;

  int16_t FLevel;
  int16_t FColumnType;
  bool FNullable;
};

// The text type a type is, or null (also for no type).
inline const TQvlStringType* StringTypeOf(const TQvlDataType* type) {
  return type ? type->AsStringType() : nullptr;
}

// The type of the NULL literal: every value of it is null.
class TQvlNullType : public TQvlDataType {
public:
  explicit TQvlNullType(int16_t level) : TQvlDataType(qctNull, level, true) {}
  using TQvlDataType::CalculateWith;
  using TQvlDataType::GetResultDataType;
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetReference;

  bool IsValueOfType(const TQvlDataValue& value) const override;
  int16_t GetDataSize() const override { return 0; }
  bool GetHasNullByte() const override { return false; }
  std::string GetSqlName() const override { return "<null type>"; }
  std::string GetQplName() const override { return "<null type>"; }
  const TQvlDataType* GetNullableType(bool) const override { return this; }
  void GetDefault(TQvlDataValue&) const override {}
  void GetMaximum(TQvlDataValue&) const override {}
  void GetMinimum(TQvlDataValue&) const override {}
  int32_t GetSize(const TQvlDataValue&) const override { return 0; }
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  void SetReference(TQvlDataValue& value, uint8_t* address) const override;
  void SetReference(TQvlDataValue& value, TQvlDataValue& other,
                    const TQvlDataType* otherType) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue&, const TQvlDataType*) const override;
  bool IsNull(const TQvlDataValue&) const override { return true; }
  void SetNull(TQvlDataValue& value) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;
  const TQvlDataType* GetResultDataType(TQvlDataUnaryOperator) const override { return this; }
  const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator, const TQvlDataType*,
                                            const TQvlDataType*) const override {
    return this;
  }
  void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                     const TQvlDataValue& value2, TQvlDataValue& result, const TQvlDataType* type1,
                     const TQvlDataType* type2, const TQvlDataType* resultType) const override;
  void CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value, const TQvlDataValue& argument,
                     const TQvlDataType* argType) const override;
};

// The null-representation rules shared by column definitions and types.
bool MayBeNullable(int16_t columnType, int16_t level);

// Rounds to the nearest integer, halves to the even neighbour; a value beyond 64 bits (or
// not a number) raises engine error 81 with the type's name.
int64_t RoundToInt64(double x, const std::string& typeName);
