// The variant value of the toolkit: empty, null, integers of several widths, floating
// point, currency, date-time, Boolean, text (UTF-8), wide text (UTF-16), an array of
// variants and an array of bytes. Field values, key values of Locate and Lookup, and
// parameter values travel as variants. Conversions follow the toolkit: empty reads as 0
// or "", null refuses every conversion but to text through VarToStr, texts convert to
// numbers and dates in the user's format.
#pragma once

#include "SysConvert.h"
#include "SysExceptions.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008, // wide text
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100, // text (UTF-8)
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
};

class EVariantError : public Exception {
public:
  using Exception::Exception;
};

// A value that cannot be converted to the asked type (null to a number, "abc" to a date).
class EVariantTypeCastError : public EVariantError {
public:
  using EVariantError::EVariantError;
};

// A value outside the range of the asked type.
class EVariantOverflowError : public EVariantError {
public:
  using EVariantError::EVariantError;
};

class Variant {
public:
  Variant() = default; // empty
  Variant(bool value) : FType(varBoolean), FInt(value ? 1 : 0) {}
  // Integers keep their width: int8 varShortInt, uint8 varByte, int16 varSmallint, uint16
  // varWord, int32 varInteger, uint32 varLongWord, 64-bit varInt64. Characters are no
  // integers here.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
      Variant(T value)
      : FType(IntegerType<T>()), FInt(static_cast<int64_t>(value)) {}
  Variant(double value) : FType(varDouble), FDouble(value) {}
  Variant(float value) : FType(varSingle), FDouble(value) {}
  Variant(const char* text) : FType(varString), FText(text ? text : "") {}
  Variant(std::string text) : FType(varString), FText(std::move(text)) {}
  Variant(std::string_view text) : FType(varString), FText(text) {}
  Variant(std::u16string text) : FType(varOleStr), FWide(std::move(text)) {}
  Variant(const char16_t* text) : FType(varOleStr), FWide(text ? text : u"") {}

  static Variant Null();
  static Variant FromDateTime(TDateTime value);
  static Variant FromCurrency(double value); // kept to four decimals
  static Variant FromBytes(std::vector<uint8_t> bytes);
  static Variant FromArray(std::vector<Variant> items);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsArray() const { return (FType & varArray) != 0; }
  bool IsBytes() const { return FType == (varArray | varByte); }
  bool IsText() const { return FType == varString || FType == varOleStr; }
  bool IsNumeric() const; // an integer type, single, double or currency
  bool IsOrdinal() const; // an integer type or Boolean

  // Conversions; they raise EVariantTypeCastError or EVariantOverflowError.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  std::string AsString() const; // empty gives "", null raises
  std::u16string AsWideString() const;
  std::vector<uint8_t> AsBytes() const; // a byte array, or the bytes of a text

  // Arrays: items of a variant array (a byte array's items are varByte).
  int ArrayCount() const;
  Variant ArrayItem(int index) const; // raises EVariantError when out of bounds
  const std::vector<Variant>& ArrayItems() const { return FItems; }

  // The name of a variant type as in conversion messages ("Integer", "String", "Null").
  static std::string TypeName(TVarType type);

private:
  template <class T> static constexpr TVarType IntegerType() {
    if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? varShortInt : varByte;
    if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? varSmallint : varWord;
    if constexpr (sizeof(T) == 4) return std::is_signed_v<T> ? varInteger : varLongWord;
    return varInt64;
  }
  [[noreturn]] void CastError(TVarType to) const;
  [[noreturn]] void OverflowError(TVarType to) const;

  TVarType FType = varEmpty;
  int64_t FInt = 0;            // integer types, Boolean (0/1)
  double FDouble = 0;          // single, double, currency, date
  std::string FText;           // varString
  std::u16string FWide;        // varOleStr
  std::vector<Variant> FItems; // varArray | varVariant
  std::vector<uint8_t> FBytes; // varArray | varByte
};

// The toolkit's helpers.
inline Variant Null() {
  return Variant::Null();
}
inline Variant Unassigned() {
  return Variant();
}
inline bool VarIsNull(const Variant& v) {
  return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
  return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
  return v.IsArray();
}
inline TVarType VarType(const Variant& v) {
  return v.VarType();
}
Variant VarArrayOf(std::vector<Variant> items);
// Text of a value; empty and null give "".
std::string VarToStr(const Variant& v);
std::u16string VarToWideStr(const Variant& v);
// Equal values: both null, both empty, numbers (and Booleans, dates) of equal value, or
// texts of equal content (wide and 8-bit alike). Null equals nothing but null.
bool VarSameValue(const Variant& a, const Variant& b);
inline bool operator==(const Variant& a, const Variant& b) {
  return VarSameValue(a, b);
}
