/*
 * Holds the storage rules for typed values, the default behaviour of the root data type, and the
 * registry that hands out shared type objects. A value is a flat buffer with a column type code
 * and possibly a heap block it owns; a type object reads, assigns, compares, converts and
 * calculates such values. Operations on two types ask one operand's type whether it can do the
 * work and then fall back on the other. Type requests go through a per-thread cache where there is
 * one, then to a locked process-wide list that is searched before a new object is made. Callers
 * borrow the pointers they get, and conversion checks rely on comparing them.
 */
#include "QvlDataTypes.h"

#include "QvlBinaryTypes.h"
#include "QvlCommon.h"
#include "QvlDateTimeTypes.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"
#include "hvStrUtils.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

// ---- value buffer ----------------------------------------------------------------------

TQvlDataValue::TQvlDataValue(TQvlDataValue&& other) noexcept : Bytes{} {
  // The buffer moves as raw bytes, heap pointer included. Zeroing the source then leaves one
  // owner; without that, both values would free the same block.
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  std::memset(static_cast<void*>(&other), 0, sizeof other);
}

TQvlDataValue& TQvlDataValue::operator=(TQvlDataValue&& other) noexcept {
  // Moving a value onto itself must do nothing: ReleaseStorage would free and clear the very bytes
  // about to be copied.
  if (this != &other) {
    ReleaseStorage();
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    std::memset(static_cast<void*>(&other), 0, sizeof other);
  }
  return *this;
}

// The switch looks at the whole code, so a value marked with the reference flag matches no label
// and the memory it points to stays with its owner. ANSI and wide texts are freed through the same
// pointer member. The blocks must come from the malloc family, since they go back through free.
void TQvlDataValue::FreeOwned() {
  switch (ColumnType) {
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo:
    std::free(Ansi.YStr);
    break;
  case qctBlob:
  case qctFixedBytes:
    std::free(BinaryValue.Blob);
    break;
  default:
    break;
  }
}

void TQvlDataValue::ReleaseStorage() {
  // A zero code marks an unset value, which owns nothing. Clearing the whole buffer afterwards
  // removes the stale pointer and makes a second release harmless.
  if (ColumnType > 0) FreeOwned();
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

// ---- root type: defaults ---------------------------------------------------------------

namespace {
// Being noreturn lets the non-void defaults below end with this call and no return statement.
[[noreturn]] void Raise(const char* text) {
  throw Exception(text);
}
} // namespace

void TQvlDataType::RaiseNotNullable() const {
  throw EQvlEngine(47, {GetSqlName()});
}

void TQvlDataType::RaiseMismatch(const std::string& from, const std::string& to) {
  throw EQvlEngine(44, {from + "->" + to});
}

// Handles the cases of an assignment where there is no content to copy. False means value is
// already finished, cleared or set to null, and the caller must stop; true means the caller still
// has to copy the content.
bool TQvlDataType::AssignPrologue(TQvlDataValue& value, const TQvlDataValue& other,
                                  const TQvlDataType* otherType) const {
  // An unset source clears the target instead of making it null, so this test must come before
  // IsNull. For qctChar a zero code is not taken as unset, and the decision is left to IsNull.
  if (other.ColumnType == 0 && otherType->ColumnType() != qctChar) {
    DoneValue(value);
    return false;
  }
  if (otherType->IsNull(other)) {
    SetNull(value);
    return false;
  }
  return true;
}

bool TQvlDataType::IsStringCode(int16_t code) {
  return code == qctString || code == qctMemo || code == qctWideString || code == qctWideMemo;
}
bool TQvlDataType::IsStringType() const {
  return IsStringCode(FColumnType);
}

// Reads a number as a whole number and tells whether it lies in lo to hi, both inclusive. A float
// is rounded first; with the default rounding mode ties go to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4. NaN fails the comparisons and gives false.
bool TQvlDataType::WholeNumberIn(const TQvlDataValue& value, const TQvlDataType* type, int64_t lo,
                                 int64_t hi, int64_t& n) {
  if (type->ColumnType() == qctFloat) {
    const double rounded = std::nearbyint(type->GetDouble(value));
    // 2^63 is the first double beyond the 64-bit range; below it every double converts.
    const bool within = rounded >= double(lo) &&
                        (hi == INT64_MAX ? rounded < 9223372036854775808.0 : rounded <= double(hi));
    // The range test has to precede the cast, because casting a double outside the 64-bit range is
    // undefined in C++. In this branch n stays untouched on failure.
    if (!within) return false;
    n = static_cast<int64_t>(rounded);
    return true;
  }
  // Here n is written even when the result is false, so callers should use it only after true.
  n = type->GetInteger(value);
  return n >= lo && n <= hi;
}

bool TQvlDataType::IsIntegerCode(int16_t code) {
  switch (code) {
  case qctInt16:
  case qctByte:
  case qctBoolean:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctInt64:
    return true;
  default:
    return false;
  }
}
bool TQvlDataType::IsNumericCode(int16_t code) {
  return code == qctFloat || IsIntegerCode(code);
}

bool TQvlDataType::IsValueOfType(const TQvlDataValue& value) const {
  return value.Code() == FColumnType;
}

// This base version asks only by column type, nullability and level; attributes such as a length
// or scale are not passed on.
const TQvlDataType* TQvlDataType::GetNullableType(bool nullable) const {
  if (nullable == FNullable) return this;
  return GetDataType(FColumnType, nullable, FLevel);
}

const TQvlDataType* TQvlDataType::GetLevelType(int16_t level) const {
  if (level == FLevel) return this;
  return GetDataType(FColumnType, FNullable, level);
}

int32_t TQvlDataType::GetSize(const TQvlDataValue&) const {
  return GetDataSize();
}

void TQvlDataType::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  // Copying a reference gives a second reference to the same address, not a copy of the data, so
  // the target depends on that memory staying alive.
  if (value.IsReference())
    SetReference(target, value.Data);
  else
    Assign(target, value, this);
}

void TQvlDataType::SetReference(TQvlDataValue& value, uint8_t* address) const {
  // The release must come first: it frees what the value owned and zeroes the whole buffer, which
  // would otherwise wipe the new code and address.
  value.ReleaseStorage();
  value.ColumnType = static_cast<int16_t>(FColumnType | QvlReferenceFlag);
  value.Data = address;
}

void TQvlDataType::SetReference(TQvlDataValue& value, TQvlDataValue& other,
                                const TQvlDataType*) const {
  // The new reference points at the address other gives for its field, so changes made there are
  // seen through both, and other must keep that storage while value is in use.
  SetReference(value, other.Field());
}

void TQvlDataType::DoneValue(TQvlDataValue& value) const {
  value.ReleaseStorage();
}

// From here to GetBytes the typed accessors simply raise. A concrete type overrides those that
// make sense for it, so calling the wrong accessor ends in an exception and not in a misread
// buffer.
void TQvlDataType::SetInteger(TQvlDataValue&, int64_t) const {
  Raise("Cannot assign integer.");
}
int64_t TQvlDataType::GetInteger(const TQvlDataValue&) const {
  Raise("Is not an integer.");
}
void TQvlDataType::SetDouble(TQvlDataValue&, double) const {
  Raise("Cannot assign double.");
}
double TQvlDataType::GetDouble(const TQvlDataValue&) const {
  RaiseMismatch(GetQplName(), "Double");
}
void TQvlDataType::SetGuid(TQvlDataValue&, const TGUID&) const {
  Raise("Cannot assign GUID.");
}
void TQvlDataType::GetGuid(const TQvlDataValue&, TGUID&) const {
  Raise("Is not a GUID.");
}
void TQvlDataType::SetTime(TQvlDataValue&, int64_t) const {
  Raise("Cannot assign time.");
}
int64_t TQvlDataType::GetTime(const TQvlDataValue&) const {
  Raise("Is not a time.");
}
void TQvlDataType::SetDate(TQvlDataValue&, int32_t) const {
  Raise("Cannot assign date.");
}
int32_t TQvlDataType::GetDate(const TQvlDataValue&) const {
  Raise("Is not a date.");
}
void TQvlDataType::SetTimeStamp(TQvlDataValue&, const TQvlTimeStamp&) const {
  Raise("Cannot assign time stamp.");
}
void TQvlDataType::GetTimeStamp(const TQvlDataValue&, TQvlTimeStamp&) const {
  RaiseMismatch(GetSqlName(), "DateTime");
}
void TQvlDataType::SetAnsiString(TQvlDataValue&, const char*, int32_t) const {
  Raise("Cannot assign ANSI string.");
}
void TQvlDataType::SetAnsiStringRef(TQvlDataValue&, const AnsiString&) const {
  Raise("Cannot assign ANSI string reference.");
}
AnsiString TQvlDataType::GetAnsiString(const TQvlDataValue&) const {
  Raise("Is not an ANSI string.");
}
const char* TQvlDataType::GetPAnsiChar(const TQvlDataValue&) const {
  Raise("Is not an ANSI string.");
}
void TQvlDataType::SetWideString(TQvlDataValue&, const char16_t*, int32_t) const {
  Raise("Cannot assign Unicode string.");
}
WideString TQvlDataType::GetWideString(const TQvlDataValue&) const {
  Raise("Is not a wide string.");
}
void TQvlDataType::SetObject(TQvlDataValue&, void*) const {
  Raise("Cannot assign object.");
}
void* TQvlDataType::GetObject(const TQvlDataValue&) const {
  Raise("Is not a class.");
}
void TQvlDataType::SetBytes(TQvlDataValue&, const void*, const void*, int32_t, int32_t) const {
  Raise("Cannot assign bytes.");
}
const uint8_t* TQvlDataType::GetBytes(const TQvlDataValue&) const {
  Raise("Is not a binary.");
}

// A type is comparable with its own column type by default, yet the default CompareTo raises. A
// type that keeps this answer therefore has to supply its own CompareTo.
bool TQvlDataType::CanCompareTo(const TQvlDataType* other) const {
  return other->ColumnType() == FColumnType;
}

int TQvlDataType::CompareTo(const TQvlDataValue&, const TQvlDataValue&, const TQvlDataType*,
                            TStrCmpOptions) const {
  Raise("Cannot compare these types");
}

// Identity is tested by pointer, so a type of the same column type but another length or scale is
// not accepted here. Explicit conversion to a text type is allowed, but nothing converts to the
// Null type.
bool TQvlDataType::CanConvertTo(const TQvlDataType* other, bool explicitly) const {
  if (other->ColumnType() == qctNull) return false;
  return other == this || (explicitly && IsStringCode(other->ColumnType()));
}

bool TQvlDataType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  // A Null source fits only a nullable target, whether the conversion is explicit or not.
  if (other->ColumnType() == qctNull) return FNullable;
  return other == this || (explicitly && IsStringCode(other->ColumnType()));
}

void TQvlDataType::ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                             const TQvlDataType* otherType) const {
  // Null is settled before any content is read. A target that cannot hold null receives its
  // default value instead of an error.
  if (IsNull(value)) {
    SetNullOrDefault(otherType, other);
  } else if (otherType->ColumnType() == FColumnType) {
    otherType->Assign(other, value, this);
  } else if (IsStringCode(otherType->ColumnType())) {
    // Texts are reached through the type's ConvertToString; the root version of that raises engine
    // error 52, so a type has to override it to convert to text.
    otherType->SetWideString(other, ConvertToString(value));
  } else {
    RaiseMismatch(GetQplName(), otherType->GetQplName());
  }
}

// Mirror of ConvertTo, run by the target type. The source is tried as null, then as the same
// column type, then as an integer, then as text; anything else raises the mismatch error.
void TQvlDataType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                               const TQvlDataType* otherType) const {
  if (otherType->IsNull(other)) {
    SetNullOrDefault(this, value);
  } else if (otherType->ColumnType() == FColumnType) {
    Assign(value, other, otherType);
  } else if (IsIntegerCode(otherType->ColumnType())) {
    SetInteger(value, otherType->GetInteger(other));
  } else if (IsStringCode(otherType->ColumnType())) {
    const WideString text = otherType->GetWideString(other);
    ConvertFromString(value, &text);
  } else {
    RaiseMismatch(otherType->GetQplName(), GetQplName());
  }
}

WideString TQvlDataType::ConvertToString(const TQvlDataValue&) const {
  throw EQvlEngine(52, {"Cannot convert to string"});
}

void TQvlDataType::ConvertFromString(TQvlDataValue&, const WideString*) const {
  RaiseMismatch("String", GetQplName());
}

// A null pointer means this type knows no common type with the other; the two-type overload then
// asks the other side.
const TQvlDataType* TQvlDataType::GetSuperType(const TQvlDataType*) const {
  return nullptr;
}

const TQvlDataType* TQvlDataType::GetResultDataType(TQvlDataUnaryOperator) const {
  return nullptr;
}

// A null pointer means the operator is not supported by this type. Calculate uses this answer to
// choose who computes, so a type that returns a result type here must also implement the matching
// CalculateWith.
const TQvlDataType* TQvlDataType::GetResultDataTypeWith(TQvlDataBinaryOperator, const TQvlDataType*,
                                                        const TQvlDataType*) const {
  return nullptr;
}

void TQvlDataType::CalculateWith(TQvlDataBinaryOperator, const TQvlDataValue&, const TQvlDataValue&,
                                 TQvlDataValue&, const TQvlDataType*, const TQvlDataType*,
                                 const TQvlDataType*) const {
  Raise("Cannot perform the operation on this data type.");
}

void TQvlDataType::CalculateWith(TQvlDataUnaryOperator, TQvlDataValue&, const TQvlDataValue&,
                                 const TQvlDataType*) const {
  Raise("Cannot perform the operation on this data type.");
}

// ---- class-level operations ------------------------------------------------------------

void TQvlDataType::InitValue(TQvlDataValue& value) {
  // Nothing is freed here, so this is for raw storage. On a value that already owns a block it
  // would lose the pointer; use ReleaseStorage or DoneValue there.
  std::memset(static_cast<void*>(&value), 0, sizeof value);
}

void TQvlDataType::SetNullOrDefault(const TQvlDataType* type, TQvlDataValue& value) {
  if (type->Nullable())
    type->SetNull(value);
  else
    type->GetDefault(value);
}

bool TQvlDataType::CanCompare(const TQvlDataType* type1, const TQvlDataType* type2) {
  return type1->CanCompareTo(type2) || type2->CanCompareTo(type1);
}

// Callers should have checked CanCompare first: when type1 declines, type2 is used without being
// asked, and a type that cannot compare raises.
int TQvlDataType::Compare(const TQvlDataValue& value1, const TQvlDataValue& value2,
                          const TQvlDataType* type1, const TQvlDataType* type2,
                          TStrCmpOptions options) {
  if (type1->CanCompareTo(type2)) return type1->CompareTo(value1, value2, type2, options);
  const int r = type2->CompareTo(value2, value1, type1, options);
  // The operands were swapped, so the answer is turned round. For 3 against 5, type2 compares 5
  // with 3 and reports qcrGreater, which becomes qcrLess; results other than less and greater pass
  // unchanged.
  return r == qcrLess ? qcrGreater : r == qcrGreater ? qcrLess : r;
}

bool TQvlDataType::CanConvert(const TQvlDataType* from, const TQvlDataType* to, bool explicitly) {
  return from->CanConvertTo(to, explicitly) || to->CanConvertFrom(from, explicitly);
}

// Chooses the side that does the work: ConvertTo of the source first, ConvertFrom of the target
// second. If neither accepts, engine error 44 names both types.
void TQvlDataType::Convert(const TQvlDataValue& fromValue, TQvlDataValue& toValue,
                           const TQvlDataType* from, const TQvlDataType* to, bool explicitly) {
  // The first question is put to the source type in this direction on purpose: a float
  // converts into an integer here even where CanConvert denies the implicit conversion.
  if (from->CanConvertFrom(to, explicitly))
    from->ConvertTo(fromValue, toValue, to);
  else if (to->CanConvertFrom(from, explicitly))
    to->ConvertFrom(toValue, fromValue, from);
  else
    RaiseMismatch(from->GetQplName(), to->GetQplName());
}

void TQvlDataType::Convert(TQvlDataValue& value, const TQvlDataType* from, const TQvlDataType* to,
                           bool explicitly) {
  // Converting into a separate buffer keeps the source readable throughout, and leaves value as it
  // was if the conversion raises.
  TQvlDataValue result;
  Convert(value, result, from, to, explicitly);
  from->DoneValue(value);
  value = std::move(result);
}

// The left operand's type has the first say, and its answer wins even if the right one would give
// another. Null means that neither supports the operator.
const TQvlDataType* TQvlDataType::GetResultDataType(TQvlDataBinaryOperator op,
                                                    const TQvlDataType* type1,
                                                    const TQvlDataType* type2) {
  if (auto t = type1->GetResultDataTypeWith(op, type1, type2)) return t;
  return type2->GetResultDataTypeWith(op, type1, type2);
}

void TQvlDataType::Calculate(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                             const TQvlDataValue& value2, TQvlDataValue& result,
                             const TQvlDataType* type1, const TQvlDataType* type2,
                             const TQvlDataType* resultType) {
  // Asks the same question in the same order as GetResultDataType, so the type that named the
  // result type is also the one that computes the value.
  if (type1->GetResultDataTypeWith(op, type1, type2))
    type1->CalculateWith(op, value1, value2, result, type1, type2, resultType);
  else if (type2->GetResultDataTypeWith(op, type1, type2))
    type2->CalculateWith(op, value1, value2, result, type1, type2, resultType);
  else
    Raise("Cannot perform this operation on these data types.");
}

const TQvlDataType* TQvlDataType::GetSuperType(const TQvlDataType* type1,
                                               const TQvlDataType* type2) {
  // Null adds only nullability: Null with a non-null Int16 gives a nullable Int16. These cases
  // come first so that ordinary types need not know about Null.
  if (type1->ColumnType() == qctNull) return type2->GetNullableType(true);
  if (type2->ColumnType() == qctNull) return type1->GetNullableType(true);
  if (auto t = type1->GetSuperType(type2)) return t;
  return type2->GetSuperType(type1);
}

// ---- registry --------------------------------------------------------------------------

namespace {

// Type objects live until the process ends; lookups from several threads (the catalog's
// unlock thread beside the user's) are serialised by one lock. Each type is also listed
// under its column type, level and nullability, in the order made: a statement asks for
// types a dozen times, and a look-up then reads only the few of that kind.
struct TTypeRegistry {
  // Recursive because the lock is held while match and make run, so a type being built may itself
  // ask for another type on the same thread.
  std::recursive_mutex Lock;
  // Owns the type objects. Each sits in its own heap block, so the plain pointers in ByKind stay
  // valid when this vector grows.
  std::vector<std::unique_ptr<TQvlDataType>> Types;
  std::unordered_map<uint64_t, std::vector<const TQvlDataType*>> ByKind;
  static uint64_t Kind(int16_t code, int16_t level, bool nullable) {
    // Packs the code from bit 32, the level from bit 1 and nullability into bit 0: code 5, level
    // 4, nullable gives 5 << 32 | 9. The casts through uint16_t keep a negative code or level from
    // spreading its sign into the other parts.
    return uint64_t(uint16_t(code)) << 32 | uint64_t(uint16_t(level)) << 1 | uint64_t(nullable);
  }
};

TTypeRegistry& Registry() {
  // Built on first use, with initialisation that C++ makes thread-safe, so types can be requested
  // even while other static objects are being set up.
  static TTypeRegistry registry;
  return registry;
}

// Returns the first listed type of this kind that is a T and satisfies match, or makes one. What
// make builds must have the requested kind and satisfy match; otherwise the next equal request
// would not find it and would add another. match must not add types, since that could reallocate
// the list being walked.
template <class T, class Match, class Make>
const TQvlDataType* FindOrAdd(int16_t code, bool nullable, int16_t level, Match match, Make make) {
  TTypeRegistry& r = Registry();
  // One lock covers both search and insertion, so two threads asking at once cannot each add the
  // same type.
  std::lock_guard guard(r.Lock);
  const auto kind = r.ByKind.find(TTypeRegistry::Kind(code, level, nullable));
  if (kind != r.ByKind.end())
    for (const TQvlDataType* t : kind->second) {
      // A type made here is of T itself: the cast's walk of the class tree is for others.
      const T* typed =
          typeid(*t) == typeid(T) ? static_cast<const T*>(t) : dynamic_cast<const T*>(t);
      if (typed && match(*typed)) return typed;
    }
  r.Types.push_back(make());
  const TQvlDataType* made = r.Types.back().get();
  // The list is looked up afresh because make may have added types meanwhile. The entry is filed
  // under the made object's own attributes, not the requested ones.
  r.ByKind[TTypeRegistry::Kind(made->ColumnType(), made->Level(), made->Nullable())].push_back(
      made);
  return made;
}

} // namespace

namespace {
// The registry's answer for GetDataType.
const TQvlDataType* FindDataType(int16_t columnType, bool nullable, int16_t level) {
  // Accepts the first type of the kind, whatever its other attributes. As lists only grow at the
  // end, that first entry stays the same, which lets GetDataType cache it.
  auto any = [](const TQvlDataType&) { return true; };
  switch (columnType) {
  case qctDate:
  case qctTime:
  case qctDateTime:
    return TQvlDataType::GetDateTimeType(columnType, nullable, 4, level);
  case qctMemo:
  case qctWideMemo:
    return TQvlDataType::GetStringType(columnType, nullable, 0, "", level);
  case qctBlob:
  case qctFixedBytes:
    // For qctFixedBytes this gives a null pointer, as GetBinaryType makes Blob types only.
    return TQvlDataType::GetBinaryType(columnType, nullable, 0, level);
  case qctChar:
    return FindOrAdd<TQvlCharType>(columnType, nullable, level, any,
                                   [&] { return std::make_unique<TQvlCharType>(level, nullable); });
  case qctInt16:
  case qctByte:
  case qctBoolean:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctInt64:
    return FindOrAdd<TQvlIntegerType>(columnType, nullable, level, any, [&] {
      return std::make_unique<TQvlIntegerType>(columnType, level, nullable);
    });
  case qctFloat:
    return FindOrAdd<TQvlFloatType>(columnType, nullable, level, any, [&] {
      // Scale 2 applies only when no float type of this level and nullability exists yet.
      return std::make_unique<TQvlFloatType>(level, nullable, 2);
    });
  case qctRelation:
    return FindOrAdd<TQvlRelationType>(columnType, nullable, level, any, [&] {
      return std::make_unique<TQvlRelationType>(level, nullable);
    });
  case qctGuid:
    return FindOrAdd<TQvlGuidType>(columnType, nullable, level, any,
                                   [&] { return std::make_unique<TQvlGuidType>(level, nullable); });
  case qctNull:
    // The lookup uses nullable whatever the caller passed, so both requests run the same search.
    return FindOrAdd<TQvlNullType>(columnType, true, level, any,
                                   [&] { return std::make_unique<TQvlNullType>(level); });
  // Bounded strings and enums end here as well: they need a length or an item list, which this
  // call does not have.
  default:
    return nullptr;
  }
}
} // namespace

const TQvlDataType* TQvlDataType::GetDataType(int16_t columnType, bool nullable, int16_t level) {
  // Types live until the process ends and the answer for a kind never changes: a thread
  // keeps the last answer per slot and asks the registry (and takes its lock) only on a miss.
  struct TSeen {
    // No real kind can equal this start value, because Kind uses only the low 48 bits.
    uint64_t Kind = ~uint64_t(0);
    const TQvlDataType* Type = nullptr;
  };
  thread_local std::array<TSeen, 64> seen;
  const uint64_t kind = TTypeRegistry::Kind(columnType, level, nullable);
  // Code 3, level 4, nullable gives 3 * 16 + 4 * 2 + 1 = 57, so slot 57. Code 7 with the same
  // level and nullability gives 121 and lands there too; the comparison of the full kind below
  // tells them apart, and the newer one replaces the older.
  TSeen& slot =
      seen[(size_t(uint16_t(columnType)) * 16 + size_t(uint16_t(level)) * 2 + size_t(nullable)) %
           seen.size()];
  if (slot.Kind == kind) return slot.Type;
  const TQvlDataType* type = FindDataType(columnType, nullable, level);
  // Only real answers are kept; a kind without a type asks again each time.
  if (type) slot = {kind, type};
  return type;
}

const TQvlDataType* TQvlDataType::GetDataType(int16_t columnType, bool nullable, int32_t fieldSize,
                                              int16_t level) {
  // fieldSize matters for the two string types alone and is ignored for all others.
  if (columnType == qctString || columnType == qctWideString)
    return TQvlStringType::GetFieldType(columnType, nullable, fieldSize, "", level);
  return GetDataType(columnType, nullable, level);
}

const TQvlDataType* TQvlDataType::GetStringType(int16_t columnType, bool nullable,
                                                int32_t maxLength, const std::string& collation,
                                                int16_t level) {
  const bool memo = columnType == qctMemo || columnType == qctWideMemo;
  // A memo ignores the requested length, and a length of 0 means unbounded for the other texts.
  const int32_t length = (memo || maxLength == 0) ? TQvlStringType::Unbounded : maxLength;
  // As in GetDataType, a thread keeps the last answer per slot, here for texts of the default
  // collation (a text literal asks for the type of its length).
  struct TSeen {
    uint64_t Kind = ~uint64_t(0);
    int32_t Length = 0;
    const TQvlDataType* Type = nullptr;
  };
  thread_local std::array<TSeen, 64> seen;
  const uint64_t kind = TTypeRegistry::Kind(columnType, level, nullable);
  TSeen* slot = nullptr;
  // A slot does not record the collation, so a request that names one must bypass the cache or it
  // could receive a type of the default collation.
  if (collation.empty()) {
    // Length 20, code 3, nullable gives 160 + 6 + 1 = 167, slot 39. Lengths that differ by a
    // multiple of 8 share a slot and the level is not in the index, hence the check of both kind
    // and length.
    slot = &seen[(size_t(uint32_t(length)) * 8 + size_t(uint16_t(columnType)) * 2 +
                  size_t(nullable)) %
                 seen.size()];
    if (slot->Kind == kind && slot->Length == length) return slot->Type;
  }
  // The layout test keeps out types made by GetLayoutType, which share these lists and may have
  // the same length but store their text differently.
  auto match = [&](const TQvlStringType& t) {
    return t.CollationName() == collation && (memo || t.MaxLength() == length) &&
           t.HasStandardLayout();
  };
  // Stays null for a column type that is not a text, and such an answer is not cached.
  const TQvlDataType* type = nullptr;
  if (columnType == qctString || columnType == qctMemo)
    type = FindOrAdd<TQvlAnsiStringType>(columnType, nullable, level, match, [&] {
      return std::make_unique<TQvlAnsiStringType>(columnType, nullable, length, collation, level);
    });
  else if (columnType == qctWideString || columnType == qctWideMemo)
    type = FindOrAdd<TQvlWideStringType>(columnType, nullable, level, match, [&] {
      return std::make_unique<TQvlWideStringType>(columnType, nullable, length, collation, level);
    });
  if (slot && type) *slot = {kind, length, type};
  return type;
}

const TQvlDataType* TQvlStringType::GetLayoutType(int16_t columnType, bool nullable,
                                                  const TQvlStringLayout& layout,
                                                  const std::string& collation, int16_t level) {
  // The whole layout is compared, not just the length, because it decides how stored bytes are
  // read. Memos have no layout types and get a null pointer.
  auto match = [&](const TQvlStringType& t) {
    return t.CollationName() == collation && t.Layout() == layout;
  };
  if (columnType == qctString)
    return FindOrAdd<TQvlAnsiStringType>(columnType, nullable, level, match, [&] {
      return std::make_unique<TQvlAnsiStringType>(columnType, nullable, layout, collation, level);
    });
  if (columnType == qctWideString)
    return FindOrAdd<TQvlWideStringType>(columnType, nullable, level, match, [&] {
      return std::make_unique<TQvlWideStringType>(columnType, nullable, layout, collation, level);
    });
  return nullptr;
}

const TQvlDataType* TQvlDataType::GetFloatType(int16_t columnType, bool nullable, int16_t scale,
                                               int16_t level) {
  if (columnType != qctFloat) return nullptr;
  // Unlike GetDataType, this insists on the exact scale and adds a type for each new one.
  return FindOrAdd<TQvlFloatType>(
      columnType, nullable, level, [&](const TQvlFloatType& t) { return t.Scale() == scale; },
      [&] { return std::make_unique<TQvlFloatType>(level, nullable, scale); });
}

const TQvlDataType* TQvlDataType::GetDateTimeType(int16_t columnType, bool nullable,
                                                  int16_t precision, bool hasNullByte,
                                                  int16_t level) {
  if (columnType != qctDate && columnType != qctTime && columnType != qctDateTime) return nullptr;
  return FindOrAdd<TQvlDateTimeType>(
      columnType, nullable, level,
      [&](const TQvlDateTimeType& t) {
        // The null byte is part of a type's identity, since types with and without it cannot share
        // one object.
        return t.HasNullByte() == hasNullByte && t.Precision() == precision;
      },
      [&] {
        return std::make_unique<TQvlDateTimeType>(columnType, nullable, precision, hasNullByte,
                                                  level);
      });
}

const TQvlDataType* TQvlDataType::GetDateTimeType(int16_t columnType, bool nullable,
                                                  int16_t precision, int16_t level) {
  // Only a nullable Time gets a null byte by default; a nullable Date or DateTime does not.
  // Callers that need another combination use the longer overload.
  return GetDateTimeType(columnType, nullable, precision, nullable && columnType == qctTime, level);
}

const TQvlDataType* TQvlDataType::GetEnumType(bool nullable, bool flags, const TQvlEnumItems& items,
                                              int16_t level) {
  return FindOrAdd<TQvlEnumType>(
      qctEnum, nullable, level,
      [&](const TQvlEnumType& t) { return t.Flags() == flags && t.HasItems(items); },
      [&] { return std::make_unique<TQvlEnumType>(nullable, flags, items, level); });
}

const TQvlDataType* TQvlDataType::GetEnumType(bool nullable, bool flags, const std::string& names,
                                              char separator, char quote, int16_t level) {
  std::vector<std::string> list;
  TQvlEnumType::CalcEnumNames(names, separator, list, quote);
  TQvlEnumItems items;
  // Values are positions counted from 1, so three names get 1, 2 and 3, also when flags is set.
  for (size_t i = 0; i < list.size(); ++i)
    items.push_back({list[i], static_cast<int32_t>(i + 1)});
  return GetEnumType(nullable, flags, items, level);
}

const TQvlDataType* TQvlDataType::GetBinaryType(int16_t columnType, bool nullable, int32_t maxSize,
                                                int16_t level) {
  // Only Blob types are made here; fixed-size byte types belong to the language layer.
  if (columnType != qctBlob) return nullptr;
  // maxSize takes no part in the search: one Blob type serves a level and nullability, with the
  // size of the request that created it.
  return FindOrAdd<TQvlBinaryType>(
      columnType, nullable, level, [](const TQvlBinaryType&) { return true; },
      [&] { return std::make_unique<TQvlBinaryType>(columnType, nullable, maxSize, level); });
}

const TQvlDataType* TQvlDataType::GetNullType(int16_t level) {
  return GetDataType(qctNull, true, level);
}

// Rounds lengths up to coarse steps so that texts of many different lengths share few type
// objects. 37 becomes 40, 101 becomes 200, 1001 becomes 2000, and anything above 10000 takes the
// maximum for its string kind.
const TQvlDataType* TQvlDataType::GetApproxStringType(int16_t columnType, bool nullable,
                                                      int32_t length, const std::string& collation,
                                                      int16_t level) {
  // Adding step - 1 before the whole-number division rounds up yet leaves exact multiples alone:
  // 37 gives 46 / 10 * 10 = 40, and 40 gives 49 / 10 * 10 = 40.
  auto roundUp = [](int32_t n, int32_t step) { return (n + step - 1) / step * step; };
  // This also catches 0, which GetStringType would otherwise take as unbounded.
  if (length <= 10)
    length = 10;
  else if (length <= 100)
    length = roundUp(length, 10);
  else if (length <= 1000)
    length = roundUp(length, 100);
  else if (length <= 10000)
    length = roundUp(length, 1000);
  else
    length =
        columnType == qctWideString ? TQvlStringType::MaxWideLength : TQvlStringType::MaxAnsiLength;
  return GetStringType(columnType, nullable, length, collation, level);
}

const TQvlDataType* TQvlDataType::GetVariableType(const TQvlDataType* type) {
  const auto* s = StringTypeOf(type);
  if (!s || !s->IsMemo()) return type;
  // A memo becomes the string type of the same width, collation, level and nullability; the length
  // 0 makes it unbounded. Types that are not memos are returned unchanged.
  return GetStringType(s->IsWide() ? qctWideString : qctString, s->Nullable(), 0,
                       s->CollationName(), s->Level());
}

const TQvlDataType* TQvlDataType::GetQuorvelPLDataType(int16_t columnType) {
  switch (columnType) {
  case qctString:
  case qctWideString:
    // Both string kinds use the wide maximum, whatever length the column has.
    return GetStringType(columnType, true, TQvlStringType::MaxWideLength, "", 6);
  case qctInt16:
  case qctByte:
  case qctLongInt:
  case qctInt64:
    // The four integer types listed above widen to one nullable 64-bit type.
    return GetDataType(qctInt64, true, 6);
  case qctFloat:
  case qctBoolean:
  case qctDate:
  case qctBlob:
  case qctTime:
  case qctDateTime:
    return GetDataType(columnType, true, 6);
  case qctEnum:
    // An enum is handled as its number in a Byte, and this is the one result here that is not
    // nullable.
    return GetDataType(qctByte, false, 6);
  default:
    // Column types not listed, such as memos and GUIDs, have no counterpart, so callers must be
    // ready for a null pointer.
    return nullptr;
  }
}

// ---- null type -------------------------------------------------------------------------

bool TQvlNullType::IsValueOfType(const TQvlDataValue& value) const {
  // The plain code is enough, as a Null value is never a reference: both SetReference overloads of
  // this type raise.
  return value.ColumnType == qctNull;
}

namespace {
void MakeNull(TQvlDataValue& value) {
  // Releasing clears the code too, so it must happen before the Null code is set.
  value.ReleaseStorage();
  value.ColumnType = qctNull;
}
} // namespace

void TQvlNullType::CopyTo(const TQvlDataValue&, TQvlDataValue& target) const {
  MakeNull(target);
}

void TQvlNullType::SetReference(TQvlDataValue&, uint8_t*) const {
  throw Exception("Null type cannot be a reference.");
}

void TQvlNullType::SetReference(TQvlDataValue&, TQvlDataValue&, const TQvlDataType*) const {
  throw Exception("Null type cannot be a reference.");
}

void TQvlNullType::Assign(TQvlDataValue& value, const TQvlDataValue&, const TQvlDataType*) const {
  MakeNull(value);
}

void TQvlNullType::SetNull(TQvlDataValue& value) const {
  MakeNull(value);
}

const TQvlDataType* TQvlNullType::GetSuperType(const TQvlDataType* other) const {
  return other->ColumnType() == qctNull ? this : nullptr;
}

void TQvlNullType::CalculateWith(TQvlDataBinaryOperator, const TQvlDataValue&, const TQvlDataValue&,
                                 TQvlDataValue& result, const TQvlDataType*, const TQvlDataType*,
                                 const TQvlDataType* resultType) const {
  // Any operation computed by the Null type gives null without looking at the operands. It is
  // stored as a null of the result type where that is possible, otherwise as a bare Null value;
  // resultType itself may be a null pointer.
  if (resultType && resultType->Nullable())
    resultType->SetNull(result);
  else
    MakeNull(result);
}

void TQvlNullType::CalculateWith(TQvlDataUnaryOperator, TQvlDataValue& value, const TQvlDataValue&,
                                 const TQvlDataType*) const {
  MakeNull(value);
}

int64_t RoundToInt64(double x, const std::string& typeName) {
  const double r = std::nearbyint(x);
  // The test is written as a negation so that NaN, which fails both comparisons, raises as well.
  // The lower bound is included because -2^63 fits in 64 bits; the upper one is excluded because
  // 2^63 does not.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EQvlEngine(
        81, {FloatToStrInvariant(x), typeName, "-9223372036854775808", "9223372036854775807"});
  return static_cast<int64_t>(r);
}

bool MayBeNullable(int16_t columnType, int16_t level) {
  if (columnType == qctRecordId) return false;
  // Below level 4, Char and the two bounded string types cannot be null while memos can: qctString
  // gives false at level 3 and true at level 4. A record id is not nullable at any level.
  if (level < 4)
    return columnType != qctChar && columnType != qctString && columnType != qctWideString;
  return true;
}
