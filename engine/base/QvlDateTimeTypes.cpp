/*
 * Stores, compares, converts and calculates date, time-of-day and time-stamp values for one type
 * class, which tells the three kinds apart by its column-type code. The accessors go by the
 * value's own tag, while comparison, conversion and text go by the type's code. Data moves in
 * three units: packed dates, 100-ns ticks, and a packed date with milliseconds; arithmetic turns
 * packed dates into day numbers first, since packed dates have gaps between months. Getters do not
 * report null, so callers ask IsNull before they read. Pairs not handled here go on to the base
 * class.
 */
#include "QvlDateTimeTypes.h"

#include "AnsiCodePage.h"
#include "QvlColumnTypes.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "hvBytes.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <cmath>

namespace {

bool IsDateTimeType(const TQvlDataType* t) {
  return dynamic_cast<const TQvlDateTimeType*>(t) != nullptr;
}
bool IsDateLike(int16_t code) {
  return code == qctDate || code == qctDateTime;
}
bool OneOf(int16_t code, std::initializer_list<int16_t> codes) {
  for (int16_t c : codes)
    if (c == code) return true;
  return false;
}

// Rounds towards minus infinity where C++ division rounds towards zero, so for a positive b the
// remainder a - q * b stays within 0..b-1. With a = -1 and b = 10 the plain quotient is 0; the
// correction makes it -1 and the remainder 9. The day and midnight arithmetic below relies on this
// for negative shifts.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Error 81: a day number beyond 32 bits, for a value of the named type.
int32_t DayNo32(int64_t dayNo, const std::string& typeName) {
  if (dayNo < INT32_MIN || dayNo > INT32_MAX)
    throw EQvlEngine(81, {IntText(dayNo), typeName, IntText(INT32_MIN), IntText(INT32_MAX)});
  return static_cast<int32_t>(dayNo);
}

// The stamp moved by ms milliseconds (either sign); whole days are split off first, so
// no sum can overflow, and a day beyond 32 bits raises 81.
TQvlTimeStamp AddMs(const TQvlTimeStamp& stamp, int64_t ms, const std::string& typeName) {
  // For 00:00:01 moved by -2000 ms, days is -1 and the rest is 86398000 ms; the total of 86399000
  // gives no carry, so the result is 23:59:59 on the day before.
  const int64_t days = FloorDiv(ms, MsPerDay);
  const int64_t total = int64_t(stamp.Time) + (ms - days * MsPerDay);
  // The two parts are each less than a day for a stamp with a valid time, so the carry is then 0
  // or 1.
  const int64_t carry = FloorDiv(total, MsPerDay);
  const int64_t dayNo = int64_t(PackedDateToDayNo(stamp.Date)) + days + carry;
  return {DayNoToPackedDate(DayNo32(dayNo, typeName)),
          static_cast<int32_t>(total - carry * MsPerDay)};
}

int64_t StampDiffMs(const TQvlTimeStamp& a, const TQvlTimeStamp& b) {
  // The day difference is widened before the multiplication, because 25 days of milliseconds
  // already exceed 32 bits.
  return static_cast<int64_t>(PackedDateToDayNo(a.Date) - PackedDateToDayNo(b.Date)) * MsPerDay +
         a.Time - b.Time;
}

int Order(int64_t a, int64_t b) {
  return a < b ? qcrLess : a == b ? qcrEqual : qcrGreater;
}

} // namespace

// Counts the optional null byte as well as the content. Only a time varies with the precision; a
// time stamp is two 32-bit halves, so it takes 9 bytes with a null byte and 8 without.
int16_t TQvlDateTimeType::GetDataSize() const {
  const int16_t n = FHasNullByte ? 1 : 0;
  switch (FColumnType) {
  case qctTime:
    return static_cast<int16_t>(TimeValueSize(FPrecision) + n);
  case qctDateTime:
    return static_cast<int16_t>(8 + n);
  default:
    return static_cast<int16_t>(4 + n);
  }
}

// Differs from the QPL name only for the time stamp. This is also the name that goes into range
// errors during conversion and calculation.
std::string TQvlDateTimeType::GetSqlName() const {
  return FColumnType == qctDate ? "Date" : FColumnType == qctTime ? "Time" : "TimeStamp";
}

std::string TQvlDateTimeType::GetQplName() const {
  return FColumnType == qctDate ? "Date" : FColumnType == qctTime ? "Time" : "DateTime";
}

// Types are shared and immutable, so a variant is asked from the registry instead of changing this
// object. The null-byte flag is not passed on; take the data size from the type returned.
const TQvlDataType* TQvlDateTimeType::GetNullableType(bool nullable) const {
  return nullable == FNullable ? this : GetDateTimeType(FColumnType, nullable, FPrecision, FLevel);
}

const TQvlDataType* TQvlDateTimeType::GetLevelType(int16_t level) const {
  return level == FLevel ? this : GetDateTimeType(FColumnType, FNullable, FPrecision, level);
}

// The default date packs to 1 * 512 + 1 * 32 + 1 = 545. It must not be 0, because a nullable date
// type reads 0 as null.
void TQvlDateTimeType::GetDefault(TQvlDataValue& value) const {
  if (FColumnType == qctDate)
    SetDate(value, PackDate(1, 1, 1));
  else if (FColumnType == qctTime)
    SetTime(value, 0);
  else
    SetTimeStamp(value, {PackDate(1, 1, 1), 0});
}

// The upper bounds are inclusive: the last tick of a day and the last millisecond of the last day.
void TQvlDateTimeType::GetMaximum(TQvlDataValue& value) const {
  if (FColumnType == qctDate)
    SetDate(value, PackDate(9999, 12, 31));
  else if (FColumnType == qctTime)
    SetTime(value, TicksPerDay - 1);
  else
    SetTimeStamp(value, {PackDate(9999, 12, 31), MsPerDay - 1});
}

void TQvlDateTimeType::GetMinimum(TQvlDataValue& value) const {
  // Above level 3 a nullable type has null as its minimum. Otherwise the minimum is the zero
  // value, and a packed date of 0 lies below the default date.
  if (FNullable && FLevel > 3)
    SetNull(value);
  else if (FColumnType == qctDate)
    SetDate(value, 0);
  else if (FColumnType == qctTime)
    SetTime(value, 0);
  else
    SetTimeStamp(value, {});
}

void TQvlDateTimeType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                              const TQvlDataType* otherType) const {
  // Untyped and null sources are finished by the prologue, so the getters below meet real content
  // only. The source's own type does the reading, which lets a date feed a time stamp as midnight.
  if (!AssignPrologue(value, other, otherType)) return;
  if (FColumnType == qctDate) {
    SetDate(value, otherType->GetDate(other));
  } else if (FColumnType == qctTime) {
    SetTime(value, otherType->GetTime(other));
  } else {
    TQvlTimeStamp stamp;
    otherType->GetTimeStamp(other, stamp);
    SetTimeStamp(value, stamp);
  }
}

// Goes by the value's tag, so an untyped value answers false, as does every value of a type that
// is not nullable.
bool TQvlDateTimeType::IsNull(const TQvlDataValue& value) const {
  if (!FNullable) return false;
  const uint8_t* field = value.Field();
  switch (value.Code()) {
  case qctDate:
    // A date has no separate null mark in this test; the packed value 0 itself means null.
    return LoadLE<int32_t>(field) == 0;
  case qctTime:
    return FieldIsNull(field, qctTime, 0, FLevel, FHasNullByte, GetDataSize());
  case qctDateTime:
    // A time stamp is null by its field mark or by both halves being 0. Storing date 0 with time 0
    // in a nullable type therefore reads back as null even when the mark says otherwise.
    return FieldIsNull(field, qctDateTime, 0, FLevel, FHasNullByte, GetDataSize()) ||
           (LoadLE<int32_t>(field + FieldValueOffset(FLevel, FHasNullByte)) == 0 &&
            LoadLE<int32_t>(field + FieldValueOffset(FLevel, FHasNullByte) + 4) == 0);
  default:
    return false;
  }
}

void TQvlDateTimeType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) RaiseNotNullable();
  // Gives an untyped value its tag before the switch looks at it; without this, the default branch
  // would leave the value unchanged. For a reference the bytes are written where it points, not in
  // the value itself.
  Claim(value);
  uint8_t* field = value.Field();
  switch (value.Code()) {
  case qctDate:
    StoreLE<int32_t>(field, 0);
    break;
  case qctTime:
    SetTimeField(field, 0, GetDataSize(), true, 0, FLevel, FHasNullByte);
    break;
  case qctDateTime:
    SetTimeStampField(field, 0, GetDataSize(), true, {}, FLevel, FHasNullByte);
    break;
  default:
    break;
  }
}

// On a time-stamp value this replaces the whole content: the date becomes 0 and the ticks are cut
// to milliseconds, so 15000 ticks are stored as 1 ms.
void TQvlDateTimeType::SetTime(TQvlDataValue& value, int64_t ticks) const {
  Claim(value);
  if (value.Code() == qctTime)
    SetTimeField(value.Field(), 0, GetDataSize(), false, ticks, FLevel, FHasNullByte);
  else if (value.Code() == qctDateTime)
    SetTimeStampField(value.Field(), 0, GetDataSize(), false,
                      {0, static_cast<int32_t>(ticks / TicksPerMs)}, FLevel, FHasNullByte);
  else
    TQvlDataType::SetTime(value, ticks);
}

int64_t TQvlDateTimeType::GetTime(const TQvlDataValue& value) const {
  if (value.Code() == qctTime) {
    int64_t ticks = 0;
    GetTimeField(value.Field(), 0, GetDataSize(), FLevel, FHasNullByte, ticks);
    return ticks;
  }
  if (value.Code() == qctDateTime) {
    TQvlTimeStamp stamp;
    GetTimeStamp(value, stamp);
    // A time stamp keeps milliseconds, so the ticks answered here are multiples of 10000.
    return stamp.Time * TicksPerMs;
  }
  return TQvlDataType::GetTime(value);
}

// On a time-stamp value the time part is reset to midnight, not kept.
void TQvlDateTimeType::SetDate(TQvlDataValue& value, int32_t date) const {
  Claim(value);
  if (value.Code() == qctDate)
    StoreLE<int32_t>(value.Field(), date);
  else if (value.Code() == qctDateTime)
    SetTimeStampField(value.Field(), 0, GetDataSize(), false, {date, 0}, FLevel, FHasNullByte);
  else
    TQvlDataType::SetDate(value, date);
}

int32_t TQvlDateTimeType::GetDate(const TQvlDataValue& value) const {
  if (value.Code() == qctDate) return LoadLE<int32_t>(value.Field());
  if (value.Code() == qctDateTime) {
    TQvlTimeStamp stamp;
    GetTimeStamp(value, stamp);
    return stamp.Date;
  }
  return TQvlDataType::GetDate(value);
}

// Accepts a time-stamp value only; a value tagged as date or time goes to the base class, so
// callers choose the setter by kind.
void TQvlDateTimeType::SetTimeStamp(TQvlDataValue& value, const TQvlTimeStamp& stamp) const {
  Claim(value);
  if (value.Code() == qctDateTime)
    SetTimeStampField(value.Field(), 0, GetDataSize(), false, stamp, FLevel, FHasNullByte);
  else
    TQvlDataType::SetTimeStamp(value, stamp);
}

// The date half comes first and the milliseconds four bytes after it, behind whatever the level
// and null byte put in front. A date value answers midnight of its day.
void TQvlDateTimeType::GetTimeStamp(const TQvlDataValue& value, TQvlTimeStamp& result) const {
  if (value.Code() == qctDateTime) {
    const uint8_t* at = value.Field() + FieldValueOffset(FLevel, FHasNullByte);
    result = {LoadLE<int32_t>(at), LoadLE<int32_t>(at + 4)};
  } else if (value.Code() == qctDate) {
    result = {LoadLE<int32_t>(value.Field()), 0};
  } else {
    TQvlDataType::GetTimeStamp(value, result);
  }
}

// Dates and time stamps compare with each other; a time of day compares only with another time of
// day.
bool TQvlDateTimeType::CanCompareTo(const TQvlDataType* other) const {
  const int16_t o = other->ColumnType();
  if (FColumnType == qctTime) return o == qctTime;
  return IsDateLike(o);
}

int TQvlDateTimeType::CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                                const TQvlDataType* otherType, TStrCmpOptions) const {
  // Null is not comparable with anything, not even with another null.
  if (IsNull(value) || otherType->IsNull(other)) return qcrNotComparable;
  // With a date on the left only the day counts, so 1 May equals 1 May 10:00.
  if (FColumnType == qctDate)
    return Order(PackedDateToDayNo(GetDate(value)), PackedDateToDayNo(otherType->GetDate(other)));
  if (FColumnType == qctTime) return Order(GetTime(value), otherType->GetTime(other));
  TQvlTimeStamp a, b;
  GetTimeStamp(value, a);
  otherType->GetTimeStamp(other, b);
  // Packed dates can be ordered without day numbers, since the year sits above the month and the
  // month above the day: 2023-12-31 is 1036191 and 2024-01-01 is 1036321. The times decide only on
  // the same day.
  return a.Date != b.Date ? Order(a.Date, b.Date) : Order(a.Time, b.Time);
}

// Text is accepted only explicitly, and so are numbers for dates and times. A time stamp also
// takes floats, dates and times implicitly. A pair not listed is left to the base class, so
// falling through is not yet a refusal.
bool TQvlDateTimeType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  const int16_t o = other->ColumnType();
  if (IsStringCode(o) && explicitly) return true;
  switch (FColumnType) {
  case qctTime:
    if (o == qctTime || (explicitly && OneOf(o, {qctInt16, qctFloat, qctLongInt}))) return true;
    break;
  case qctDate:
    if (o == qctDate || (explicitly && OneOf(o, {qctFloat, qctLongInt, qctInt64}))) return true;
    break;
  default:
    if (OneOf(o, {qctDateTime, qctFloat, qctDate, qctTime})) return true;
    break;
  }
  return TQvlDataType::CanConvertFrom(other, explicitly);
}

bool TQvlDateTimeType::CanConvertTo(const TQvlDataType* other, bool explicitly) const {
  const int16_t o = other->ColumnType();
  if (IsStringCode(o) && explicitly) return true;
  const bool numeric = OneOf(o, {qctFloat, qctBoolean, qctLongInt, qctInt64});
  switch (FColumnType) {
  case qctTime:
    // A 16-bit integer is offered for times only: they convert to whole minutes, at most 1439 in a
    // day.
    if (o == qctTime || (explicitly && (numeric || o == qctInt16))) return true;
    break;
  case qctDate:
    if (o == qctDate || (explicitly && numeric)) return true;
    break;
  default:
    if (OneOf(o, {qctDateTime, qctDate, qctTime}) || (explicitly && numeric)) return true;
    break;
  }
  return TQvlDataType::CanConvertTo(other, explicitly);
}

// Numbers mean different things by kind: day numbers for a date, minutes for a time, and days with
// a fraction for a time stamp. ConvertTo uses the same units, so change both together.
void TQvlDateTimeType::ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                                   const TQvlDataType* otherType) const {
  const int16_t o = otherType->ColumnType();
  if (otherType->IsNull(other)) {
    SetNullOrDefault(this, value);
    return;
  }
  if (FColumnType == qctDate && o == qctDateTime) {
    SetDate(value, otherType->GetDate(other));
  } else if (FColumnType == qctDate && IsNumericCode(o)) {
    // Fractions round to the nearest day, halves to the even one, so 2.5 becomes day 2. The 32-bit
    // check has to come before the packing.
    const int64_t days = RoundToInt64(otherType->GetDouble(other), GetSqlName());
    SetDate(value, DayNoToPackedDate(DayNo32(days, GetSqlName())));
  } else if (FColumnType == qctTime && o == qctDateTime) {
    SetTime(value, otherType->GetTime(other));
  } else if (FColumnType == qctTime && IsNumericCode(o)) {
    // Fractions of a minute survive: 90.5 becomes 01:30:30.
    SetTime(value, RoundToInt64(otherType->GetDouble(other) * TicksPerMinute, GetSqlName()));
  } else if (FColumnType == qctDateTime && o == qctTime) {
    // Uses 1 January of year 1 and not date 0, so that midnight does not turn into a null time
    // stamp.
    SetTimeStamp(value,
                 {PackDate(1, 1, 1), static_cast<int32_t>(otherType->GetTime(other) / TicksPerMs)});
  } else if (FColumnType == qctDateTime && o == qctDate) {
    SetTimeStamp(value, {otherType->GetDate(other), 0});
  } else if (FColumnType == qctDateTime && IsNumericCode(o)) {
    const double x = otherType->GetDouble(other);
    // Splits the number into day and fraction: 10.25 becomes day 10 and 21600000 ms, which is
    // 06:00.
    const double whole = std::trunc(x);
    const int32_t dayNo = DayNo32(RoundToInt64(whole, GetSqlName()), GetSqlName());
    SetTimeStamp(value, {DayNoToPackedDate(dayNo),
                         static_cast<int32_t>(std::nearbyint((x - whole) * MsPerDay))});
  } else {
    TQvlDataType::ConvertFrom(value, other, otherType);
  }
}

void TQvlDateTimeType::ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                                 const TQvlDataType* otherType) const {
  const int16_t o = otherType->ColumnType();
  if (IsNull(value)) {
    SetNullOrDefault(otherType, other);
    return;
  }
  // Writes a number in the form the target takes: a float as it is, an integer rounded, and a
  // Boolean as 1 unless the rounded number is 0, so 0.4 gives 0.
  auto putNumber = [&](double x) {
    if (o == qctFloat)
      otherType->SetDouble(other, x);
    else if (o == qctBoolean)
      otherType->SetInteger(other, std::nearbyint(x) != 0 ? 1 : 0);
    else
      otherType->SetInteger(other, static_cast<int64_t>(std::nearbyint(x)));
  };
  if (FColumnType == qctDate && OneOf(o, {qctFloat, qctLongInt, qctInt64, qctBoolean})) {
    putNumber(PackedDateToDayNo(GetDate(value)));
  } else if (FColumnType == qctTime &&
             OneOf(o, {qctInt16, qctFloat, qctLongInt, qctInt64, qctBoolean})) {
    // The division comes before the cast, so seconds are dropped even for a float target: 01:30:45
    // gives 90.
    putNumber(static_cast<double>(GetTime(value) / TicksPerMinute));
  } else if (FColumnType == qctDateTime && OneOf(o, {qctFloat, qctLongInt, qctInt64, qctBoolean})) {
    TQvlTimeStamp stamp;
    GetTimeStamp(value, stamp);
    // Day 10 at 06:00 gives 10.25, the reverse of the split in ConvertFrom.
    putNumber(PackedDateToDayNo(stamp.Date) + static_cast<double>(stamp.Time) / MsPerDay);
  } else if (FColumnType == qctDateTime && o == qctDate) {
    otherType->SetDate(other, GetDate(value));
  } else if (FColumnType == qctDateTime && o == qctTime) {
    otherType->SetTime(other, GetTime(value));
  } else {
    TQvlDataType::ConvertTo(value, other, otherType);
  }
}

WideString TQvlDateTimeType::ConvertToString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  std::string text;
  if (FColumnType == qctDate) {
    text = PackedDateToText(GetDate(value));
  } else if (FColumnType == qctTime) {
    text = TicksToTimeStr(FPrecision, GetTime(value));
  } else {
    TQvlTimeStamp stamp;
    GetTimeStamp(value, stamp);
    // The time part is written with precision 4 whatever the type's own precision, and an
    // underscore joins it to the date.
    text = PackedDateToText(stamp.Date) + "_" + TicksToTimeStr(4, stamp.Time * TicksPerMs);
  }
  return Utf8ToWide(text);
}

void TQvlDateTimeType::ConvertFromString(TQvlDataValue& value, const WideString* text) const {
  if (!text) {
    SetNullOrDefault(this, value);
    return;
  }
  // Throws, so the setters below never run with an unset result, and a text that does not parse
  // leaves the value as it was. The parsers answer 0 for success.
  auto fail = [&](const char* what) {
    throw EConvertError("\"" + WideToUtf8(*text) + "\" is not a valid " + what);
  };
  if (FColumnType == qctDate) {
    int32_t date;
    if (StrToPackedDate(*text, date) != 0) fail("date");
    SetDate(value, date);
  } else if (FColumnType == qctTime) {
    int64_t ticks;
    if (StrToTimeTicks(*text, ticks) != 0) fail("time");
    SetTime(value, ticks);
  } else {
    TQvlTimeStamp stamp;
    if (StrToQvlTimeStamp(*text, stamp) != 0) fail("time stamp");
    SetTimeStamp(value, stamp);
  }
}

// Answers null for a type outside this family. Within one kind the higher precision wins, and a
// tie keeps this type.
const TQvlDataType* TQvlDateTimeType::GetSuperType(const TQvlDataType* other) const {
  const auto* o = dynamic_cast<const TQvlDateTimeType*>(other);
  if (!o) return nullptr;
  if (o->ColumnType() == FColumnType) {
    if (FColumnType == qctDate) return this;
    return o->Precision() > FPrecision ? o : this;
  }
  // Two different kinds meet in a time stamp, the only one that holds both a date and a time. It
  // is nullable if either side is.
  return GetDateTimeType(qctDateTime, FNullable || o->Nullable(),
                         std::max(FPrecision, o->Precision()), 6);
}

const TQvlDataType* TQvlDateTimeType::GetResultDataTypeWith(TQvlDataBinaryOperator op,
                                                            const TQvlDataType* type1,
                                                            const TQvlDataType* type2) const {
  // The date or time must be the left operand, and only plus and minus have a result type.
  if (type1 != this || (op != dboPlus && op != dboMinus)) return nullptr;
  const int16_t o = type2->ColumnType();
  const bool nullable = FNullable || type2->Nullable();
  if (IsIntegerCode(o)) return this;
  if (o == qctFloat) {
    if (FColumnType == qctTime) return this;
    // A fraction of a day needs a time part, so even a plain date becomes a time stamp here.
    return GetDateTimeType(qctDateTime, FNullable, 4, FLevel);
  }
  if (op != dboMinus || !IsDateTimeType(type2)) return nullptr;
  // Two dates differ by whole days. With a time stamp involved the difference is a float in days,
  // and between two times a float in minutes.
  if (FColumnType == qctDate && o == qctDate) return GetDataType(qctLongInt, nullable, FLevel);
  if ((IsDateLike(FColumnType) && IsDateLike(o)) || (FColumnType == qctTime && o == qctTime))
    return GetDataType(qctFloat, nullable, FLevel);
  return nullptr;
}

void TQvlDateTimeType::CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                                     const TQvlDataValue& value2, TQvlDataValue& result,
                                     const TQvlDataType* type1, const TQvlDataType* type2,
                                     const TQvlDataType* resultType) const {
  if (type1->IsNull(value1) || type2->IsNull(value2)) {
    SetNullOrDefault(resultType, result);
    return;
  }
  // Any operator other than plus counts as minus, which relies on GetResultDataTypeWith admitting
  // only these two.
  const bool minus = op != dboPlus;
  const int16_t c1 = type1->ColumnType(), c2 = type2->ColumnType();
  if (IsDateTimeType(type2)) {
    if (minus && c1 == qctDate && c2 == qctDate) {
      resultType->SetInteger(result, PackedDateToDayNo(type1->GetDate(value1)) -
                                         PackedDateToDayNo(type2->GetDate(value2)));
    } else if (minus && IsDateLike(c1) && IsDateLike(c2)) {
      TQvlTimeStamp a, b;
      type1->GetTimeStamp(value1, a);
      type2->GetTimeStamp(value2, b);
      // 3 May 06:00 minus 1 May 00:00 gives 2.25.
      resultType->SetDouble(result, static_cast<double>(StampDiffMs(a, b)) / MsPerDay);
    } else if (minus && c1 == qctTime && c2 == qctTime) {
      // 10:00:30 minus 09:00:00 gives 60.5.
      resultType->SetDouble(result, (static_cast<double>(type1->GetTime(value1)) -
                                     static_cast<double>(type2->GetTime(value2))) /
                                        TicksPerMinute);
    } else {
      TQvlDataType::CalculateWith(op, value1, value2, result, type1, type2, resultType);
    }
    return;
  }
  const std::string typeName = resultType->GetSqlName();
  if (c1 == qctDate && IsIntegerCode(c2)) {
    // Any count beyond the 32-bit day numbers fails; within, the sum cannot overflow.
    const int64_t n = type2->GetInteger(value2);
    // UINT32_MAX is the widest distance between two 32-bit day numbers, so a larger count cannot
    // end inside the range. INT64_MAX marks that case and is passed on unadded for DayNo32 to
    // reject. Testing n first also keeps the negation from overflowing.
    const int64_t shift = n < -int64_t(UINT32_MAX) || n > int64_t(UINT32_MAX) ? INT64_MAX
                          : minus                                             ? -n
                                                                              : n;
    const int64_t day =
        shift == INT64_MAX ? shift : int64_t(PackedDateToDayNo(type1->GetDate(value1))) + shift;
    resultType->SetDate(result, DayNoToPackedDate(DayNo32(day, typeName)));
  } else if (IsDateLike(c1)) {
    const double days = type2->GetDouble(value2);
    TQvlTimeStamp stamp;
    type1->GetTimeStamp(value1, stamp);
    // Covers time stamps with any number and dates with a fraction. Taking 0.5 from 1 May 06:00 is
    // a shift of -43200000 ms and gives 30 April 18:00.
    const int64_t ms = RoundToInt64((minus ? -days : days) * MsPerDay, typeName);
    resultType->SetTimeStamp(result, AddMs(stamp, ms, typeName));
  } else if (c1 == qctTime) {
    // Times of day wrap around midnight: both sides are taken within one day first.
    const int64_t delta = RoundToInt64(type2->GetDouble(value2) * TicksPerMinute, typeName);
    // Reducing the shift to less than a day keeps the sum below from overflowing, however large
    // the number of minutes.
    const int64_t step = delta - FloorDiv(delta, TicksPerDay) * TicksPerDay;
    int64_t ticks = type1->GetTime(value1);
    ticks = ticks - FloorDiv(ticks, TicksPerDay) * TicksPerDay + (minus ? -step : step);
    // The sum can lie up to a day outside either end, and the floor brings it back: 00:15 minus 30
    // minutes is -15 minutes and becomes 23:45.
    resultType->SetTime(result, ticks - FloorDiv(ticks, TicksPerDay) * TicksPerDay);
  } else {
    TQvlDataType::CalculateWith(op, value1, value2, result, type1, type2, resultType);
  }
}
