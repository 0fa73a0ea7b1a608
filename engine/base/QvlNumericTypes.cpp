/*
 * Reads, writes, compares, converts and calculates integer, float, enumeration and GUID values
 * held as raw field bytes. A type object holds no value itself: it knows the column type,
 * nullability and level, and from these works out where the number and the null indicator lie in a
 * TQvlDataValue. Setters first let the target drop a heap buffer, then store the bytes and mark
 * the value as not null. Getters do not test for null, so callers ask IsNull first. Conversions
 * and arithmetic read through the source type and write through the target type, whose setter
 * applies its own limits.
 */
#include "QvlNumericTypes.h"

#include "AnsiCodePage.h"
#include "QvlColumnTypes.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "hvStrUtils.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// A target about to receive inline field bytes gives up any heap buffer it owns.
void PrepareTarget(TQvlDataValue& target) {
  // A reference points at bytes that belong to something else, so there is no buffer to release
  // and the write goes through to those bytes.
  if (target.IsReference()) return;
  switch (target.Code()) {
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo:
  case qctBlob:
  case qctFixedBytes:
  case qctNull:
    target.ReleaseStorage();
    break;
  default:
    break;
  }
}

bool IsInteger(const TQvlDataType* t) {
  return dynamic_cast<const TQvlIntegerType*>(t) != nullptr;
}
bool IsNumeric(const TQvlDataType* t) {
  return dynamic_cast<const TQvlNumericType*>(t) != nullptr;
}

WideString Wide(std::string_view ascii) {
  return Utf8ToWide(ascii);
}

} // namespace

// ---- numeric base ----------------------------------------------------------------------

bool TQvlNumericType::GetHasNullByte() const {
  // True when the field carries an extra byte that says null or not. The types listed below get
  // none even when nullable; an enumeration, for example, uses its own zero byte as null.
  if (!FNullable || !MayBeNullable(FColumnType, FLevel)) return false;
  switch (FColumnType) {
  case qctDate:
  case qctMemo:
  case qctEnum:
  case qctLink:
  case qctBlob:
  case qctRelation:
  case qctDateTime:
  case qctWideMemo:
    return false;
  default:
    return true;
  }
}

const TQvlDataType* TQvlNumericType::GetSuperType(const TQvlDataType* other) const {
  if (!IsNumeric(other)) return nullptr;
  // The type that holds both without loss: the one the other converts into implicitly.
  const TQvlDataType* super = nullptr;
  // The order decides ties: when each type converts into the other, this type wins. SmallInt met
  // with Integer gives Integer, because Integer takes a SmallInt implicitly but not the reverse.
  if (CanConvert(other, this, false))
    super = this;
  else if (CanConvert(this, other, false))
    super = other;
  if (!super) return nullptr;
  // The result must be able to hold a null from either side, so one nullable operand is enough to
  // make it nullable.
  return super->GetNullableType(FNullable || other->Nullable());
}

// Packs the code and offsets into a plain struct, so that TQvlNumberLayout::Integer can read a
// number straight from field bytes without a TQvlDataValue or a virtual call per read.
TQvlNumberLayout TQvlNumericType::NumberLayout() const {
  TQvlNumberLayout layout;
  layout.Code = FColumnType;
  layout.CanBeNull = FNullable;
  layout.IndicatorAt = IndicatorOffset();
  layout.NumberAt = NumberOffset();
  return layout;
}

namespace {
// The whole number of a column type at its place in the field bytes.
int64_t LoadInteger(int16_t code, const uint8_t* at) {
  // Byte and Boolean are read unsigned (0 to 255), the wider types signed. A code that is not
  // listed yields 0 rather than an error.
  switch (code) {
  case qctInt16:
    return LoadLE<int16_t>(at);
  case qctByte:
  case qctBoolean:
    return at[0];
  case qctRecordId:
  case qctLink:
  case qctBlob:
  case qctLongInt:
    return LoadLE<int32_t>(at);
  case qctInt64:
    return LoadLE<int64_t>(at);
  default:
    return 0;
  }
}
} // namespace

int64_t TQvlNumberLayout::Integer(const uint8_t* field) const {
  return LoadInteger(Code, field + NumberAt);
}

void TQvlNumericType::SetIndicator(TQvlDataValue& value, uint8_t flag) const {
  // A negative offset means the field has no indicator byte, and the call then does nothing. In
  // the byte itself 0 stands for null and 1 for a value.
  const int32_t at = IndicatorOffset();
  if (at >= 0) value.Field()[at] = flag;
}

// ---- integer types ---------------------------------------------------------------------

int16_t TQvlIntegerType::GetDataSize() const {
  int16_t size;
  switch (FColumnType) {
  case qctInt16:
    size = 2;
    break;
  case qctByte:
  case qctBoolean:
    size = 1;
    break;
  case qctInt64:
    size = 8;
    break;
  default:
    size = 4;
    break;
  }
  // The indicator byte counts towards the size, so a SmallInt with one takes 3 bytes. CopyTo
  // copies this many bytes and so carries the null state along with the number.
  return static_cast<int16_t>(size + (GetHasNullByte() ? 1 : 0));
}

std::string TQvlIntegerType::GetSqlName() const {
  switch (FColumnType) {
  case qctInt16:
    return "SmallInt";
  case qctByte:
    return "Byte";
  case qctBoolean:
    return "Boolean";
  case qctRecordId:
    return "RecordId";
  case qctLink:
    return "Link";
  case qctInt64:
    return "BigInt";
  default:
    return "Integer";
  }
}

// Together with Maximum this is the range that SetInteger enforces. Byte, Boolean, RecordId and
// Link fall to the default of 0, so negative numbers are refused for them even where the storage
// is a signed 32-bit number.
int64_t TQvlIntegerType::Minimum() const {
  switch (FColumnType) {
  case qctInt16:
    return -32768;
  case qctLongInt:
    return -2147483648LL;
  case qctInt64:
    return INT64_MIN;
  default:
    return 0;
  }
}

int64_t TQvlIntegerType::Maximum() const {
  switch (FColumnType) {
  case qctInt16:
    return 32767;
  case qctByte:
    return 255;
  case qctBoolean:
    return 1;
  case qctInt64:
    return INT64_MAX;
  default:
    return 2147483647;
  }
}

void TQvlIntegerType::GetDefault(TQvlDataValue& value) const {
  SetInteger(value, 0);
}
void TQvlIntegerType::GetMaximum(TQvlDataValue& value) const {
  SetInteger(value, Maximum());
}
void TQvlIntegerType::GetMinimum(TQvlDataValue& value) const {
  // Above level 3 the minimum of a nullable type is null itself, not its lowest number; the float,
  // enumeration and GUID types follow the same rule.
  if (FNullable && FLevel > 3)
    SetNull(value);
  else
    SetInteger(value, Minimum());
}

void TQvlIntegerType::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  // A reference is copied as a reference: the target then points at the same bytes and stays valid
  // only as long as they do. Any other value is copied byte for byte, indicator included.
  if (value.IsReference()) {
    target.ReleaseStorage();
    target.ColumnType = value.ColumnType;
    target.Data = value.Data;
    return;
  }
  PrepareTarget(target);
  Claim(target);
  std::memcpy(target.Field(), value.Field(), GetDataSize());
}

void TQvlIntegerType::SetReference(TQvlDataValue& value, TQvlDataValue& other,
                                   const TQvlDataType* otherType) const {
  // The value becomes a reference with the other type's code, and no bytes are copied. The other
  // value must therefore outlive this one, and later writes to its bytes show through here.
  uint8_t* address = other.Field();
  value.ReleaseStorage();
  value.ColumnType = static_cast<int16_t>(otherType->ColumnType() | QvlReferenceFlag);
  value.Data = address;
}

void TQvlIntegerType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                             const TQvlDataType* otherType) const {
  // A false result from AssignPrologue means there is no number left to copy. Otherwise SetInteger
  // applies this type's range, so assigning an Integer 300 to a Byte raises error 81 instead of
  // cutting the number.
  if (AssignPrologue(value, other, otherType)) SetInteger(value, otherType->GetInteger(other));
}

// Three cases in order: a type that is not nullable has no nulls, a ZeroIsNull type treats the
// 32-bit number 0 as null, and the others look at the indicator byte. Without such a byte the
// value counts as not null.
bool TQvlIntegerType::IsNull(const TQvlDataValue& value) const {
  if (!FNullable) return false;
  if (ZeroIsNull()) return LoadLE<int32_t>(value.Field()) == 0;
  const int32_t at = IndicatorOffset();
  return at >= 0 && value.Field()[at] == 0;
}

void TQvlIntegerType::SetNull(TQvlDataValue& value) const {
  // Raised before the value is touched. On success only the indicator, or the zero of a ZeroIsNull
  // type, is written; with an indicator the number bytes are not cleared, which is why GetInteger
  // means nothing on a null.
  if (!FNullable) RaiseNotNullable();
  PrepareTarget(value);
  Claim(value);
  if (ZeroIsNull())
    StoreLE<int32_t>(value.Field(), 0);
  else
    SetIndicator(value, 0);
}

void TQvlIntegerType::SetInteger(TQvlDataValue& value, int64_t number) const {
  // The range test comes before any change, so a refused number leaves the value as it was.
  // Storing 256 in a Byte reports the number 256, the type Byte and the limits 0 and 255. It also
  // makes the narrowing casts below lossless.
  if (number < Minimum() || number > Maximum())
    throw EQvlEngine(81, {IntText(number), GetSqlName(), IntText(Minimum()), IntText(Maximum())});
  PrepareTarget(value);
  Claim(value);
  uint8_t* at = value.Field() + NumberOffset();
  switch (FColumnType) {
  case qctInt16:
    StoreLE<int16_t>(at, static_cast<int16_t>(number));
    break;
  case qctByte:
    at[0] = static_cast<uint8_t>(number);
    break;
  case qctBoolean:
    at[0] = number != 0 ? 1 : 0;
    break;
  case qctInt64:
    StoreLE<int64_t>(at, number);
    break;
  default:
    StoreLE<int32_t>(at, static_cast<int32_t>(number));
    break;
  }
  // Without this a value that was null before would still read as null after the number is stored.
  SetIndicator(value, 1);
}

int64_t TQvlIntegerType::GetInteger(const TQvlDataValue& value) const {
  // The width comes from the value's own code, but the offset from this type, so the type passed
  // in has to match how the value was laid out.
  return LoadInteger(value.Code(), value.Field() + NumberOffset());
}

TQvlNumberLayout TQvlIntegerType::NumberLayout() const {
  TQvlNumberLayout layout = TQvlNumericType::NumberLayout();
  // The base layout knows only the indicator byte; readers of raw fields need this flag to
  // recognise a null in types that spend the number 0 on it.
  layout.ZeroIsNull = ZeroIsNull();
  return layout;
}

double TQvlIntegerType::GetDouble(const TQvlDataValue& value) const {
  return static_cast<double>(GetInteger(value));
}

bool TQvlIntegerType::CanCompareTo(const TQvlDataType* other) const {
  return IsInteger(other);
}

int TQvlIntegerType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                               const TQvlDataType* otherType, TStrCmpOptions) const {
  // A null on either side, or on both, is neither less, equal nor greater. The numbers behind it
  // must not be read.
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  const int64_t a = GetInteger(value), b = otherType->GetInteger(other);
  // Compares instead of subtracting, since a difference of two 64-bit numbers can overflow.
  return a < b ? qcrLess : a == b ? qcrEqual : qcrGreater;
}

bool TQvlIntegerType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  // An untyped null converts into each integer type, nullable or not.
  if (other->ColumnType() == qctNull) return true;
  if (!IsInteger(other)) return TQvlDataType::CanConvertFrom(other, explicitly);
  // Explicitly, each integer type converts into each other one, because ConvertFrom cuts the
  // number to the target's width. Implicitly, only sources of the same or a smaller width pass:
  // SmallInt takes Byte but not Integer, and the 32-bit types take one another but not BigInt.
  if (explicitly) return true;
  const int16_t from = other->ColumnType();
  const bool small = from == qctInt16 || from == qctByte || from == qctBoolean;
  const bool medium = small || from == qctRecordId || from == qctLink || from == qctLongInt;
  switch (FColumnType) {
  case qctInt16:
    return small;
  case qctByte:
    return from == qctByte || from == qctBoolean;
  case qctBoolean:
    return from == qctBoolean;
  case qctInt64:
    return medium || from == qctInt64;
  default:
    return medium;
  }
}

bool TQvlIntegerType::CanConvertTo(const TQvlDataType* other, bool explicitly) const {
  if (IsInteger(other)) return other->CanConvertFrom(this, explicitly);
  return TQvlDataType::CanConvertTo(other, explicitly);
}

void TQvlIntegerType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                                  const TQvlDataType* otherType) const {
  const int16_t from = otherType->ColumnType();
  // Only integers and floats are handled here; strings and the rest go to the base class.
  if (!IsInteger(otherType) && from != qctFloat) {
    TQvlDataType::ConvertFrom(value, other, otherType);
    return;
  }
  // Must come before the number is read, as the bytes of a null hold no meaningful number.
  if (otherType->IsNull(other)) {
    SetNullOrDefault(this, value);
    return;
  }
  int64_t n = from == qctFloat ? RoundToInt64(otherType->GetDouble(other), GetSqlName())
                               : otherType->GetInteger(other);
  // Cuts the number to the target's width by wrapping, where Assign would raise an error: 65537
  // becomes 1 as a SmallInt, and 257 becomes 1 as a Byte. SetInteger still checks the outcome, so
  // 4294967295 wraps to -1 and is then refused for a RecordId. Boolean turns each nonzero number
  // into 1.
  switch (FColumnType) {
  case qctInt16:
    n = static_cast<int16_t>(static_cast<uint16_t>(n));
    break;
  case qctByte:
    n = static_cast<uint8_t>(n);
    break;
  case qctBoolean:
    n = n != 0 ? 1 : 0;
    break;
  case qctInt64:
    break;
  default:
    n = static_cast<int32_t>(static_cast<uint32_t>(n));
    break;
  }
  // Converting in place: the number is already in n, so the old code can be cleared to make the
  // value untyped and let SetInteger store it under this type.
  if (&value == &other) value.ColumnType = 0;
  SetInteger(value, n);
}

void TQvlIntegerType::ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                                const TQvlDataType* otherType) const {
  // Null is settled first because each later branch reads the number. Strings are written as text,
  // and an integer target does its own narrowing in ConvertFrom.
  if (IsNull(value))
    SetNullOrDefault(otherType, other);
  else if (otherType->ColumnType() == qctFloat)
    otherType->SetInteger(other, GetInteger(value));
  else if (IsStringCode(otherType->ColumnType()))
    otherType->SetWideString(other, ConvertToString(value));
  else if (IsInteger(otherType))
    otherType->ConvertFrom(other, value, this);
  else
    TQvlDataType::ConvertTo(value, other, otherType);
}

WideString TQvlIntegerType::ConvertToString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  const int64_t n = GetInteger(value);
  // ConvertFromString accepts these two words back, so a Boolean survives the trip through text.
  if (FColumnType == qctBoolean) return Wide(n != 0 ? "True" : "False");
  return Wide(IntText(n));
}

void TQvlIntegerType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  // A missing text means null, or the default if the type takes no nulls. An empty string is
  // something else: it fails below as an invalid number.
  if (!text) {
    SetNullOrDefault(this, value);
    return;
  }
  const std::string s = WideToUtf8(*text);
  if (FColumnType == qctBoolean) {
    // The collation ignores accents as well as case. Requiring the same length in UTF-8 bytes lets
    // "TRUE" through but keeps out "Trué", which takes 5 bytes instead of 4.
    auto same = [&](std::string_view word) {
      return DefaultCompareText(s, word) == 0 && s.size() == word.size();
    };
    if (same("True"))
      SetInteger(value, 1);
    else if (same("False"))
      SetInteger(value, 0);
    else
      throw EQvlEngine(81, {s, "Boolean", "0", "1"});
    return;
  }
  int64_t n = 0;
  std::string_view v = s;
  // std::from_chars accepts a minus sign but not a plus sign, so "+12" needs its sign removed.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be used up, so "12a" and "12 " fail, as does a number beyond 64 bits. One
  // that fits 64 bits but not this type gets past here and is refused by SetInteger with error 81.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size())
    throw EConvertError("'" + s + "' is not a valid integer value");
  SetInteger(value, n);
}

// Decides which operand type determines the result in GetResultDataTypeWith. No two types are each
// bigger than the other, so the hand-over there ends after one step.
bool TQvlIntegerType::IsBigger(const TQvlDataType* other) const {
  const int16_t o = other->ColumnType();
  switch (FColumnType) {
  case qctInt16:
    return o == qctByte || o == qctBoolean;
  case qctByte:
    return o == qctBoolean;
  case qctRecordId:
  case qctLink:
  case qctLongInt:
    return o == qctInt16 || o == qctByte || o == qctBoolean;
  case qctInt64:
    return o == qctInt16 || o == qctByte || o == qctBoolean || o == qctLongInt;
  default:
    return false;
  }
}

const TQvlDataType* TQvlIntegerType::GetResultDataType(TQvlDataUnaryOperator op) const {
  if (op != duoMinus) return nullptr;
  // A negated Byte can reach -255, which needs a signed type, so it becomes SmallInt. The other
  // types keep their own type, and operators other than minus have no result type here.
  return FColumnType == qctByte ? GetDataType(qctInt16, FNullable, FLevel) : this;
}

const TQvlDataType* TQvlIntegerType::GetResultDataTypeWith(TQvlDataBinaryOperator op,
                                                           const TQvlDataType* type1,
                                                           const TQvlDataType* type2) const {
  if (!IsInteger(type1) || !IsInteger(type2)) return nullptr;
  const TQvlDataType* other = type1 == this ? type2 : type1;
  // The bigger type works out the result with itself as type1, so the switch below need only look
  // at this type. SmallInt plus Integer is thus decided by Integer, whichever side it stands on.
  if (static_cast<const TQvlIntegerType*>(other)->IsBigger(this))
    return static_cast<const TQvlIntegerType*>(other)->GetResultDataTypeWith(op, other, this);
  const bool nullable = type1->Nullable() || type2->Nullable();
  const int16_t c = FColumnType;
  const bool wide32 = c == qctRecordId || c == qctLink || c == qctLongInt;
  int16_t result;
  switch (op) {
  case dboPlus:
  case dboMinus:
    if (c == qctBoolean) return nullptr;
    // One step wider, so that sums and differences fit: 255 + 255 = 510 is too big for a Byte, and
    // 32767 + 32767 = 65534 too big for a SmallInt. For BigInt there is no wider step.
    result = c == qctInt16 ? qctLongInt : c == qctByte ? qctInt16 : qctInt64;
    break;
  case dboMultiply:
    if (c == qctBoolean) return nullptr;
    // Products need more room than sums: 255 * 255 = 65025 already exceeds SmallInt, so Byte goes
    // straight to Integer. The largest SmallInt product, 32768 * 32768 = 1073741824, still fits
    // there.
    result = (c == qctInt16 || c == qctByte) ? qctLongInt : qctInt64;
    break;
  case dboDivide:
    result = qctFloat;
    break;
  default:
    // The remaining operators cannot need a wider type in general, so the type stays; RecordId and
    // Link turn into plain Integer because the outcome is a number, not a record.
    result = wide32 ? qctLongInt : c;
    break;
  }
  return GetDataType(result, nullable, FLevel);
}

void TQvlIntegerType::CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                                    const TQvlDataValue& value2, TQvlDataValue& result,
                                    const TQvlDataType* type1, const TQvlDataType* type2,
                                    const TQvlDataType* resultType) const {
  if (type1->IsNull(value1) || type2->IsNull(value2)) {
    SetNullOrDefault(resultType, result);
    return;
  }
  const int64_t a = type1->GetInteger(value1), b = type2->GetInteger(value2);
  // Sums, differences and products are formed unsigned, where overflow wraps by definition; on
  // signed numbers it would be undefined. Operands of at most 32 bits cannot reach this limit, so
  // wrapping concerns BigInt operands.
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  auto zeroCheck = [&] {
    if (b == 0) throw EQvlEngine(178, TQvlArgs{});
  };
  switch (op) {
  case dboPlus:
    resultType->SetInteger(result, static_cast<int64_t>(ua + ub));
    break;
  case dboMinus:
    resultType->SetInteger(result, static_cast<int64_t>(ua - ub));
    break;
  case dboMultiply:
    resultType->SetInteger(result, static_cast<int64_t>(ua * ub));
    break;
  case dboDivide:
    zeroCheck();
    // Both operands become doubles first, so 7 / 2 gives 3.5; a BigInt beyond 2^53 may lose its
    // last digits on the way.
    resultType->SetDouble(result, static_cast<double>(a) / static_cast<double>(b));
    break;
  case dboDiv:
    zeroCheck();
    // The quotient would be 2^63, one more than the largest BigInt, and the C++ division itself is
    // undefined for this pair. The message therefore carries the number as fixed text.
    if (a == INT64_MIN && b == -1)
      throw EQvlEngine(81, {"9223372036854775808", resultType->GetSqlName(), "-9223372036854775808",
                            "9223372036854775807"});
    // Truncates towards zero: -7 div 2 gives -3.
    resultType->SetInteger(result, a / b);
    break;
  case dboMod:
    zeroCheck();
    // A remainder by -1 is 0 for each number, and answering directly avoids the undefined
    // INT64_MIN % -1. Otherwise the sign follows the dividend: -7 mod 3 gives -1.
    resultType->SetInteger(result, b == -1 ? 0 : a % b);
    break;
  case dboAnd:
    resultType->SetInteger(result, a & b);
    break;
  case dboOr:
    resultType->SetInteger(result, a | b);
    break;
  }
}

void TQvlIntegerType::CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value,
                                    const TQvlDataValue& argument,
                                    const TQvlDataType* argType) const {
  // Here this type is the result type, and SetInteger checks against its range. Negating a Byte 5
  // therefore has to run on the SmallInt that GetResultDataType returns, since Byte would refuse
  // -5.
  if (argType->IsNull(argument)) {
    SetNullOrDefault(this, value);
    return;
  }
  const uint64_t a = static_cast<uint64_t>(argType->GetInteger(argument));
  switch (op) {
  case duoMinus:
    SetInteger(value, static_cast<int64_t>(0 - a));
    break;
  case duoNot:
    SetInteger(value, static_cast<int64_t>(~a));
    break;
  case duoInc:
    SetInteger(value, static_cast<int64_t>(a + 1));
    break;
  default:
    TQvlDataType::CalculateWith(op, value, argument, argType);
  }
}

// ---- float type ------------------------------------------------------------------------

const TQvlDataType* TQvlFloatType::GetNullableType(bool nullable) const {
  return nullable == FNullable ? this : GetFloatType(qctFloat, nullable, FScale, FLevel);
}

const TQvlDataType* TQvlFloatType::GetLevelType(int16_t level) const {
  return level == FLevel ? this : GetFloatType(qctFloat, FNullable, FScale, level);
}

void TQvlFloatType::GetDefault(TQvlDataValue& value) const {
  SetDouble(value, 0.0);
}
void TQvlFloatType::GetMaximum(TQvlDataValue& value) const {
  // A fixed bound, not the largest double; SetDouble does not enforce it.
  SetDouble(value, 1e16);
}
void TQvlFloatType::GetMinimum(TQvlDataValue& value) const {
  if (FNullable && FLevel > 3)
    SetNull(value);
  else
    SetDouble(value, -1e16);
}

void TQvlFloatType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                           const TQvlDataType* otherType) const {
  if (AssignPrologue(value, other, otherType)) SetDouble(value, otherType->GetDouble(other));
}

bool TQvlFloatType::IsNull(const TQvlDataValue& value) const {
  const int32_t at = IndicatorOffset();
  return FNullable && at >= 0 && value.Field()[at] == 0;
}

void TQvlFloatType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) RaiseNotNullable();
  PrepareTarget(value);
  Claim(value);
  SetIndicator(value, 0);
}

void TQvlFloatType::SetInteger(TQvlDataValue& value, int64_t number) const {
  // Doubles hold whole numbers exactly only up to 2^53, so 9007199254740993 is stored as
  // 9007199254740992.
  SetDouble(value, static_cast<double>(number));
}

void TQvlFloatType::SetDouble(TQvlDataValue& value, double number) const {
  PrepareTarget(value);
  Claim(value);
  StoreLE<double>(value.Field() + NumberOffset(), number);
  SetIndicator(value, 1);
}

double TQvlFloatType::GetDouble(const TQvlDataValue& value) const {
  return LoadLE<double>(value.Field() + NumberOffset());
}

bool TQvlFloatType::CanCompareTo(const TQvlDataType* other) const {
  return other->ColumnType() == qctNull || IsNumeric(other);
}

int TQvlFloatType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                             const TQvlDataType* otherType, TStrCmpOptions) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  const double a = GetDouble(value), b = otherType->GetDouble(other);
  // Uses this type's precision, not the other's, so equality here means equal within a tolerance.
  return CompareNumbers(a, b, FPrecision);
}

namespace {
double ToleranceOf(int16_t precision) {
  // The tolerances of the usual precisions computed once: this runs for every record a
  // filter compares.
  static const auto tolerances = [] {
    std::array<double, 32> t{};
    for (size_t p = 0; p < t.size(); ++p)
      t[p] = std::pow(10.0, -double(p));
    return t;
  }();
  // Precisions outside 0 to 31 are computed on each call. A negative one gives a tolerance above
  // 1, such as 10 for -1.
  return precision >= 0 && size_t(precision) < tolerances.size() ? tolerances[size_t(precision)]
                                                                 : std::pow(10.0, -precision);
}
} // namespace

// Equality is relative to the size of the numbers: the difference divided by the sum of the
// magnitudes must not exceed 10^-precision. With precision 2, 100 and 101 are equal (1 / 201 is
// about 0.005), while 100 and 103 are not (3 / 203 is about 0.015). This is not transitive: 100
// equals 102 and 102 equals 104, but 100 is less than 104.
int TQvlFloatType::CompareNumbers(double a, double b, int16_t precision) {
  const double sum = std::fabs(a) + std::fabs(b);
  const double tolerance = ToleranceOf(precision);
  // The first test also covers two zeros, which would otherwise divide 0 by 0.
  if (sum <= tolerance || std::fabs(a - b) / sum <= tolerance) return qcrEqual;
  return a < b ? qcrLess : qcrGreater;
}

// Gives the upper or lower end of the numbers that CompareNumbers treats as equal to v. The end
// lies slightly outside the exact limit, so the range misses no equal number but may include a few
// unequal ones at its edge. For v = 100 and precision 2 the range runs from about 98.02 to 102.02.
double TQvlFloatType::EqualRangeEnd(double v, int16_t precision, bool upper) {
  if (!std::isfinite(v)) return v;
  // Changing both signs does not change equality, so the lower end of v is the negated upper end
  // of -v.
  if (!upper) return -EqualRangeEnd(-v, precision, true);
  const double t = ToleranceOf(precision);
  // For a very large precision the power of ten underflows to 0, and then only v itself is left.
  if (t <= 0) return v;
  if (t >= 1) return HUGE_VAL; // every two numbers compare equal
  // Of the same sign: |v - b| <= t (|v| + |b|) reaches b = v (1 + t) / (1 - t) above a
  // positive v and b = v (1 - t) / (1 + t) above a negative one. Both near zero:
  // |v| + |b| <= t reaches b = t - |v|, widened by a trifle for the rounding of the sum.
  double end = v >= 0 ? v * (1 + t) / (1 - t) : v * (1 - t) / (1 + t);
  // Near zero the sum test of CompareNumbers reaches further than the relative one. For v = 0.004
  // and t = 0.01 the line above gives about 0.0041, but this one 0.006, as 0.004 + 0.006 still is
  // within 0.01.
  if (std::fabs(v) <= t) end = std::max(end, t * (1 + 1e-9) - std::fabs(v));
  // A few units outward for the rounding of the lines above and of the comparison.
  for (int i = 0; i < 4; ++i)
    end = std::nextafter(end, HUGE_VAL);
  return end;
}

bool TQvlFloatType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  // Each numeric type converts implicitly, BigInt too, although large numbers may be rounded.
  return IsNumeric(other) || TQvlDataType::CanConvertFrom(other, explicitly);
}

bool TQvlFloatType::CanConvertTo(const TQvlDataType* other, bool explicitly) const {
  if (other->ColumnType() == qctFloat) return true;
  // Going to an integer type drops the fraction, so it has to be asked for explicitly.
  if (IsNumeric(other)) return explicitly;
  return TQvlDataType::CanConvertTo(other, explicitly);
}

void TQvlFloatType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                                const TQvlDataType* otherType) const {
  if (IsInteger(otherType) && !otherType->IsNull(other))
    SetInteger(value, otherType->GetInteger(other));
  else
    TQvlDataType::ConvertFrom(value, other, otherType);
}

void TQvlFloatType::ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                              const TQvlDataType* otherType) const {
  // Nulls and targets that are not integers are left to the base class, so the rounding below sees
  // a real number.
  if (IsNull(value) || !IsInteger(otherType)) {
    TQvlDataType::ConvertTo(value, other, otherType);
    return;
  }
  const int64_t n = RoundToInt64(GetDouble(value), otherType->GetSqlName());
  // Boolean accepts only 0 and 1, so other numbers are mapped to 1. Rounding came first: 0.4
  // becomes 0 and thus False. For the other targets nothing is cut to width, so 70000 is refused
  // by a SmallInt.
  if (otherType->ColumnType() == qctBoolean)
    otherType->SetInteger(other, n != 0 ? 1 : 0);
  else
    otherType->SetInteger(other, n);
}

WideString TQvlFloatType::ConvertToString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  return Wide(FloatToStrInvariant(GetDouble(value)));
}

void TQvlFloatType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  if (!text)
    SetNullOrDefault(this, value);
  else
    SetDouble(value, StrToDoubleA(WideToUtf8(*text)));
}

const TQvlDataType* TQvlFloatType::GetResultDataTypeWith(TQvlDataBinaryOperator op,
                                                         const TQvlDataType* type1,
                                                         const TQvlDataType* type2) const {
  // Depends on the declared order of the operators: those after dboDivide have no float result.
  if (op > dboDivide || !IsNumeric(type1) || !IsNumeric(type2)) return nullptr;
  return GetNullableType(type1->Nullable() || type2->Nullable());
}

void TQvlFloatType::CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                                  const TQvlDataValue& value2, TQvlDataValue& result,
                                  const TQvlDataType* type1, const TQvlDataType* type2,
                                  const TQvlDataType* resultType) const {
  if (type1->IsNull(value1) || type2->IsNull(value2)) {
    SetNullOrDefault(resultType, result);
    return;
  }
  const double a = type1->GetDouble(value1), b = type2->GetDouble(value2);
  switch (op) {
  case dboPlus:
    resultType->SetDouble(result, a + b);
    break;
  case dboMinus:
    resultType->SetDouble(result, a - b);
    break;
  case dboMultiply:
    resultType->SetDouble(result, a * b);
    break;
  case dboDivide:
    // Only an exact zero raises error 178; the comparison tolerance plays no part, so a tiny
    // divisor is accepted.
    if (b == 0) throw EQvlEngine(178, TQvlArgs{});
    resultType->SetDouble(result, a / b);
    break;
  default:
    TQvlDataType::CalculateWith(op, value1, value2, result, type1, type2, resultType);
  }
}

void TQvlFloatType::CalculateWith(TQvlDataUnaryOperator, TQvlDataValue& value,
                                  const TQvlDataValue& argument,
                                  const TQvlDataType* argType) const {
  if (argType->IsNull(argument))
    SetNullOrDefault(this, value);
  else
    SetDouble(value, -argType->GetDouble(argument));
}

// ---- enumeration type ------------------------------------------------------------------

namespace {
bool SameName(const std::string& a, const std::string& b) {
  return DefaultCompareText(a, b) == 0;
}
} // namespace

// An empty result means no item has this number. GetDefault and ConvertFrom rely on that, so an
// item with an empty name would count as missing. With duplicate numbers the first item wins.
std::string TQvlEnumType::FindEnumName(int32_t value) const {
  for (const auto& item : FEnumItems)
    if (item.Value == value) return item.Name;
  return {};
}

// The value is written only on success, so the caller's variable keeps its content when the name
// is unknown.
bool TQvlEnumType::TryFindEnumValue(const std::string& name, int32_t& value) const {
  for (const auto& item : FEnumItems)
    if (SameName(item.Name, name)) {
      value = item.Value;
      return true;
    }
  return false;
}

int32_t TQvlEnumType::FindEnumValue(const std::string& name) const {
  // An unknown name yields 0, which cannot be told from an item numbered 0; use TryFindEnumValue
  // or HasEnumName where the difference matters.
  int32_t value = 0;
  TryFindEnumValue(name, value);
  return value;
}

bool TQvlEnumType::HasEnumName(const std::string& name) const {
  int32_t value;
  return TryFindEnumValue(name, value);
}

// Order counts: the same names and numbers in another order are a different set of items.
bool TQvlEnumType::HasItems(const TQvlEnumItems& items) const {
  if (items.size() != FEnumItems.size()) return false;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Value != FEnumItems[i].Value || !SameName(items[i].Name, FEnumItems[i].Name))
      return false;
  return true;
}

// For a count of 2 with a comma and double quotes this gives "Enum1","Enum2". A quote of 0 leaves
// the names bare, and a count below 1 gives an empty text.
std::string TQvlEnumType::CalcDefaultEnumNames(int32_t count, char separator, char quote) {
  std::string out;
  for (int32_t i = 1; i <= count; ++i) {
    if (i > 1) out += separator;
    if (quote) out += quote;
    out += "Enum" + IntText(i);
    if (quote) out += quote;
  }
  return out;
}

void TQvlEnumType::CalcEnumNames(const std::string& text, char separator,
                                 std::vector<std::string>& names, char quote) {
  std::string token;
  int pos = 1;
  // NextListToken moves pos forward until the text is used up. The names are appended, so entries
  // already in the list stay.
  while (NextListToken(text, separator, quote, token, pos))
    names.push_back(token);
}

const TQvlDataType* TQvlEnumType::GetNullableType(bool nullable) const {
  return nullable == FNullable ? this : GetEnumType(nullable, FFlags, FEnumItems, FLevel);
}

const TQvlDataType* TQvlEnumType::GetLevelType(int16_t level) const {
  return level == FLevel ? this : GetEnumType(FNullable, FFlags, FEnumItems, level);
}

namespace {
// Stores one byte without checking it against the items; that is up to the caller. GetInteger
// reads the byte back signed, so numbers from -128 to 127 keep their value.
void StoreEnumByte(TQvlDataValue& value, int32_t number) {
  PrepareTarget(value);
  // Only an untyped value takes the enumeration code; a reference keeps its flag and its target.
  if (value.ColumnType == 0) value.ColumnType = qctEnum;
  value.Field()[0] = static_cast<uint8_t>(number);
}
} // namespace

void TQvlEnumType::GetDefault(TQvlDataValue& value) const {
  int32_t v = 0;
  // 0 is the default if an item has that number or if there are no items; otherwise the first item
  // is used. Items numbered 5 and 7 give 5.
  if (FindEnumName(0).empty() && !FEnumItems.empty()) v = FEnumItems.front().Value;
  StoreEnumByte(value, v);
}

void TQvlEnumType::GetMaximum(TQvlDataValue& value) const {
  int32_t v = 0;
  // Flags combine into the union of their bits, so items 1, 2 and 4 give 7, while a plain
  // enumeration gives 4. As 7 need not be an item, the byte is stored directly instead of through
  // SetInteger, which would refuse it.
  for (const auto& item : FEnumItems)
    v = FFlags ? (v | item.Value) : std::max(v, item.Value);
  StoreEnumByte(value, v);
}

void TQvlEnumType::GetMinimum(TQvlDataValue& value) const {
  if (FNullable && FLevel > 3) {
    SetNull(value);
    return;
  }
  int32_t v = FEnumItems.empty() ? 0 : FEnumItems.front().Value;
  for (const auto& item : FEnumItems)
    v = std::min(v, item.Value);
  StoreEnumByte(value, v);
}

void TQvlEnumType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                          const TQvlDataType* otherType) const {
  if (AssignPrologue(value, other, otherType)) SetInteger(value, otherType->GetInteger(other));
}

bool TQvlEnumType::IsNull(const TQvlDataValue& value) const {
  // The zero byte is null whether or not the type is nullable, so an item numbered 0 cannot be
  // told from null here.
  return value.Field()[0] == 0;
}

void TQvlEnumType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) throw EQvlEngine(47, {FName});
  StoreEnumByte(value, 0);
}

void TQvlEnumType::SetInteger(TQvlDataValue& value, int64_t number) const {
  bool known = false;
  for (const auto& item : FEnumItems)
    known = known || item.Value == number;
  // Only numbers of declared items get through, and the test precedes the write, so a failure
  // leaves the value unchanged.
  if (!known) throw EIntOverflow("Enum overflow");
  StoreEnumByte(value, static_cast<int32_t>(number));
}

int64_t TQvlEnumType::GetInteger(const TQvlDataValue& value) const {
  if (value.Code() != qctEnum) throw Exception("Is not an integer.");
  return static_cast<int8_t>(value.Field()[0]);
}

WideString TQvlEnumType::GetWideString(const TQvlDataValue& value) const {
  return Utf8ToWide(FindEnumName(static_cast<int8_t>(value.Field()[0])));
}

bool TQvlEnumType::CanCompareTo(const TQvlDataType* other) const {
  return IsInteger(other) || other->ColumnType() == qctEnum;
}

int TQvlEnumType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                            const TQvlDataType* otherType, TStrCmpOptions) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  const int64_t a = GetInteger(value), b = otherType->GetInteger(other);
  return a < b ? qcrLess : a == b ? qcrEqual : qcrGreater;
}

bool TQvlEnumType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  if (IsInteger(other)) return true;
  // Two enumerations convert only when their items agree in name, number and order. Integers are
  // let in here and checked one by one in ConvertFrom.
  if (auto e = dynamic_cast<const TQvlEnumType*>(other)) return HasItems(e->Items());
  return TQvlDataType::CanConvertFrom(other, explicitly);
}

bool TQvlEnumType::CanConvertTo(const TQvlDataType* other, bool explicitly) const {
  if (IsInteger(other)) return true;
  if (other->ColumnType() == qctEnum) return other->CanConvertFrom(this, explicitly);
  return TQvlDataType::CanConvertTo(other, explicitly);
}

void TQvlEnumType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                               const TQvlDataType* otherType) const {
  if (otherType->IsNull(other)) {
    SetNullOrDefault(this, value);
  } else if (IsInteger(otherType)) {
    const int64_t n = otherType->GetInteger(other);
    // The look-up takes 32 bits, so a BigInt 4294967297 would be cut to 1 and might match an item;
    // the second test catches that.
    if (FindEnumName(static_cast<int32_t>(n)).empty() || n != static_cast<int32_t>(n)) {
      std::string text;
      QvlFormatMessage("\"%d\" is not a valid enumeration value for %s.", {n, GetSqlName()}, text);
      throw EConvertError(text);
    }
    SetInteger(value, n);
  } else if (otherType->ColumnType() == qctEnum) {
    SetInteger(value, otherType->GetInteger(other));
  } else {
    TQvlDataType::ConvertFrom(value, other, otherType);
  }
}

void TQvlEnumType::ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                             const TQvlDataType* otherType) const {
  if (!IsNull(value) && otherType->ColumnType() == qctEnum)
    otherType->ConvertFrom(other, value, this);
  else
    TQvlDataType::ConvertTo(value, other, otherType);
}

WideString TQvlEnumType::ConvertToString(const TQvlDataValue& value) const {
  return GetWideString(value);
}

void TQvlEnumType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  if (!text) {
    SetNullOrDefault(this, value);
    return;
  }
  const std::string name = WideToUtf8(*text);
  int32_t n;
  // Names match under the collation, without regard to case. Digits get no special treatment: "2"
  // is accepted only if an item bears that name.
  if (!TryFindEnumValue(name, n))
    throw EConvertError("\"" + name + "\" is not a valid enumeration value for " + GetSqlName() +
                        ".");
  SetInteger(value, n);
}

// Looser than HasItems: the names must agree in order, but their numbers are not compared.
const TQvlDataType* TQvlEnumType::GetSuperType(const TQvlDataType* other) const {
  const auto* e = dynamic_cast<const TQvlEnumType*>(other);
  if (!e || e->ItemCount() != ItemCount()) return nullptr;
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (!SameName(e->GetEnumName(i), GetEnumName(i))) return nullptr;
  return this;
}

// ---- GUID type -------------------------------------------------------------------------

void TQvlGuidType::GetDefault(TQvlDataValue& value) const {
  SetGuid(value, TGUID{});
}

void TQvlGuidType::GetMaximum(TQvlDataValue& value) const {
  // All 16 bytes are 255, the counterpart of the all-zero GUID that GetMinimum uses.
  SetGuid(value, TGUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}});
}

void TQvlGuidType::GetMinimum(TQvlDataValue& value) const {
  if (FNullable && FLevel > 3)
    SetNull(value);
  else
    SetGuid(value, TGUID{});
}

void TQvlGuidType::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  // Only the GUID moves: the target stays an inline value or a reference as it was, and
  // an untyped target becomes an inline GUID value whatever the source's storage.
  PrepareTarget(target);
  // Has to precede SetNull and SetGuid only for untyped targets; the source is then read through
  // GetGuid, so a referenced GUID is copied, not shared as in the integer CopyTo.
  Claim(target);
  if (IsNull(value)) {
    SetNull(target);
    return;
  }
  TGUID g;
  GetGuid(value, g);
  SetGuid(target, g);
}

void TQvlGuidType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                          const TQvlDataType* otherType) const {
  if (!AssignPrologue(value, other, otherType)) return;
  TGUID g;
  otherType->GetGuid(other, g);
  SetGuid(value, g);
}

bool TQvlGuidType::IsNull(const TQvlDataValue& value) const {
  // The 17 is the 16 bytes of a GUID and its indicator. Nullability is tested first because a
  // field of a type that is not nullable has no such byte to read.
  return FNullable && value.Field()[FieldIndicatorOffset(17, FLevel, true)] == 0;
}

void TQvlGuidType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) RaiseNotNullable();
  PrepareTarget(value);
  Claim(value);
  // Only the indicator changes; the old GUID bytes stay, so GetGuid must not be trusted on a null.
  value.Field()[FieldIndicatorOffset(17, FLevel, true)] = 0;
}

void TQvlGuidType::SetGuid(TQvlDataValue& value, const TGUID& guid) const {
  PrepareTarget(value);
  Claim(value);
  StoreLE(value.Field() + GuidOffset(), guid);
  // Clears an earlier null, and is skipped without nullability, where the byte would lie outside
  // the field's own data.
  if (FNullable) value.Field()[FieldIndicatorOffset(17, FLevel, true)] = 1;
}

void TQvlGuidType::GetGuid(const TQvlDataValue& value, TGUID& result) const {
  result = LoadLE<TGUID>(value.Field() + GuidOffset());
}

bool TQvlGuidType::CanCompareTo(const TQvlDataType* other) const {
  return other->ColumnType() == qctGuid;
}

int TQvlGuidType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                            const TQvlDataType* otherType, TStrCmpOptions) const {
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  TGUID a, b;
  GetGuid(value, a);
  otherType->GetGuid(other, b);
  const int r = CompareGuids(a, b);
  // CompareGuids is used only for its sign, which is mapped to the engine's own result codes.
  return r < 0 ? qcrLess : r == 0 ? qcrEqual : qcrGreater;
}

bool TQvlGuidType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  return other->ColumnType() == qctGuid || TQvlDataType::CanConvertFrom(other, explicitly);
}

void TQvlGuidType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                               const TQvlDataType* otherType) const {
  // Nulls, strings and other sources take the base class route; only a real GUID is assigned
  // directly.
  if (otherType->ColumnType() == qctGuid && !otherType->IsNull(other))
    Assign(value, other, otherType);
  else
    TQvlDataType::ConvertFrom(value, other, otherType);
}


WideString TQvlGuidType::ConvertToString(const TQvlDataValue& value) const {
  TGUID g;
  GetGuid(value, g);
  return Wide(GuidToString(g));
}

void TQvlGuidType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  if (!text) {
    SetNullOrDefault(this, value);
    return;
  }
  TGUID g;
  // The text is parsed into a local GUID, so text that is no GUID raises the mismatch before the
  // value is changed.
  if (!StringToGuid(WideToUtf8(*text), g)) RaiseMismatch("String", "Guid");
  SetGuid(value, g);
}

const TQvlDataType* TQvlGuidType::GetSuperType(const TQvlDataType* other) const {
  return other->ColumnType() == qctGuid ? this : nullptr;
}
