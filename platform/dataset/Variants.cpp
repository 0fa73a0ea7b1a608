/*
 * Variant values are built here with a tag, FType, that tells which storage member holds the
 * payload. The conversions test that tag first and then read the matching member, and texts go
 * through AsString and the TryStrTo parsers. A value that does not fit ends in CastError or
 * OverflowError, which throw and so also close functions that have no final return. Null passes
 * none of the conversions, so VarToStr, VarToWideStr and VarSameValue test for it before
 * converting.
 */
#include "Variants.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"

#include <cmath>

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

Variant Variant::FromDateTime(TDateTime value) {
  // The double constructor tags the value varDouble; only the tag is replaced, and the day number
  // stays in FDouble.
  Variant v(value);
  v.FType = varDate;
  return v;
}

Variant Variant::FromCurrency(double value) {
  // Scaling, rounding to a whole number and scaling back keeps four decimals: 1.23456 becomes
  // 12345.6, then 12346, then 1.2346.
  Variant v(std::nearbyint(value * 10000.0) / 10000.0);
  v.FType = varCurrency;
  return v;
}

Variant Variant::FromBytes(std::vector<uint8_t> bytes) {
  Variant v;
  // IsBytes compares with exactly this combined tag, while IsArray tests only the varArray bit and
  // so is true for byte arrays too.
  v.FType = static_cast<TVarType>(varArray | varByte);
  v.FBytes = std::move(bytes);
  return v;
}

Variant Variant::FromArray(std::vector<Variant> items) {
  Variant v;
  v.FType = static_cast<TVarType>(varArray | varVariant);
  v.FItems = std::move(items);
  return v;
}

Variant VarArrayOf(std::vector<Variant> items) {
  return Variant::FromArray(std::move(items));
}

namespace {

bool IsIntegerType(TVarType type) {
  return type == varSmallint || type == varInteger || type == varShortInt || type == varByte ||
         type == varWord || type == varLongWord || type == varInt64;
}

// Kept in the double: single, double, currency and date.
bool IsFloatType(TVarType type) {
  return type == varSingle || type == varDouble || type == varCurrency || type == varDate;
}

} // namespace

bool Variant::IsNumeric() const {
  return IsIntegerType(FType) || (IsFloatType(FType) && FType != varDate);
}

bool Variant::IsOrdinal() const {
  return IsIntegerType(FType) || FType == varBoolean;
}

std::string Variant::TypeName(TVarType type) {
  // The exact byte-array test has to come first, because the varArray bit tested next is set in
  // that tag as well.
  if (type == (varArray | varByte)) return "Array Byte";
  if (type & varArray) return "Array Variant";
  static const struct {
    TVarType Type;
    const char* Name;
  } names[] = {{varEmpty, "Empty"},       {varNull, "Null"},         {varSmallint, "Smallint"},
               {varInteger, "Integer"},   {varSingle, "Single"},     {varDouble, "Double"},
               {varCurrency, "Currency"}, {varDate, "Date"},         {varOleStr, "OleStr"},
               {varBoolean, "Boolean"},   {varShortInt, "ShortInt"}, {varByte, "Byte"},
               {varWord, "Word"},         {varLongWord, "LongWord"}, {varInt64, "Int64"},
               {varString, "String"}};
  for (const auto& entry : names)
    if (entry.Type == type) return entry.Name;
  return "Unknown";
}

void Variant::CastError(TVarType to) const {
  throw EVariantTypeCastError(Format(SVarTypeCouldNotConvert, {TypeName(FType), TypeName(to)}));
}

void Variant::OverflowError(TVarType to) const {
  throw EVariantOverflowError(Format(SVarOverflow, {TypeName(FType), TypeName(to)}));
}

int64_t Variant::AsInt64() const {
  if (FType == varEmpty) return 0;
  if (FType == varBoolean) return FInt ? -1 : 0; // a true Boolean reads as -1
  if (IsIntegerType(FType)) return FInt;
  if (IsFloatType(FType)) {
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(FDouble); // to the even neighbour on halves
    // The upper bound is excluded because 2^63 is exact as a double but one more than int64_t can
    // hold. NaN would pass both comparisons, so isfinite has to catch it; casting such values
    // would be undefined.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
        rounded >= 9223372036854775808.0)
      OverflowError(varInt64);
    return static_cast<int64_t>(rounded);
  }
  if (IsText()) {
    const std::string text = AsString();
    int64_t value = 0;
    // The integer reading goes first because a double cannot hold every integer above 2^53. A text
    // such as "2,5" fails here, is read as 2.5 below and comes out as 2.
    if (TryStrToInt64(text, value)) return value;
    double number = 0;
    if (!TryStrToFloat(text, number)) CastError(varInt64);
    // Wrapping the number in a Variant reuses the rounding and range check above; an overflow is
    // then reported as coming from Double, not from String.
    return Variant(number).AsInt64();
  }
  CastError(varInt64);
}

int32_t Variant::AsInteger() const {
  const int64_t value = AsInt64();
  // The range is checked before narrowing, which would otherwise silently change the value.
  if (value < INT32_MIN || value > INT32_MAX) OverflowError(varInteger);
  return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
  if (FType == varEmpty) return 0;
  // Booleans take this path too, so true becomes -1.0.
  if (IsOrdinal()) return static_cast<double>(AsInt64());
  if (IsFloatType(FType)) return FDouble;
  double value = 0;
  // Null and arrays stop at the IsText test; AsString would raise for them with String as the
  // target instead of Double.
  if (!IsText() || !TryStrToFloat(AsString(), value)) CastError(varDouble);
  return value;
}

bool Variant::AsBoolean() const {
  if (FType == varEmpty) return false;
  if (IsOrdinal()) return FInt != 0;
  if (IsFloatType(FType)) return FDouble != 0;
  if (!IsText()) CastError(varBoolean);
  // After the two words, in any letter case, a text counts as a number: "0" is false and "2,5" is
  // true.
  const std::string text = Trim(AsString());
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  double value = 0;
  if (!TryStrToFloat(text, value)) CastError(varBoolean);
  return value != 0;
}

TDateTime Variant::AsDateTime() const {
  // Without this test a Boolean would pass through AsDouble, and true would become day -1.
  if (FType == varBoolean) CastError(varDate);
  if (!IsText()) return AsDouble();
  TDateTime value = 0;
  if (!TryStrToDateTime(AsString(), value)) CastError(varDate);
  return value;
}

std::string Variant::AsString() const {
  if (FType == varEmpty) return std::string();
  if (FType == varBoolean) return BoolToStr(FInt != 0);
  if (IsIntegerType(FType)) return IntToStr(FInt);
  // Dates must be caught before IsFloatType, which includes varDate and would print the bare day
  // number.
  if (FType == varDate) return DateTimeToStr(FDouble);
  if (IsFloatType(FType)) return FloatToStr(FDouble);
  if (FType == varString) return FText;
  if (FType == varOleStr) return WideToUtf8(FWide);
  CastError(varString);
}

std::u16string Variant::AsWideString() const {
  if (FType == varOleStr) return FWide;
  return Utf8ToWide(AsString());
}

std::vector<uint8_t> Variant::AsBytes() const {
  switch (FType) {
  case varEmpty:
    return {};
  case varString:
    return std::vector<uint8_t>(FText.begin(), FText.end());
  case varOleStr: {
    std::vector<uint8_t> bytes;
    bytes.reserve(FWide.size() * 2);
    // The low byte goes first whatever the byte order of the machine: 0x0151 gives 0x51, 0x01.
    for (char16_t c : FWide) { // UTF-16LE
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
  }
  default:
    if (IsBytes()) return FBytes;
    CastError(static_cast<TVarType>(varArray | varByte));
  }
}

int Variant::ArrayCount() const {
  // Byte arrays are also IsArray but keep their data in FBytes, so they are counted first. Values
  // that are no arrays count 0, which makes ArrayItem refuse every index.
  if (IsBytes()) return static_cast<int>(FBytes.size());
  if (IsArray()) return static_cast<int>(FItems.size());
  return 0;
}

Variant Variant::ArrayItem(int index) const {
  if (index < 0 || index >= ArrayCount()) throw EVariantError(SVarArrayBounds);
  if (IsBytes()) return Variant(FBytes[static_cast<size_t>(index)]);
  return FItems[static_cast<size_t>(index)];
}

std::string VarToStr(const Variant& v) {
  return v.IsNull() ? std::string() : v.AsString();
}

std::u16string VarToWideStr(const Variant& v) {
  return v.IsNull() ? std::u16string() : v.AsWideString();
}

bool VarSameValue(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  if (a.IsBytes() || b.IsBytes()) return a.IsBytes() && b.IsBytes() && a.AsBytes() == b.AsBytes();
  if (a.IsArray() || b.IsArray()) {
    if (!a.IsArray() || !b.IsArray() || a.ArrayCount() != b.ArrayCount()) return false;
    // Items are compared by the same rules, so nested arrays work and an integer 1 matches a
    // double 1.0.
    for (int i = 0; i < a.ArrayCount(); ++i)
      if (!VarSameValue(a.ArrayItem(i), b.ArrayItem(i))) return false;
    return true;
  }
  // AsString brings wide text to UTF-8, so both kinds compare byte by byte, with letter case
  // significant.
  if (a.IsText() && b.IsText()) return a.AsString() == b.AsString();
  // Comparing as 64-bit integers keeps large values exact. True reads as -1 here, so it equals the
  // integer -1, not 1.
  if (a.IsOrdinal() && b.IsOrdinal()) return a.AsInt64() == b.AsInt64();
  // Numbers, dates and texts that read as numbers
  double x = 0, y = 0;
  // The comma expression stores the number and yields false, so only a text that is no number ends
  // the comparison, without raising. Null, empty and arrays were settled above, so AsDouble has a
  // value to give.
  if (a.IsText() ? !TryStrToFloat(a.AsString(), x) : (x = a.AsDouble(), false)) return false;
  if (b.IsText() ? !TryStrToFloat(b.AsString(), y) : (y = b.AsDouble(), false)) return false;
  return x == y;
}
