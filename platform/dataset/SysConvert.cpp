/*
 * Converts numbers, dates and times to and from text, formats messages, and compares and trims
 * texts. The Try... routines do the parsing and answer false on bad input without touching the
 * result; their StrTo... partners raise EConvertError instead. Dates pass through TTimeStamp, a
 * day number with milliseconds, so that rounding happens once, before a value is taken apart. The
 * decimal separator and the date and time patterns come from the user's settings, read anew on
 * each call.
 */
#include "SysConvert.h"

#include "DbConsts.h"
#include "FormatSettings.h"
#include "OsUtf8.h"
#include "SysExceptions.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

// --- Message formatting --------------------------------------------------------------

std::string Format(std::string_view format, std::initializer_list<TFormatArg> args) {
  std::string out;
  auto next = args.begin();
  // Calls Format again for the message, which ends only as long as SInvalidFormat is itself a
  // valid format needing no more than this one argument.
  auto invalid = [&]() { return EConvertError(Format(SInvalidFormat, {std::string(format)})); };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= format.size()) throw invalid();
    const char directive = format[i];
    if (directive == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) throw invalid();
    // Arguments are used up strictly in order. Running out raises, while surplus ones are ignored.
    const TFormatArg& arg = *next++;
    if (directive == 's') {
      // %s also accepts a number, but %d refuses a text.
      if (const auto* text = std::get_if<std::string>(&arg.Value))
        out += *text;
      else
        out += IntToStr(std::get<int64_t>(arg.Value));
    } else if (directive == 'd') {
      const auto* number = std::get_if<int64_t>(&arg.Value);
      if (!number) throw invalid();
      out += IntToStr(*number);
    } else {
      throw invalid();
    }
  }
  return out;
}

// --- Texts ---------------------------------------------------------------------------

namespace {

// The value a Try... routine reads, or EConvertError with the message about the text.
template <class T, class TryRead>
T ReadOrRaise(std::string_view text, const char* message, TryRead tryRead) {
  T value{};
  if (!tryRead(text, value)) throw EConvertError(Format(message, {text}));
  return value;
}

bool IsBlank(char c) {
  // The cast keeps UTF-8 bytes from 0x80 up from turning negative where char is signed, which
  // would make them blanks. Control characters such as tab and line feed do count as blanks.
  return static_cast<unsigned char>(c) <= ' ';
}

// The result points into the caller's text and must not outlive it.
std::string_view TrimView(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

} // namespace

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

bool SameText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  // Field and table names are mostly plain ASCII: those characters fold by themselves
  // (no other character folds into ASCII), the rest is decoded.
  while (i < a.size() && j < b.size()) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    // Stops as soon as either byte is not ASCII. Everything before it was ASCII, so both indexes
    // stand at the start of a character and decoding can go on from there.
    if ((x | y) >= 0x80) break;
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    ++i;
    ++j;
  }
  while (i < a.size() && j < b.size()) {
    if (OsFoldChar(OsUtf8Decode(a, i)) != OsFoldChar(OsUtf8Decode(b, j))) return false;
  }
  // Equal only if both texts are used up: "ab" and "abc" leave the loops with one byte of the
  // second unread.
  return i == a.size() && j == b.size();
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // Changes ASCII letters only; other bytes stay, so UTF-8 text remains intact and the length is
  // the same.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// --- Integers ------------------------------------------------------------------------

std::string IntToStr(int64_t value) {
  // The longest result, the smallest 64-bit number, takes 20 characters. to_chars writes no
  // terminating zero, so the end comes from res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Reads an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x". The sign is
// handled apart from the magnitude, which is read unsigned so that the full 64-bit range fits.
bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string_view t = TrimView(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  uint64_t magnitude = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  // Parsing must succeed and reach the end: "12a" stops early, and a second sign as in "--5" is
  // refused because the magnitude is unsigned.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  if (base == 16 && !negative) {
    // For example, "$FFFFFFFFFFFFFFFF" gives -1.
    value = static_cast<int64_t>(magnitude); // hexadecimal texts may set the sign bit
    return true;
  }
  // The negative range reaches one further: "-9223372036854775808" is valid, the same digits
  // without the sign are not.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (magnitude > limit) return false;
  // Negating while still unsigned avoids the signed overflow that the smallest number would cause.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int64_t StrToInt64(std::string_view text) {
  return ReadOrRaise<int64_t>(text, SInvalidInteger, TryStrToInt64);
}

int32_t StrToInt(std::string_view text) {
  int64_t value = 0;
  // The range is checked in 64 bits, before the cast could cut the number short.
  if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX)
    throw EConvertError(Format(SInvalidInteger, {text}));
  return static_cast<int32_t>(value);
}

// --- Floating-point numbers ------------------------------------------------------------

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. The general
  // form turns to an exponent from 1E15 up and below 0.0001.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string raw(buf, res.ptr);
  std::string out;
  const char separator = UserFormatSettings().DecimalSeparator;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '.') {
      out += separator;
    } else if (c == 'e') {
      // "e+20" -> "E20", "e-05" -> "E-5"
      out += 'E';
      size_t j = i + 1;
      if (j < raw.size() && (raw[j] == '+' || raw[j] == '-')) {
        if (raw[j] == '-') out += '-';
        ++j;
      }
      // Drops leading zeros of the exponent but keeps its last digit.
      while (j + 1 < raw.size() && raw[j] == '0')
        ++j;
      out.append(raw, j, std::string::npos);
      break;
    } else {
      out += c;
    }
  }
  return out;
}

// Rewrites the text into the form std::from_chars expects, with '.' as the separator and a small
// 'e', and then parses it. With ',' as the user's separator "1,5" becomes "1.5", while a typed
// "1.5" is refused.
bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view t = TrimView(text);
  const char separator = UserFormatSettings().DecimalSeparator;
  std::string plain;
  bool digits = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if (c == separator) {
      plain += '.';
    } else if (c == 'e' || c == 'E') {
      plain += 'e';
    } else if ((c == '+' || c == '-') && (i == 0 || plain.back() == 'e')) {
      // from_chars accepts no leading '+', so a plus is dropped and only a minus passed on.
      if (c == '-') plain += '-';
    } else {
      return false; // letters (inf, nan), a foreign separator, blanks inside
    }
  }
  if (!digits) return false;
  double result = 0;
  auto res = std::from_chars(plain.data(), plain.data() + plain.size(), result);
  // A remainder means a malformed number: "1e" stops before the 'e', and a second separator stops
  // the parse as well.
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size() || !std::isfinite(result))
    return false;
  value = result;
  return true;
}

double StrToFloat(std::string_view text) {
  return ReadOrRaise<double>(text, SInvalidFloat, TryStrToFloat);
}

// --- Dates and times -----------------------------------------------------------------

namespace {

// Day number (1 January 1 = day 1) of a proleptic Gregorian date.
int32_t DayNumber(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at its end, where it shifts no other month.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400; // years are positive here
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // The fraction gives the days before month mp, with March as 0: April is (153 + 2) / 5 = 31. For
  // 1 January of year 1, mp is 10 and doy is 306, and the result is 1.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // days since 1 March of year 0, shifted so that 1 January 1 is day 1
  return era * 146097 + doe - 306 + 1;
}

// The inverse of DayNumber, by the same years starting in March: day 1 gives z = 306, mp = 10, and
// so 1 January of year 1.
void CivilFromDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  const int64_t z = int64_t(dayNumber) - 1 + 306;
  // Rounds down for negative days too, so doe stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Without this the last day of the 400-year
  // cycle would fall into year 400: 146096 becomes 145999, which gives 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

constexpr int32_t MaxDayNumber = 3652059; // 31 December 9999

[[noreturn]] void InvalidTimeStamp(const TTimeStamp& stamp) {
  throw EConvertError(Format(SInvalidTimeStamp, {stamp.Date, stamp.Time}));
}

void ValidateTimeStamp(const TTimeStamp& stamp) {
  if (stamp.Time < 0 || stamp.Time >= MSecsPerDay || stamp.Date <= 0 || stamp.Date > MaxDayNumber)
    InvalidTimeStamp(stamp);
}

// Both decoders round to whole milliseconds in the same way, so a time rounded up to midnight also
// moves the date.
TDateTimeParts PartsOf(TDateTime value) {
  TDateTimeParts parts;
  DecodeDate(value, parts.Year, parts.Month, parts.Day);
  DecodeTime(value, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
  return parts;
}

// The numbers of a text separated by non-digits (no letters allowed); false when there
// are more than maxCount numbers, a letter, or a number of more than 9 digits.
bool SplitNumbers(std::string_view text, std::vector<int>& numbers, size_t maxCount,
                  std::string_view separators, std::vector<size_t>* lengths = nullptr) {
  numbers.clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      size_t j = i;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        ++j;
      // Nine digits always fit an int, so the conversion below cannot overflow.
      if (j - i > 9 || numbers.size() == maxCount) return false;
      int value = 0;
      std::from_chars(text.data() + i, text.data() + j, value);
      numbers.push_back(value);
      // The digit count lets the caller tell "24" from "0024".
      if (lengths) lengths->push_back(j - i);
      i = j;
    } else if (separators.find(c) != std::string_view::npos) {
      ++i;
    } else {
      return false;
    }
  }
  return !numbers.empty();
}

// The order of year, month and day in the user's short date format: "ymd", "dmy", ...
std::string DateOrder() {
  std::string order;
  for (char c : UserFormatSettings().ShortDateFormat) {
    // Setting this bit turns capitals into small letters. Only the first of repeated letters
    // counts, so "DD.MM.YYYY" gives "dmy"; a pattern lacking one of the three falls back to "ymd".
    const char l = static_cast<char>(c | 0x20);
    if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos) order += l;
  }
  return order.size() == 3 ? order : std::string("ymd");
}

int CurrentYear() {
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  return year;
}

} // namespace

// Year and month are checked first, so DaysInMonth is asked only about a real month.
bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  date = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError(SDateEncodeError);
  return date;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The time is a fraction of a day: 6:00 is 21600000 ms, or 0.25. The largest, 23:59:59.999,
  // stays below 1.
  time = (((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, minute, second, msec, time)) throw EConvertError(STimeEncodeError);
  return time;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // Whole milliseconds first, so that 23:59:59.9996 becomes the next day's midnight.
  if (!std::isfinite(value) || value < -DateDelta - 1.0 || value > MaxDayNumber - DateDelta + 1.0)
    throw EConvertError(SDateTimeRange);
  const int64_t msecs = std::llround(value * MSecsPerDay);
  TTimeStamp stamp;
  // Below zero the whole part counts days back, but the fraction still runs forward from midnight:
  // -1.25 is 06:00 on the day before day 0. Hence the division truncates towards zero and the time
  // is taken from the absolute value.
  stamp.Date = static_cast<int32_t>(DateDelta + msecs / MSecsPerDay);
  stamp.Time = static_cast<int32_t>((msecs < 0 ? -msecs : msecs) % MSecsPerDay);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  ValidateTimeStamp(stamp);
  const int32_t days = stamp.Date - DateDelta;
  const double fraction = stamp.Time / double(MSecsPerDay);
  // The fraction is taken away from a negative day, to match DateTimeToTimeStamp: day -1 at 06:00
  // gives -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  ValidateTimeStamp(stamp);
  // Milliseconds counted from day number 0. The largest is about 3.2E14, which a double holds
  // exactly.
  return double(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp stamp;
  if (!std::isfinite(msecs) || msecs < 0 || msecs >= (double(MaxDayNumber) + 1) * MSecsPerDay)
    InvalidTimeStamp(stamp);
  // Parts of a millisecond are cut off here, not rounded.
  const int64_t whole = static_cast<int64_t>(msecs);
  stamp.Date = static_cast<int32_t>(whole / MSecsPerDay);
  stamp.Time = static_cast<int32_t>(whole % MSecsPerDay);
  return stamp;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  const TTimeStamp stamp = DateTimeToTimeStamp(date);
  // Days before 1 January of year 1 have no calendar date and come back as zeros; values outside
  // the range of DateTimeToTimeStamp raise.
  if (stamp.Date <= 0) {
    year = month = day = 0;
    return;
  }
  CivilFromDayNumber(stamp.Date, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
  int32_t ms = DateTimeToTimeStamp(time).Time;
  msec = ms % 1000;
  ms /= 1000;
  second = ms % 60;
  ms /= 60;
  minute = ms % 60;
  hour = ms / 60;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTimePattern(pattern, PartsOf(value));
}

std::string DateToStr(TDateTime value) {
  return FormatDateTime(UserFormatSettings().ShortDateFormat, value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime(UserFormatSettings().LongTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value) {
  const TDateTimeParts parts = PartsOf(value);
  const TFormatSettings& settings = UserFormatSettings();
  std::string text = FormatDateTimePattern(settings.ShortDateFormat, parts);
  // A value at exactly midnight prints as the date alone.
  if (parts.Hour || parts.Minute || parts.Second || parts.Millisecond)
    text += " " + FormatDateTimePattern(settings.LongTimeFormat, parts);
  return text;
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  std::vector<int> n;
  std::vector<size_t> lengths;
  if (!SplitNumbers(TrimView(text), n, 3, "./- ", &lengths)) return false;
  const std::string order = DateOrder();
  int year = 0, month = 0, day = 0;
  bool hasYear = true;
  size_t yearDigits = 4;
  if (n.size() == 3) {
    for (size_t i = 0; i < 3; ++i) {
      (order[i] == 'y' ? year : order[i] == 'm' ? month : day) = n[i];
      // Only the digits typed for the year decide whether a century is added.
      if (order[i] == 'y') yearDigits = lengths[i];
    }
  } else if (n.size() == 2) {
    hasYear = false;
    size_t k = 0;
    // Without a year, the two numbers go to month and day in the order of the user's format: "5.3"
    // is 5 March under "dmy" and 3 May under "mdy".
    for (char part : order)
      if (part != 'y') (part == 'm' ? month : day) = n[k++];
  } else {
    return false;
  }
  if (!hasYear) {
    year = CurrentYear();
  } else if (yearDigits <= 2) {
    // One or two digits mean 1950 to 2049: 49 becomes 2049 and 50 becomes 1950. A year typed as
    // "0024" stays 24.
    year += year < 50 ? 2000 : 1900;
  }
  return TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  std::string_view t = TrimView(text);
  // The colon is what marks a time, so "12.30" is refused even though '.' may separate its later
  // parts.
  if (t.find(':') == std::string_view::npos) return false;
  std::vector<int> n;
  if (!SplitNumbers(t, n, 4, ":.,")) return false;
  if (n.size() < 2) return false;
  return TryEncodeTime(n[0], n[1], n.size() > 2 ? n[2] : 0, n.size() > 3 ? n[3] : 0, value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  // Trimmed first, so that the first blank found is the one between date and time.
  std::string_view t = TrimView(text);
  const size_t blank = t.find(' ');
  if (blank == std::string_view::npos) {
    if (t.find(':') != std::string_view::npos) return TryStrToTime(t, value);
    return TryStrToDate(t, value);
  }
  TDateTime date = 0, time = 0;
  if (!TryStrToDate(t.substr(0, blank), date) || !TryStrToTime(t.substr(blank + 1), time))
    return false;
  // Before day 0 the time is subtracted, by the same rule as in TimeStampToDateTime.
  value = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  return ReadOrRaise<TDateTime>(text, SInvalidDate, TryStrToDate);
}

TDateTime StrToTime(std::string_view text) {
  return ReadOrRaise<TDateTime>(text, SInvalidTime, TryStrToTime);
}

TDateTime StrToDateTime(std::string_view text) {
  return ReadOrRaise<TDateTime>(text, SInvalidDateTime, TryStrToDateTime);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                  std::chrono::seconds(1);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                    static_cast<int>(ms.count()));
}

std::string BoolToStr(bool value) {
  return value ? "True" : "False";
}
