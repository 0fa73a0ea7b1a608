/*
 * Computes the built-in functions on numbers, texts, dates, times and GUIDs, and keeps the table
 * that finds many of them by name. A caller gets an entry from FindDataFunc, asks CalcResultType
 * for the result's type and runs Calculate, which picks the body by the function's id. A body
 * wraps its arguments in TArgs, settles nulls before it reads values, and writes through
 * resultType, so that one body serves several stored types. Registry and name index are built at
 * first use and then only read; the random generator is the shared state that changes, and it is
 * used under a lock.
 */
#include "QvlDataFuncs.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "QvlDateTimeTypes.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"
#include "hvUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------------------------
// Reading the arguments

// Error 81: value of type outside lo .. hi.
[[noreturn]] void RaiseRange(const std::string& value, const TQvlDataType* type, int64_t lo,
                             int64_t hi) {
  throw EQvlEngine(81, {value, type->GetSqlName(), IntText(lo), IntText(hi)});
}

// Decides whether a text function works in single-byte characters or in UTF-16. Char has its own
// column code, the other ANSI strings are known by their class; type must not be null.
bool IsAnsiTextType(const TQvlDataType* type) {
  return type->ColumnType() == qctChar || dynamic_cast<const TQvlAnsiStringType*>(type) != nullptr;
}

// Joins each argument's value with its type, because a value can be read only through its type.
// The readers do not check the index: call Require, AnyNull or Given for an argument before
// reading it.
class TArgs {
public:
  // An argument counts only when both its value and its type were passed, so the shorter list sets
  // the number.
  TArgs(TQvlFuncValues values, TQvlFuncTypes types)
      : FValues(values), FTypes(types), FCount(std::min(values.size(), types.size())) {}

  // Raises 177 unless the first count arguments are there.
  void Require(size_t count) const {
    for (size_t i = 0; i < count; ++i)
      if (!Given(i)) throw EQvlEngine(177, TQvlArgs{});
  }
  // A null type pointer marks a missing argument. That is not a null value, which has a type;
  // IsNull needs the type and may be called only when Given holds.
  bool Given(size_t i) const { return i < FCount && FTypes[i] != nullptr; }
  bool IsNull(size_t i) const { return FTypes[i]->IsNull(FValues[i]); }
  // Whether any of the first count arguments is null (they must be given).
  bool AnyNull(size_t count) const {
    // Presence is checked for all count arguments before the first null test, so a missing third
    // argument raises 177 even when the first one is null.
    Require(count);
    for (size_t i = 0; i < count; ++i)
      if (IsNull(i)) return true;
    return false;
  }
  // An optional argument that is missing or null.
  bool Absent(size_t i) const { return !Given(i) || IsNull(i); }

  const TQvlDataValue& Value(size_t i) const { return FValues[i]; }
  const TQvlDataType* Type(size_t i) const { return FTypes[i]; }

  double Double(size_t i) const { return FTypes[i]->GetDouble(FValues[i]); }
  // Whole numbers as they are; a float truncated towards zero (81 beyond 64 bits).
  int64_t Integer(size_t i) const {
    const TQvlDataType* type = FTypes[i];
    if (type->ColumnType() != qctFloat) return type->GetInteger(FValues[i]);
    const double x = std::trunc(type->GetDouble(FValues[i]));
    // Written as a negation so that NaN fails too. The upper bound is exclusive because 2^63 is an
    // exact double but one more than the largest int64_t.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
      RaiseRange(FloatToStrInvariant(x), type, std::numeric_limits<int64_t>::min(),
                 std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(x);
  }
  // An optional whole number: fallback when missing or null.
  int64_t Integer(size_t i, int64_t fallback) const { return Absent(i) ? fallback : Integer(i); }
  // With three arguments the last two are a range and a value outside raises 81; with two, the
  // second is a fallback. The overloads are easy to mix up.
  int64_t Integer(size_t i, int64_t lo, int64_t hi) const {
    const int64_t n = Integer(i);
    if (n < lo || n > hi) RaiseRange(IntText(n), FTypes[i], lo, hi);
    return n;
  }

  bool IsAnsiText(size_t i) const { return IsAnsiTextType(FTypes[i]); }
  // String types hand out their text directly; a value of another type is converted first, so a
  // number may be passed where a text is expected.
  WideString Wide(size_t i) const {
    const TQvlDataType* type = FTypes[i];
    if (StringTypeOf(type) != nullptr) return type->GetWideString(FValues[i]);
    return type->ConvertToString(FValues[i]);
  }
  // Char is tested besides the string types because it reads as ANSI directly; other types go
  // through their UTF-16 text and are then converted.
  AnsiString Ansi(size_t i) const {
    const TQvlDataType* type = FTypes[i];
    if (IsAnsiTextType(type) || StringTypeOf(type) != nullptr)
      return type->GetAnsiString(FValues[i]);
    return WideToAnsi(type->ConvertToString(FValues[i]));
  }
  template <class S> S Text(size_t i) const {
    if constexpr (std::is_same_v<S, AnsiString>)
      return Ansi(i);
    else
      return Wide(i);
  }

  // The date of a date or time stamp argument, the time of day in ticks of a time or a
  // time stamp argument.
  int32_t Date(size_t i) const { return FTypes[i]->GetDate(FValues[i]); }
  int64_t TimeTicks(size_t i) const { return FTypes[i]->GetTime(FValues[i]); }

private:
  TQvlFuncValues FValues;
  TQvlFuncTypes FTypes;
  size_t FCount;
};

// The two overloads let code written once for both character widths store its result without
// asking which one it has.
void StoreText(TQvlDataValue& result, const TQvlDataType* resultType, const AnsiString& text) {
  resultType->SetAnsiString(result, text);
}
void StoreText(TQvlDataValue& result, const TQvlDataType* resultType, const WideString& text) {
  resultType->SetWideString(result, text);
}

// Calls f with the text of argument i, as ANSI text when its type is an ANSI text type,
// else as UTF-16.
template <class F> void WithText(const TArgs& a, size_t i, F f) {
  // The text's type is known only at run time, so f is compiled for AnsiString and for WideString
  // and must accept both, as a generic lambda does.
  if (a.IsAnsiText(i))
    f(a.Ansi(i));
  else
    f(a.Wide(i));
}

// The length of a text result that would have wanted characters: a bounded string result
// keeps at most its maximum length (the rest would be cut off when stored); any other
// result (Memo, WideMemo, a type that takes no text) refuses more than
// QvlMaxFuncTextLength characters with error 81, so no call builds an unbounded text.
int64_t TextResultLength(int64_t wanted, const TQvlDataType* resultType) {
  wanted = std::max<int64_t>(wanted, 0);
  const auto* s = StringTypeOf(resultType);
  // A bounded string shortens without an error: 500 wanted characters for a string of 20 give 20.
  // An unbounded string falls through to the check below.
  if (s != nullptr && s->MaxLength() != TQvlStringType::Unbounded)
    return std::min<int64_t>(wanted, s->MaxLength());
  if (wanted > QvlMaxFuncTextLength)
    RaiseRange(IntText(wanted), resultType, 0, QvlMaxFuncTextLength);
  return wanted;
}

// The length of s with every occurrence of oldText (left to right, not overlapping)
// replaced by newText.
int64_t ReplacedLength(std::u16string_view s, std::u16string_view oldText,
                       std::u16string_view newText) {
  // Without this exit the search would find the empty text at the same place forever.
  if (oldText.empty()) return static_cast<int64_t>(s.size());
  int64_t count = 0;
  // The search goes on behind the whole match: "aaaa" holds "aa" twice, not three times.
  for (size_t i = s.find(oldText); i != s.npos; i = s.find(oldText, i + oldText.size()))
    ++count;
  // Signed arithmetic, since the text may shrink: replacing "aa" by "b" in "aaaa" gives 4 + 2 * (1
  // - 2) = 2.
  return static_cast<int64_t>(s.size()) +
         count * (static_cast<int64_t>(newText.size()) - static_cast<int64_t>(oldText.size()));
}

// Unary float functions: null in, null out; else f of the argument.
template <class F>
void FloatFunc(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType, F f) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  resultType->SetDouble(result, f(a.Double(0)));
}

// Integer results of a date's or a time's parts.
template <class F>
void IntegerFunc(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType, F f) {
  // f receives the whole argument list rather than a number, so each caller chooses between the
  // date and the time of day.
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  resultType->SetInteger(result, f(a));
}

// The time of day of a time argument, or of a time stamp's (a date has none).
int64_t TimeOfDayTicks(const TArgs& a, size_t i) {
  // A time is already in ticks. A time stamp keeps milliseconds, which are scaled up so that
  // callers see one unit.
  if (a.Type(i)->ColumnType() == qctTime) return a.TimeTicks(i);
  TQvlTimeStamp stamp;
  a.Type(i)->GetTimeStamp(a.Value(i), stamp);
  return stamp.Time * TicksPerMs;
}

// A plain cast would wrap: 4294967297 would turn into 1 and pass for a valid month. Clamped, it
// stays far out of range and the encoder can refuse it.
int ClampToInt(int64_t n) {
  return static_cast<int>(
      std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The packed date of arguments first .. first + 2 (year, month, day); 137 when invalid.
int32_t CheckedDate(const TArgs& a, size_t first) {
  // Kept in 64 bits beside the clamped copies, so that the message shows the numbers as they were
  // given.
  const int64_t y = a.Integer(first), m = a.Integer(first + 1), d = a.Integer(first + 2);
  const int32_t date = EncodePackedDate(ClampToInt(y), ClampToInt(m), ClampToInt(d));
  if (date == -1) throw EQvlEngine(137, {QvlFormatOrRaw("%d-%d-%d", {y, m, d})});
  return date;
}

// The milliseconds of arguments first .. first + 3 (hour, minute, second, ms), a missing
// one counting as 0; 140 when they lie outside a day.
int32_t CheckedTimeMs(const TArgs& a, size_t first) {
  int64_t parts[4];
  // Missing parts count as 0, so 14 and 30 alone mean 14:30:00.000. Nulls must have been ruled out
  // before, by AnyNull or AnyGivenNull.
  for (size_t k = 0; k < 4; ++k)
    parts[k] = a.Given(first + k) ? a.Integer(first + k) : 0;
  const int32_t ms = EncodeTimeMs(ClampToInt(parts[0]), ClampToInt(parts[1]), ClampToInt(parts[2]),
                                  ClampToInt(parts[3]));
  // -1 is the encoder's mark for an invalid time; the message is built from the unclamped parts.
  if (ms == -1)
    throw EQvlEngine(140,
                     {QvlFormatOrRaw("%d:%d:%d.%d", {parts[0], parts[1], parts[2], parts[3]})});
  return ms;
}

// The nulls of the given arguments: 2 or 3 time parts may be given through the registry.
bool AnyGivenNull(const TArgs& a, size_t first, size_t count) {
  // Skips missing arguments, where AnyNull would raise 177 for them; this makes it the test for
  // optional ones.
  for (size_t i = first; i < first + count; ++i)
    if (a.Given(i) && a.IsNull(i)) return true;
  return false;
}

// Precision of the time texts: 0 counts as 3, below 2 as 2, above 4 as 4.
int TextPrecision(int64_t precision) {
  // Must come before the clamp, which would turn 0 into 2. 0 is also what the callers pass when
  // the argument is missing or null, so the default precision is 3; 1 gives 2 and 9 gives 4.
  if (precision == 0) return 3;
  return static_cast<int>(std::clamp<int64_t>(precision, 2, 4));
}

template <class S> S CharsFromStart(const S& s, int64_t n) {
  // Zero and negative counts give an empty text, and a count beyond the end gives the whole text.
  // The unit is the string's own character, a byte or a UTF-16 unit.
  if (n <= 0) return S();
  return s.substr(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size()))));
}

template <class S> S CharsFromEnd(const S& s, int64_t n) {
  if (n <= 0) return S();
  const size_t len = s.size();
  // Compared as signed numbers before the cast, so the subtraction cannot go below zero: the last
  // 3 of "hello" start at 5 - 3 = 2 and give "llo".
  return n >= static_cast<int64_t>(len) ? s : s.substr(len - static_cast<size_t>(n));
}

template <class S> S TrimFill(const S& s, typename S::value_type fill, bool atStart, bool atEnd) {
  size_t from = 0, to = s.size();
  if (atStart)
    while (from < to && s[from] == fill)
      ++from;
  if (atEnd)
    while (to > from && s[to - 1] == fill)
      --to;
  return s.substr(from, to - from);
}

// S trimmed of its fill character: the first character of Chars (a blank when empty),
// taken in S's character width.
void TrimChars(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType, bool atStart, bool atEnd) {
  TArgs a(args, argTypes);
  // The fill argument must be present; a blank is meant by passing an empty text, not by leaving
  // the argument out. Only its first character counts: "xxabxx" trimmed with "xy" gives "ab".
  if (a.AnyNull(2)) return resultType->SetNull(result);
  if (a.IsAnsiText(0)) {
    const AnsiString chars = a.Ansi(1);
    StoreText(result, resultType,
              TrimFill(a.Ansi(0), chars.empty() ? ' ' : chars[0], atStart, atEnd));
  } else {
    const WideString chars = a.Wide(1);
    StoreText(result, resultType,
              TrimFill(a.Wide(0), chars.empty() ? u' ' : chars[0], atStart, atEnd));
  }
}

// Guards the generator, whose state changes with every draw; hold it for as long as the reference
// from RandomGenerator is in use.
std::mutex GRandomLock;
std::mt19937_64& RandomGenerator() {
  // Created and seeded once, at the first call, from four draws of the system's random device.
  static std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  return generator;
}

} // namespace

// ---------------------------------------------------------------------------------
// Numbers

void FuncSin(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  // The argument is in radians, here and in FuncCos; FuncArcTan returns radians.
  FloatFunc(result, args, argTypes, resultType, [](double x) { return std::sin(x); });
}

void FuncCos(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  FloatFunc(result, args, argTypes, resultType, [](double x) { return std::cos(x); });
}

void FuncArcTan(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  FloatFunc(result, args, argTypes, resultType, [](double x) { return std::atan(x); });
}

void FuncExp(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  FloatFunc(result, args, argTypes, resultType, [](double x) { return std::exp(x); });
}

void FuncFrac(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  // trunc cuts towards zero, so the fraction keeps the sign of the argument: -2.75 gives -0.75.
  FloatFunc(result, args, argTypes, resultType, [](double x) { return x - std::trunc(x); });
}

void FuncAbs(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Null goes through SetNullOrDefault and not SetNull as in FloatFunc, so this body cannot simply
  // be moved onto that helper.
  if (a.AnyNull(1)) return TQvlDataType::SetNullOrDefault(resultType, result);
  resultType->SetDouble(result, std::fabs(a.Double(0)));
}

namespace {
// Shared by Ceil and Floor, which answer only for arguments within the 32-bit integer range;
// anything outside, NaN included, gives null and no error.
template <class F>
void WholeFloatFunc(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                    const TQvlDataType* resultType, F f) {
  TArgs a(args, argTypes);
  // AnyNull also makes sure that the argument is there, which IsNull on the next line relies on.
  // The 0 only stands in for a null.
  const double x = a.AnyNull(1) ? 0 : a.Double(0);
  if (a.IsNull(0) || !(x >= -2147483648.0 && x <= 2147483647.0)) return resultType->SetNull(result);
  resultType->SetDouble(result, f(x));
}
} // namespace

void FuncCeil(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  // Rounds up, towards plus infinity: 2.1 gives 3 and -2.1 gives -2.
  WholeFloatFunc(result, args, argTypes, resultType, [](double x) { return std::ceil(x); });
}

void FuncFloor(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType) {
  // Rounds down, towards minus infinity: -2.1 gives -3, where truncation would give -2.
  WholeFloatFunc(result, args, argTypes, resultType, [](double x) { return std::floor(x); });
}

void FuncInt(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // An integer argument passes unchanged; a float is truncated (81 beyond 64 bits).
  resultType->SetInteger(result, a.Integer(0));
}

void FuncLn(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
            const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // A null is read as 0, which has no logarithm either, so the one test below turns null, zero,
  // negative numbers and NaN into null.
  const double x = a.AnyNull(1) ? 0 : a.Double(0);
  if (!(x > 0)) return resultType->SetNull(result);
  resultType->SetDouble(result, std::log(x));
}

void FuncSqrt(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Null needs its own test here, because 0 is a valid argument and cannot stand in for it as in
  // FuncLn.
  if (a.AnyNull(1)) return resultType->SetNull(result);
  const double x = a.Double(0);
  if (!(x >= 0)) return resultType->SetNull(result);
  resultType->SetDouble(result, std::sqrt(x));
}

void FuncRoundTo(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // A missing or null number of decimals rounds to a whole number. Negative digits round before
  // the point: 1250 with -2 is 1250 / 100 = 12.5, then 12 by the rule for halves, then 1200.
  const int64_t digits = a.Integer(1, 0);
  if (digits < -20 || digits > 20)
    throw EArgumentException("Invalid argument: " + IntText(digits) +
                             " decimals to round to, allowed are -20 to 20");
  // Powers of ten up to 1E22 are exact doubles; nearbyint rounds halves to even.
  const double scale = std::pow(10.0, static_cast<double>(digits < 0 ? -digits : digits));
  // For negative digits the value is divided by 100 rather than multiplied by 0.01, since negative
  // powers of ten are not exact doubles. With 2 digits, 1234.567 becomes 123456.7, then 123457,
  // then 1234.57.
  const double x = a.Double(0);
  resultType->SetDouble(result, digits >= 0 ? std::nearbyint(x * scale) / scale
                                            : std::nearbyint(x / scale) * scale);
}

void FuncRandom(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // At least 1, or error 81: the distribution below runs from 0 to n - 1 and needs an upper end
  // not under its lower one. An argument of 6 gives 0 to 5.
  const int64_t n = a.Integer(0, 1, std::numeric_limits<int64_t>::max());
  int64_t r;
  {
    // The block limits the lock to the draw itself; storing the result happens outside it.
    std::lock_guard<std::mutex> guard(GRandomLock);
    r = std::uniform_int_distribution<int64_t>(0, n - 1)(RandomGenerator());
  }
  resultType->SetInteger(result, r);
}

void FuncStrToFloat(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                    const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  resultType->SetDouble(result, StrToDoubleW(a.Wide(0)));
}

void FuncSpellDigits(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                     const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // Truncated first, so that a fraction cannot round the number up: 12.9 is spelled as 12.
  StoreText(result, resultType,
            AnsiString(DigitWords(RoundToInt32Clamped(std::trunc(a.Double(0))))));
}

void FuncHexStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // Read as unsigned, so a negative number shows its 64-bit two's complement: -1 gives sixteen F.
  const auto value = static_cast<uint64_t>(a.Integer(0));
  // The least number of digits, at most 16. It only adds zeros and does not cut: 255 with 4 gives
  // "00FF", with 1 it stays "FF".
  const int64_t digits = std::min<int64_t>(a.Integer(1, 0), 16);
  char buf[17];
  auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string hex(buf, res.ptr);
  // to_chars writes the hex letters in lower case; 32 is the distance to upper case in ASCII.
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
  if (static_cast<int64_t>(hex.size()) < digits)
    hex.insert(0, static_cast<size_t>(digits) - hex.size(), '0');
  StoreText(result, resultType, Utf8ToWide(hex));
}

void FuncChr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // Makes exactly one UTF-16 unit, so a character above 65535 needs two calls, one for each half.
  // Codes outside the range raise 81.
  const auto code = static_cast<char16_t>(a.Integer(0, 0, 65535));
  StoreText(result, resultType, WideString(1, code));
}

void FuncAscii(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  const WideString s = a.Wide(0);
  // An empty text has no first character and gives null, not 0. Otherwise the result is the first
  // UTF-16 unit, which may exceed 255: the euro sign gives 8364.
  if (s.empty()) return resultType->SetNull(result);
  resultType->SetInteger(result, s[0]);
}

// ---------------------------------------------------------------------------------
// Texts

void FuncPos(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  int64_t pos;
  // The type of the text searched for decides the width for both; the text searched in is
  // converted to match.
  if (a.IsAnsiText(0)) {
    pos = PosExA(a.Ansi(0), a.Ansi(1), 1);
  } else {
    const WideString sub = a.Wide(0), s = a.Wide(1);
    // find would report an empty text at the start, which would become position 1; here it counts
    // as not found and gives 0.
    const size_t at = sub.empty() ? WideString::npos : s.find(sub);
    // Positions count from 1: "lo" lies at index 3 of "hello" and gives 4.
    pos = at == WideString::npos ? 0 : static_cast<int64_t>(at) + 1;
  }
  resultType->SetInteger(result, pos);
}

void FuncScan(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  resultType->SetInteger(result, CountSubStr(a.Wide(0), a.Wide(1)));
}

void FuncLeftStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  const int64_t n = a.Integer(1);
  WithText(a, 0, [&](const auto& s) { StoreText(result, resultType, CharsFromStart(s, n)); });
}

void FuncRightStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                  const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  const int64_t n = a.Integer(1);
  WithText(a, 0, [&](const auto& s) { StoreText(result, resultType, CharsFromEnd(s, n)); });
}

void FuncSubStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // The count may be left out, but a count given as null makes the result null; Absent would treat
  // the two cases alike.
  if (a.AnyNull(2) || (a.Given(2) && a.IsNull(2))) return resultType->SetNull(result);
  const int64_t start = a.Integer(1);
  // -1 means up to the end of the text, and so does a negative count that was passed in.
  const int64_t count = a.Given(2) ? a.Integer(2) : -1;
  WithText(a, 0, [&](const auto& s) {
    using S = std::decay_t<decltype(s)>;
    const auto len = static_cast<int64_t>(s.size());
    // A start outside the text gives an empty text, not null. Past this test at least one
    // character is left.
    if (start < 1 || start > len) return StoreText(result, resultType, S());
    const int64_t rest = len - start + 1;
    // "hello" from 2 with count 3: rest is 5 - 2 + 1 = 4, take is 3, and the piece starts at index
    // 1, so the result is "ell".
    const int64_t take = count < 0 ? rest : std::min(count, rest);
    StoreText(result, resultType,
              s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(take)));
  });
}

void FuncFillStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(3)) return resultType->SetNull(result);
  const WideString s = a.Wide(0);
  // A length up to the text's own leaves it unchanged; beyond, the result type bounds it.
  const int64_t wanted = a.Integer(2);
  // Decided before the length is bounded, so a text that needs no filling cannot raise 81 here.
  if (wanted <= static_cast<int64_t>(s.size())) return StoreText(result, resultType, s);
  // Bounded before the text is built: 500 wanted characters for a result of at most 20 produce
  // only 20.
  const int64_t length = TextResultLength(wanted, resultType);
  StoreText(result, resultType, PadWithPattern(s, a.Wide(1), static_cast<int32_t>(length)));
}

void FuncReplicate(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                   const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  const WideString s = a.Wide(0);
  const int64_t n = a.Integer(1);
  // n times the length, without overflow (any n beyond the 32-bit range is too long).
  const int64_t each = static_cast<int64_t>(s.size());
  // A count of 0 or less, or an empty text, gives an empty result. "ab" three times wants 6
  // characters.
  const int64_t wanted = n <= 0 || each == 0 ? 0 : std::min<int64_t>(n, INT32_MAX) * each;
  const int64_t length = TextResultLength(wanted, resultType);
  // An empty text is filled up with s as the pattern. The length counts characters, not copies, so
  // a bounded result may end within a copy.
  StoreText(result, resultType, PadWithPattern(u"", s, static_cast<int32_t>(length)));
}

void FuncReplace(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Presence is checked on its own, because a null does not mean the same for each of the three
  // arguments: only a null text makes the result null.
  a.Require(3);
  if (a.IsNull(0)) return resultType->SetNull(result);
  // With nothing to search for, or nothing to put in its place, the text is passed on unchanged;
  // Assign gets the source type as well, since it may differ from the result's.
  if (a.IsNull(1) || a.IsNull(2)) return resultType->Assign(result, a.Value(0), a.Type(0));
  WideString s = a.Wide(0);
  const WideString oldText = a.Wide(1), newText = a.Wide(2);
  // The length is worked out before anything is replaced, so a result that is too long raises 81
  // without being built: 1000 single characters replaced by 1000 each would make 1000000.
  const int64_t length = TextResultLength(ReplacedLength(s, oldText, newText), resultType);
  ReplaceAllStr(s, oldText, newText, static_cast<size_t>(length));
  StoreText(result, resultType, s);
}

void FuncLength(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // String types are asked for the length of the stored value; other types are converted, and the
  // UTF-16 units of their text are counted.
  if (const auto* s = StringTypeOf(a.Type(0)))
    resultType->SetInteger(result, s->GetLength(a.Value(0)));
  else
    resultType->SetInteger(result, static_cast<int64_t>(a.Wide(0).size()));
}

void FuncUpper(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // The conversion is an operation of the result type, which gets the argument's type too;
  // FuncLower does the same with its own operator.
  resultType->CalculateWith(duoStringUpper, result, a.Value(0), a.Type(0));
}

void FuncLower(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  resultType->CalculateWith(duoStringLower, result, a.Value(0), a.Type(0));
}

void FuncTrim(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  TrimChars(result, args, argTypes, resultType, true, true);
}

void FuncTrimLeft(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                  const TQvlDataType* resultType) {
  TrimChars(result, args, argTypes, resultType, true, false);
}

void FuncTrimRight(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                   const TQvlDataType* resultType) {
  TrimChars(result, args, argTypes, resultType, false, true);
}

void FuncNumStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Number, width and decimals must be there and not null, even for an enum, which uses neither of
  // the last two.
  if (a.AnyNull(3)) return resultType->SetNull(result);
  if (a.Type(0)->ColumnType() == qctEnum)
    return StoreText(result, resultType, a.Type(0)->ConvertToString(a.Value(0)));
  // The first character of a separator argument, read as ANSI; 0 when empty or missing.
  auto separator = [&](size_t i) -> char {
    // 0 stands for "no character", so a missing, a null and an empty separator all mean the same.
    if (a.Absent(i)) return 0;
    const AnsiString s = a.Ansi(i);
    return s.empty() ? 0 : s[0];
  };
  const char thousands = separator(3), pad = separator(4);
  // Unlike the thousands separator and the pad character, the decimal one has a default, the
  // point.
  const char decimal = separator(5) != 0 ? separator(5) : '.';
  const double x = TQvlDataType::IsIntegerCode(a.Type(0)->ColumnType())
                       ? static_cast<double>(a.Integer(0))
                       : a.Double(0);
  // Width and decimals count as unsigned 16-bit numbers, as they always did.
  const auto width = static_cast<uint16_t>(a.Integer(1));
  const auto decimals = static_cast<uint16_t>(a.Integer(2));
  // The limits apply after the conversion to unsigned: a width of -1 has become 65535 and ends as
  // 80, and decimals of -1 end as 11.
  StoreText(result, resultType,
            AnsiString(FormatNumberText(std::min<int>(width, 80), std::min<int>(decimals, 11),
                                        thousands, decimal, pad, x)));
}

// ---------------------------------------------------------------------------------
// Dates and times

void FuncYear(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return YearOfPackedDate(a.Date(0)); });
}

void FuncMonth(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
               const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return MonthOfPackedDate(a.Date(0)); });
}

void FuncDay(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
             const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return DayOfPackedDate(a.Date(0)); });
}

void FuncWeek(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return WeekOfYear(a.Date(0)); });
}

void FuncWeekDayNo(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                   const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType, [](const TArgs& a) {
    // Widened to 64 bits so that adding 4 cannot overflow. The remainder of a negative number is
    // negative in C++, which the next line corrects: day -5 gives -1, then 6, then 7. Day 3 gives
    // 0, then 1, so results run from 1 to 7.
    const int64_t m = (int64_t(PackedDateToDayNo(a.Date(0))) + 4) % 7;
    return (m < 0 ? m + 7 : m) + 1;
  });
}

void FuncDayOfWeek(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                   const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // Uses the same day number as FuncWeekDayNo but lets WeekdayName choose the name; its UTF-8 text
  // is widened for storing.
  StoreText(result, resultType, Utf8ToWide(WeekdayName(PackedDateToDayNo(a.Date(0)))));
}

void FuncHour(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
              const TQvlDataType* resultType) {
  // Hour, minute, second and millisecond all start from TimeOfDayTicks, so a time and a time stamp
  // with the same time of day give the same parts.
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return TicksToHours(TimeOfDayTicks(a, 0)); });
}

void FuncMinute(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return MinuteOfTicks(TimeOfDayTicks(a, 0)); });
}

void FuncSecond(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return SecondOfTicks(TimeOfDayTicks(a, 0)); });
}

void FuncMillisecond(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                     const TQvlDataType* resultType) {
  IntegerFunc(result, args, argTypes, resultType,
              [](const TArgs& a) { return MillisecondOfTicks(TimeOfDayTicks(a, 0)); });
}

void FuncCombineDateTime(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                         const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(2)) return resultType->SetNull(result);
  // Takes the date of the first argument and the time of day of the second. A time stamp counts
  // milliseconds, so the ticks are reduced and anything finer is lost.
  resultType->SetTimeStamp(
      result, MakeQvlTimeStamp(a.Date(0), static_cast<int32_t>(TicksToMs(a.TimeTicks(1)))));
}

void FuncMakeDate(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                  const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(3)) return resultType->SetNull(result);
  // Nulls give null, but three numbers that make no date raise 137.
  resultType->SetDate(result, CheckedDate(a, 0));
}

void FuncMakeTime(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                  const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Hour and minute are required, seconds and milliseconds optional; an optional part may be
  // missing but must not be null. 14 and 30 make 52200000 ms.
  if (a.AnyNull(2) || AnyGivenNull(a, 2, 2)) return resultType->SetNull(result);
  resultType->SetTime(result, MsToTicks(CheckedTimeMs(a, 0)));
}

void FuncMakeDateTime(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                      const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  // Year to minute are required, seconds and milliseconds optional under the same rule as in
  // FuncMakeTime.
  if (a.AnyNull(5) || AnyGivenNull(a, 5, 2)) return resultType->SetNull(result);
  // Checked in a statement of its own: within one call the order of the arguments is open, and
  // this way a bad date is reported before a bad time.
  const int32_t date = CheckedDate(a, 0);
  resultType->SetTimeStamp(result, MakeQvlTimeStamp(date, CheckedTimeMs(a, 3)));
}

void FuncTimeStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  // TimeOfDayTicks lets a time stamp be passed as well. Its ticks are cut to milliseconds, the
  // unit the text routine takes.
  const auto ms = static_cast<int32_t>(TicksToMs(TimeOfDayTicks(a, 0)));
  StoreText(result, resultType, Utf8ToAnsi(TimeMsToStr(ms, TextPrecision(a.Integer(1, 0)))));
}

void FuncDateStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                 const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  StoreText(result, resultType, Utf8ToAnsi(PackedDateToLocaleStr(a.Date(0))));
}

void FuncDateTimeStr(TQvlDataValue& result, TQvlFuncValues args, TQvlFuncTypes argTypes,
                     const TQvlDataType* resultType) {
  TArgs a(args, argTypes);
  if (a.AnyNull(1)) return resultType->SetNull(result);
  TQvlTimeStamp stamp;
  // The value is read as a time stamp through its own type, so date and time come from one
  // reading.
  a.Type(0)->GetTimeStamp(a.Value(0), stamp);
  StoreText(result, resultType,
            Utf8ToAnsi(QvlTimeStampToLocaleText(stamp, TextPrecision(a.Integer(1, 0)))));
}

void FuncCurrentDate(TQvlDataValue& result, TQvlFuncValues, TQvlFuncTypes,
                     const TQvlDataType* resultType) {
  resultType->SetDate(result, TodayPacked());
}

void FuncCurrentTime(TQvlDataValue& result, TQvlFuncValues, TQvlFuncTypes,
                     const TQvlDataType* resultType) {
  resultType->SetTime(result, CurrentTimeTicks());
}

void FuncCurrentTimeStamp(TQvlDataValue& result, TQvlFuncValues, TQvlFuncTypes,
                          const TQvlDataType* resultType) {
  // The date is read on both sides of the time: a midnight passing in between would
  // otherwise join one day's date with the other day's time.
  int32_t date = TodayPacked();
  int64_t ticks;
  for (;;) {
    ticks = CurrentTimeTicks();
    const int32_t after = TodayPacked();
    if (after == date) break;
    // The day changed between the two readings, so ticks may belong to either day. The next round
    // reads the time again and compares with the newer date.
    date = after;
  }
  // The date is packed but the stamp is built from a day number, hence the conversion.
  resultType->SetTimeStamp(result, DayTicksToTimeStamp(PackedDateToDayNo(date), ticks));
}

// Draws straight from a local random device and not from the shared generator, so it needs no
// lock.
void NewRandomGuid(TGUID& guid) {
  std::random_device device;
  uint8_t bytes[16];
  // Four 32-bit draws fill the 16 bytes.
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    const uint32_t r = device();
    std::memcpy(bytes + i, &r, 4);
  }
  std::memcpy(&guid, bytes, sizeof guid);
  // Keeps the lower 12 bits random and sets the top four: 0xABCD becomes 0x4BCD.
  guid.D3 = static_cast<uint16_t>((guid.D3 & 0x0FFF) | 0x4000);  // version 4
  // Keeps the lower six bits random and sets the top two to binary 10: 0xFF becomes 0xBF.
  guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80); // RFC 4122 variant
}

void FuncNewGuid(TQvlDataValue& result, TQvlFuncValues, TQvlFuncTypes,
                 const TQvlDataType* resultType) {
  TGUID guid;
  NewRandomGuid(guid);
  resultType->SetGuid(result, guid);
}

// ---------------------------------------------------------------------------------
// The registry

TQvlDataFunc::TQvlDataFunc(TQvlDataFuncId id, std::string className, std::string name,
                           std::vector<int16_t> parameterColumnTypes, int16_t minParameters,
                           int16_t resultColumnType)
    : FId(id), FClassName(std::move(className)), FName(std::move(name)),
      FParameterColumnTypes(std::move(parameterColumnTypes)), FMinParameters(minParameters),
      FResultColumnType(resultColumnType) {}

namespace {

// Built at the first call, which C++ makes safe between threads, and kept until the program ends,
// so the entry pointers given out stay valid. The list must not change afterwards, since
// RegistryIndex stores positions in it.
const ThvObjectList<TQvlDataFunc>& Registry() {
  static const std::unique_ptr<ThvObjectList<TQvlDataFunc>> registry = [] {
    auto list = std::make_unique<ThvObjectList<TQvlDataFunc>>();
    // Parameters beyond min are optional. CalcResultType uses the declared result type only in its
    // default case, so changing it here has no effect there for a function with a case of its own.
    auto add = [&](TQvlDataFuncId id, const char* category, const char* name,
                   std::vector<int16_t> params, int16_t min, int16_t declared) {
      list->Add(
          std::make_unique<TQvlDataFunc>(id, category, name, std::move(params), min, declared));
    };
    const char* math = "Math";
    const char* text = "String";
    const char* time = "DateTime";
    add(dfiSin, math, "Sin", {qctFloat}, 1, qctFloat);
    add(dfiCos, math, "Cos", {qctFloat}, 1, qctFloat);
    add(dfiAtan, math, "ArcTan", {qctFloat}, 1, qctFloat);
    add(dfiAscii, text, "Ascii", {qctWideString}, 1, qctLongInt);
    add(dfiPos, text, "Pos", {qctWideString, qctWideString}, 2, qctLongInt);
    add(dfiScan, text, "Scan", {qctWideString, qctWideString}, 2, qctLongInt);
    add(dfiLeftStr, text, "LeftStr", {qctWideString, qctLongInt}, 2, qctWideString);
    add(dfiRightStr, text, "RightStr", {qctWideString, qctLongInt}, 2, qctWideString);
    add(dfiFillStr, text, "FillStr", {qctWideString, qctWideString, qctLongInt}, 3, qctWideString);
    add(dfiHexStr, text, "HexStr", {qctLongInt, qctInt64}, 1, qctWideString);
    add(dfiYear, time, "Year", {qctDate}, 1, qctInt16);
    add(dfiMonth, time, "Month", {qctDate}, 1, qctByte);
    add(dfiWeek, time, "Week", {qctDate}, 1, qctByte);
    add(dfiDay, time, "Day", {qctDate}, 1, qctByte);
    add(dfiDayOfWeek, time, "DayOfWeek", {qctDate}, 1, qctString);
    add(dfiWeekDayNo, time, "WeekDayNo", {qctDate}, 1, qctByte);
    add(dfiHour, time, "Hour", {qctDateTime}, 1, qctByte);
    add(dfiMinute, time, "Minute", {qctDateTime}, 1, qctByte);
    add(dfiSecond, time, "Second", {qctDateTime}, 1, qctByte);
    add(dfiMillisecond, time, "Millisecond", {qctDateTime}, 1, qctInt16);
    add(dfiCombineDateTime, time, "CombineDateTime", {qctDate, qctTime}, 2, qctDateTime);
    // The minimum of 2 equals the count its body gives to AnyNull, and MakeDateTime likewise has 5
    // in both places. Keep them equal: a smaller minimum here would allow calls that the body
    // answers with error 177.
    add(dfiMakeTime, time, "MakeTime", {qctByte, qctByte, qctByte, qctInt16}, 2, qctTime);
    add(dfiMakeDate, time, "MakeDate", {qctInt16, qctByte, qctByte}, 3, qctDate);
    add(dfiMakeTimeStamp, time, "MakeDateTime",
        {qctInt16, qctByte, qctByte, qctByte, qctByte, qctByte, qctInt16}, 5, qctDateTime);
    add(dfiTimeStr, time, "TimeStr", {qctTime, qctByte}, 1, qctString);
    add(dfiDateStr, time, "DateStr", {qctDate}, 1, qctString);
    add(dfiDateTimeStr, time, "DateTimeStr", {qctDateTime, qctByte}, 1, qctString);
    add(dfiNewGuid, "", "NewGuid", {}, 0, qctGuid);
    return list;
  }();
  return *registry;
}

} // namespace

int16_t TQvlDataFunc::GetParameterColumnType(int32_t paramIndex) const {
  // Indexes start at 0; a bad one raises a list error, not an engine error.
  if (paramIndex < 0 || paramIndex >= GetMaxParams())
    throw EListError("List index out of bounds (" + IntText(paramIndex) + ")");
  return FParameterColumnTypes[static_cast<size_t>(paramIndex)];
}

namespace {
// A plain ASCII name as the engine's default comparison sees it: letters in upper case,
// '^' as a space (texts of other characters compare by other rules).
bool FoldAsciiName(std::string_view name, std::string& folded) {
  // Must agree with DefaultCompareText on plain ASCII, otherwise the index and the scan in
  // FindDataFunc would answer differently. "left^str" folds to "LEFT STR". On false, folded is
  // only partly converted and must not be used.
  folded.assign(name);
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) >= 128) return false;
    if (c == '^') c = ' ';
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return true;
}

// The registry's positions by folded name (the first of equal names), when every name in
// it is plain ASCII; a parse looks up every word it reads as a function name.
const std::unordered_map<std::string, int32_t>* RegistryIndex() {
  static const auto index = [] {
    auto map = std::make_unique<std::unordered_map<std::string, int32_t>>();
    const auto& registry = Registry();
    std::string folded;
    for (int32_t i = 0; i < registry.Count(); ++i) {
      // A single name beyond ASCII gives up the whole index; the null pointer then sends every
      // lookup to the scan.
      if (!FoldAsciiName(registry[i]->Name(), folded)) return decltype(map)();
      // emplace leaves an existing entry alone, so the first of equal names wins, just as in a
      // scan from the front.
      map->emplace(folded, i);
    }
    return map;
  }();
  return index.get();
}
} // namespace

// Tries the index first and scans only when there is none or when name holds characters beyond
// ASCII, which the folding cannot judge. dataFunc is set in either case, to null when nothing is
// found.
bool TQvlDataFunc::FindDataFunc(std::string_view name, const TQvlDataFunc*& dataFunc) {
  const auto& registry = Registry();
  std::string folded;
  if (const auto* index = RegistryIndex(); index && FoldAsciiName(name, folded)) {
    const auto found = index->find(folded);
    dataFunc = found == index->end() ? nullptr : registry[found->second];
    // For a plain ASCII name a miss in the index is final and no scan follows.
    return dataFunc != nullptr;
  }
  for (int32_t i = 0; i < registry.Count(); ++i) {
    if (DefaultCompareText(registry[i]->FName, name) == 0) {
      dataFunc = registry[i];
      return true;
    }
  }
  dataFunc = nullptr;
  return false;
}

int32_t TQvlDataFunc::DataFuncCount() {
  return Registry().Count();
}

const TQvlDataFunc* TQvlDataFunc::GetDataFunc(int32_t index) {
  return Registry()[index];
}

const TQvlDataType* TQvlDataFunc::CalcResultType(TQvlFuncTypes parameterTypes) const {
  // Every result type is made for level 6, the level from which FieldValueOffset places the value
  // behind its indicator.
  constexpr int16_t level = 6;
  switch (FId) {
  case dfiSin:
  case dfiCos:
  case dfiAtan:
    return TQvlDataType::GetFloatType(qctFloat, true, 4, level);
  case dfiLeftStr:
  case dfiRightStr:
  case dfiFillStr:
    // These three return the type of their first argument, so that argument must be known; its
    // maximum length also bounds the result. Filling a string of at most 10 characters to 50
    // therefore gives 10.
    if (parameterTypes.empty() || parameterTypes[0] == nullptr) throw EQvlEngine(177, TQvlArgs{});
    return parameterTypes[0];
  case dfiHexStr:
    // 16 characters are the most FuncHexStr produces, one for each four bits of a 64-bit number.
    return TQvlDataType::GetStringType(qctWideString, true, 16, "", level);
  case dfiDayOfWeek:
    return TQvlDataType::GetStringType(qctWideString, true, 20, "", level);
  case dfiTimeStr:
    return TQvlDataType::GetDataType(qctString, true, int32_t(20), level);
  case dfiDateStr:
    return TQvlDataType::GetDataType(qctString, true, int32_t(40), level);
  case dfiDateTimeStr:
    return TQvlDataType::GetDataType(qctString, true, int32_t(60), level);
  case dfiNewGuid:
    return TQvlDataType::GetDataType(qctGuid, false, level);
  default:
    // LongInt, Int16, Byte, Date, Time, DateTime: the declared column type.
    return TQvlDataType::GetDataType(FResultColumnType, true, level);
  }
}

void TQvlDataFunc::Calculate(TQvlFuncValues parameters, TQvlFuncTypes parameterTypes,
                             TQvlDataValue& result, const TQvlDataType* resultType) const {
  // Arguments beyond the declared parameters are dropped here; missing ones are left for the body,
  // whose TArgs raises 177 or uses a default.
  const auto max = static_cast<size_t>(GetMaxParams());
  const TQvlFuncValues values = parameters.first(std::min(parameters.size(), max));
  const TQvlFuncTypes types = parameterTypes.first(std::min(parameterTypes.size(), max));
  using TBody = void (*)(TQvlDataValue&, TQvlFuncValues, TQvlFuncTypes, const TQvlDataType*);
  // Indexed by id without a check, so the order must be that of TQvlDataFuncId and not that of the
  // registry, where Day comes before DayOfWeek. The size relies on dfiNewGuid being the last id. A
  // new function needs its body here at its id's place, an entry in Registry and, unless the
  // declared type is enough, a case in CalcResultType.
  static constexpr std::array<TBody, dfiNewGuid + 1> Bodies = {
      FuncSin,      FuncCos,         FuncArcTan,
      FuncAscii,    FuncPos,         FuncScan,
      FuncLeftStr,  FuncRightStr,    FuncFillStr,
      FuncHexStr,   FuncYear,        FuncMonth,
      FuncWeek,     FuncDayOfWeek,   FuncWeekDayNo,
      FuncDay,      FuncHour,        FuncMinute,
      FuncSecond,   FuncMillisecond, FuncCombineDateTime,
      FuncMakeTime, FuncMakeDate,    FuncMakeDateTime,
      FuncTimeStr,  FuncDateStr,     FuncDateTimeStr,
      FuncNewGuid};
  Bodies[FId](result, values, types, resultType);
}
