/*
 * Converts between packed dates, day numbers, milliseconds, ticks and texts. Day numbers are the
 * common ground for date arithmetic: a packed date is turned into one with PackedDateToDayNo,
 * changed, and packed again by DayNoToPackedDate, because packed values have gaps between months.
 * The parsers are built on ScanNumber, which moves a 1-based position through the text, and they
 * report failure by returning 1. The locale formatters take their patterns from two process-wide
 * selectors that SetDateTimeFormats writes; the fixed formatters ignore them.
 */
#include "hvDateUtils.h"

#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "hvStrUtils.h"
#include "hvUtils.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

std::atomic<int> GDateFormat{3};
std::atomic<int> GTimeFormat{3};

// Floor modulo: the result has the sign of the divisor.
int64_t FloorMod(int64_t a, int64_t b) {
  // The remainder takes the sign of a, so a negative one is lifted by b: FloorMod(-1, 7) is 6.
  // Both callers pass a positive b.
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

int32_t NextDay(int32_t date) {
  // Adding 1 to the packed value itself would turn 31 January into day 0 of February, so the step
  // is made on the day number.
  return DayNoToPackedDate(PackedDateToDayNo(date) + 1);
}

// A time of 24:00 belongs to the next day: a stamp never holds a full day of ms.
void NormaliseFullDay(TQvlTimeStamp& stamp) {
  // Takes off one day at most. That covers a fraction rounded up: 0.999999999 of a day is
  // 86399999.9 ms, becomes 86400000 and ends as 0:00 of the next day.
  if (stamp.Time >= MsPerDay) {
    stamp.Time -= MsPerDay;
    stamp.Date = NextDay(stamp.Date);
  }
}

void PutNumber(std::string& out, int64_t value, int minDigits) {
  char buf[24];
  // to_chars writes no terminating zero; res.ptr marks the end, and 24 characters hold the longest
  // 64-bit number with its sign.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (int i = static_cast<int>(res.ptr - buf); i < minDigits; ++i)
    out += '0';
  out.append(buf, res.ptr);
}

void PutTwoDigits(std::string& out, int value) {
  PutNumber(out, value, 2);
}

int DaysInYear(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

} // namespace

// ---------------------------------------------------------------------------------
// Packing and calendar

int32_t PackDate(int year, int month, int day) {
  // The day takes the low 5 bits, the month the next 4, and the year the rest: 15 March 2024 is
  // 1036288 + 96 + 15 = 1036399. Nothing is checked here, and a part too large for its field would
  // run into its neighbour.
  return static_cast<int32_t>((static_cast<uint32_t>(year) << 9) |
                              (static_cast<uint32_t>(month) << 5) | static_cast<uint32_t>(day));
}

int32_t EncodePackedDate(int year, int month, int day) {
  // The month is tested before DaysInMonth is called with it, so keep this order.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return -1;
  return PackDate(year, month, day);
}

void DecodePackedDate(int32_t date, int& year, int& month, int& day) {
  if (date == 0) { // no date: year 0, January, day 0
    year = 0;
    month = 1;
    day = 0;
    return;
  }
  year = date >> 9;
  month = (date >> 5) & 15;
  day = date & 31;
}

int YearOfPackedDate(int32_t date) {
  return date >> 9;
}
// Gives month 0 for the empty date 0, where DecodePackedDate answers January.
int MonthOfPackedDate(int32_t date) {
  return (date >> 5) & 15;
}
int DayOfPackedDate(int32_t date) {
  return date & 31;
}

// Counts the leap years from 0 to year - 1; the + 1 stands for year 0 itself. For 1899 this is 474
// + 1 + 4 - 18 = 461. Year 0 returns early because the formula would already count one for it.
int32_t LeapYearsBefore(int year) {
  if (year == 0) return 0;
  int y = year - 1;
  return y / 4 + 1 + y / 400 - y / 100;
}

int32_t PackedDateToDayNo(int32_t date) {
  if (date == 0) return 0;
  // A negative date counts by its magnitude, which for -2^31 needs 32 unsigned bits.
  const uint32_t packed = date < 0 ? 0u - static_cast<uint32_t>(date) : static_cast<uint32_t>(date);
  const int year = static_cast<int>(packed >> 9);
  const int month = static_cast<int>((packed >> 5) & 15);
  // For 30 December 1899: 461 leap days, 365 * 1899 = 693135 and day 30 make 693626; the loop adds
  // the 334 days up to November, giving 693960.
  int64_t days = int64_t(LeapYearsBefore(year)) + 365 * int64_t(year) + (packed & 31);
  // The month field has 4 bits and can hold 13 to 15, so the second test keeps DaysInMonth within
  // the twelve months.
  for (int m = 1; m < month && m <= 12; ++m)
    days += DaysInMonth(year, m);
  return static_cast<int32_t>(days);
}

int32_t DayNoToPackedDate(int32_t dayNo) {
  if (dayNo == 0) return 0;
  // Negative day numbers count by their magnitude, like negative packed dates; the negation is
  // done in 64 bits because -2^31 has no positive 32-bit counterpart.
  int64_t n = dayNo < 0 ? -static_cast<int64_t>(dayNo) : dayNo;
  // Dividing by 365 ignores leap days, so the year may come out too late. For 693960 it gives 1901
  // and a rest of 95 - 461 = -366; stepping back over 1900 and 1899 adds 365 twice, and day 364 of
  // 1899 is 30 December.
  int year = static_cast<int>(n / 365);
  int64_t rest = n % 365 - LeapYearsBefore(year);
  // The estimate is too late by at most the leap days: step back a year at a time.
  while (rest <= 0) {
    --year;
    rest += DaysInYear(year);
  }
  int month = 1;
  // The rest is a day of the year counted from 1, so a month is passed only when the rest exceeds
  // its length. Stopping at 12 leaves what remains to December.
  while (month < 12 && rest > DaysInMonth(year, month)) {
    rest -= DaysInMonth(year, month);
    ++month;
  }
  return PackDate(year, month, static_cast<int>(rest));
}

// 366 is the length of leap year 0, which the system's count leaves out: its day 1 is day number
// 367.
int32_t SysDateToDayNo(int32_t sysDate) {
  return sysDate + 366;
}
int32_t DayNoToSysDate(int32_t dayNo) {
  // Days of year 0 have no system date and are raised to 1, the first of January of year 1.
  return std::max(dayNo - 366, 1);
}

int32_t TodayPacked() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int32_t ThursdayOfWeek(int32_t dayNo) {
  // (dayNo + 4) % 7 is the number of days since Monday. For Saturday, 30 December 1899, it is 5,
  // and 693960 - 5 + 3 is Thursday the 28th.
  return dayNo - (dayNo + 4) % 7 + 3;
}

int WeekOfYear(int32_t date) {
  if (date <= 0) return 0;
  int32_t thursday = ThursdayOfWeek(PackedDateToDayNo(date));
  // A week belongs to the year its Thursday falls in, so the first days of January can count to
  // the old year and the last of December to the new one.
  int year = YearOfPackedDate(DayNoToPackedDate(thursday));
  // 4 January is always in week 1, so the distance between the two Thursdays is a whole number of
  // weeks. For 30 December 1899 they are days 362 and 5 of the year: 357 / 7 + 1 = 52.
  return (thursday - ThursdayOfWeek(PackedDateToDayNo(PackDate(year, 1, 4)))) / 7 + 1;
}

std::string WeekdayName(int32_t dayNo) {
  // The index runs from 1 for Sunday to 7 for Saturday: 693960 + 5 leaves 6, plus 1 is 7. FloorMod
  // keeps it in that range for negative day numbers too, and the 64-bit sum cannot overflow.
  return LocalLongDayName(static_cast<int>(FloorMod(int64_t(dayNo) + 5, 7)) + 1);
}

// ---------------------------------------------------------------------------------
// Times

int32_t EncodeTimeMs(int hour, int minute, int second, int ms) {
  if (hour < 0 || hour > 23 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || ms < 0 ||
      ms >= 1000)
    return -1;
  return hour * 3600000 + minute * 60000 + second * 1000 + ms;
}

void SplitTimeMs(int32_t ms, int& hour, int& minute, int& second, int& millisecond) {
  // The hour is not reduced to a day, so a full day of 86400000 ms splits into 24:00.
  hour = ms / 3600000;
  minute = (ms % 3600000) / 60000;
  second = (ms % 60000) / 1000;
  millisecond = ms % 1000;
}

void SplitTicks(int64_t ticks, int& hour, int& minute, int& second, int& millisecond,
                int& restTicks) {
  hour = static_cast<int>(TicksToHours(ticks));
  minute = MinuteOfTicks(ticks);
  second = SecondOfTicks(ticks);
  millisecond = MillisecondOfTicks(ticks);
  // What is left below a millisecond, 0 to 9999 ticks for a time that is not negative.
  restTicks = static_cast<int>(ticks % TicksPerMs);
}

int64_t TicksToHours(int64_t ticks) {
  return ticks / TicksPerHour;
}
int MinuteOfTicks(int64_t ticks) {
  return static_cast<int>((ticks / TicksPerMinute) % 60);
}
int SecondOfTicks(int64_t ticks) {
  return static_cast<int>((ticks / TicksPerSecond) % 60);
}
int MillisecondOfTicks(int64_t ticks) {
  return static_cast<int>((ticks / TicksPerMs) % 1000);
}
int64_t MsToTicks(int64_t ms) {
  return ms * TicksPerMs;
}
int64_t TicksToMs(int64_t ticks) {
  return ticks / TicksPerMs;
}
int64_t MinutesToTicks(double minutes) {
  // Rounds to the nearest tick, while the integer conversions around it truncate.
  return static_cast<int64_t>(std::nearbyint(minutes * static_cast<double>(TicksPerMinute)));
}
double TicksToMinutes(int64_t ticks) {
  return static_cast<double>(ticks) / 10000.0 / 60000.0;
}
int64_t TicksToWholeMinutes(int64_t ticks) {
  return (ticks / TicksPerMs) / 60000;
}

int64_t CurrentTimeTicks() {
  using namespace std::chrono;
  // The clock is read once, so that the seconds and the milliseconds belong to the same moment.
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  return (local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec) * TicksPerSecond +
         ms * TicksPerMs;
}

int64_t AddMinutesToDayTicks(double minutes, int64_t ticks) {
  auto r = static_cast<int64_t>(
      std::nearbyint(static_cast<double>(ticks) + minutes * static_cast<double>(TicksPerMinute)));
  // Only the time of day survives, the change of date is dropped: 30 minutes before 0:00 is
  // -18000000000 ticks and becomes 846000000000, which is 23:30.
  return FloorMod(r, TicksPerDay);
}

// ---------------------------------------------------------------------------------
// Time stamps

TQvlTimeStamp MakeQvlTimeStamp(int32_t date, int32_t ms) {
  return TQvlTimeStamp{date, ms};
}

TQvlTimeStamp DayTicksToTimeStamp(int32_t dayNo, int64_t ticks) {
  // Nothing is carried into the date, so ticks should lie within one day.
  return TQvlTimeStamp{DayNoToPackedDate(dayNo), static_cast<int32_t>(ticks / TicksPerMs)};
}

TQvlTimeStamp TicksToTimeStamp(int64_t ticks) {
  return TQvlTimeStamp{0, static_cast<int32_t>(ticks / TicksPerMs)};
}

TQvlTimeStamp DateTimeToQvlTimeStamp(double dateTime) {
  // Before 1899-12-30 the fraction still counts forward from the day's midnight.
  double whole = std::trunc(dateTime);
  // Example: -1.25 splits into day -1 and a fraction of 0.25, which is 29 December 1899, 6:00.
  TQvlTimeStamp stamp{0,
                      static_cast<int32_t>(std::nearbyint(std::fabs(dateTime - whole) * MsPerDay))};
  stamp.Date = DayNoToPackedDate(static_cast<int32_t>(whole) + SysDateTimeDayZero);
  // Must follow the setting of the date, since a rounded-up full day advances it.
  NormaliseFullDay(stamp);
  return stamp;
}

double QvlTimeStampToDateTime(const TQvlTimeStamp& stamp) {
  // A stamp without a date counts as day 0, so the result is its time alone.
  double date = stamp.Date > 0 ? PackedDateToDayNo(stamp.Date) - SysDateTimeDayZero : 0;
  double time = static_cast<double>(stamp.Time) / MsPerDay;
  // Mirrors DateTimeToQvlTimeStamp: before day 0 the time is taken off, so 29 December 1899, 6:00
  // gives -1 - 0.25 = -1.25.
  return date < 0 ? date - time : date + time;
}

TQvlTimeStamp DayFloatToTimeStamp(double dayFloat) {
  double whole = std::trunc(dayFloat);
  TQvlTimeStamp stamp{DayNoToPackedDate(static_cast<int32_t>(whole)),
                      static_cast<int32_t>(std::nearbyint(std::fabs(dayFloat - whole) * MsPerDay))};
  NormaliseFullDay(stamp);
  return stamp;
}

double QvlTimeStampToDayFloat(const TQvlTimeStamp& stamp) {
  return PackedDateToDayNo(stamp.Date) + static_cast<double>(stamp.Time) / MsPerDay;
}

TTimeStamp QvlTimeStampToSys(const TQvlTimeStamp& stamp) {
  return TTimeStamp{stamp.Time, stamp.Date > 0 ? DayNoToSysDate(PackedDateToDayNo(stamp.Date)) : 0};
}

TQvlTimeStamp SysTimeStampToQvl(const TTimeStamp& sys, bool roundToSeconds) {
  // Half a second rounds up, so 23:59:59.500 becomes a full 86400000 ms, which the next step moves
  // to 0:00 of the following day.
  TQvlTimeStamp stamp{DayNoToPackedDate(SysDateToDayNo(sys.Date)),
                      roundToSeconds ? (sys.Time + 500) / 1000 * 1000 : sys.Time};
  NormaliseFullDay(stamp);
  return stamp;
}

void AddMsToTimeStamp(const TQvlTimeStamp& stamp, TQvlTimeStamp& result, int64_t ms) {
  int64_t total = stamp.Time + ms;
  int64_t time = total % MsPerDay;
  int64_t borrow = 0;
  // Turns the truncating division into a floor: with time 0 and ms -1 the quotient is 0, the time
  // becomes 86399999 and the borrow takes one day off.
  if (time < 0) {
    time += MsPerDay;
    borrow = 1;
  }
  // Both fields of stamp have been read before result is written, so the two may be the same
  // object.
  int32_t dayNo = PackedDateToDayNo(stamp.Date);
  result.Time = static_cast<int32_t>(time);
  result.Date = DayNoToPackedDate(static_cast<int32_t>(total / MsPerDay - borrow + dayNo));
}

int64_t TimeStampDiffMs(const TQvlTimeStamp& a, const TQvlTimeStamp& b) {
  return (static_cast<int64_t>(PackedDateToDayNo(a.Date)) - PackedDateToDayNo(b.Date)) * MsPerDay +
         a.Time - b.Time;
}

int CompareTimeStamps(const TQvlTimeStamp& a, const TQvlTimeStamp& b) {
  Precondition(a.Time >= 0 && a.Time < MsPerDay && b.Time >= 0 && b.Time < MsPerDay,
               "Invalid time stamp in CompareTimeStamps");
  // The year sits in the highest bits and the day in the lowest, so valid packed dates compare in
  // calendar order.
  if (a.Date != b.Date) return a.Date < b.Date ? -1 : 1;
  if (a.Time != b.Time) return a.Time < b.Time ? -1 : 1;
  return 0;
}

// ---------------------------------------------------------------------------------
// Parsing

int32_t ScanNumber(std::string_view text, char separator, int& pos) {
  size_t i = pos < 1 ? 0 : static_cast<size_t>(pos - 1);
  if (separator != 0) {
    if (i >= text.size() || text[i] != separator) return 0;
    ++i;
  }
  int32_t value = 0;
  // Reading stops once the value exceeds 9999, so it never passes 99999 and cannot overflow;
  // leading zeros do not count towards that. Of "100000" the last 0 is left for the caller to
  // refuse.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 9999) {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  pos = static_cast<int>(i) + 1;
  return value;
}

namespace {

// One number of a date, with the number of digits it had. False when the separator or
// the digits are missing: a date needs all three parts.
bool ScanDatePart(std::string_view text, char separator, int& pos, int32_t& value, int& digits) {
  int before = pos;
  // ScanNumber returns 0 both for a missing separator and for a written zero, so the separator is
  // tested here first.
  if (separator != 0 && (before - 1 >= static_cast<int>(text.size()) ||
                         text[static_cast<size_t>(before - 1)] != separator))
    return false;
  value = ScanNumber(text, separator, pos);
  digits = pos - before - (separator != 0 ? 1 : 0);
  return digits > 0;
}

} // namespace

int StrToPackedDate(std::string_view text, int32_t& date) {
  if (text.empty()) {
    date = 0;
    return 0;
  }
  // The separator also decides the order of the parts. "3/15/24" is read as 3, 15, 24 and taken as
  // month, day and year: 15 March 2024.
  char separator = text.find('.') != std::string_view::npos   ? '.'
                   : text.find('/') != std::string_view::npos ? '/'
                                                              : '-';
  int32_t parts[3];
  int digits[3];
  int pos = 1;
  for (int i = 0; i < 3; ++i)
    if (!ScanDatePart(text, i == 0 ? 0 : separator, pos, parts[i], digits[i])) return 1;
  // All of the text must be used up; anything after the third number is an error.
  if (pos != static_cast<int>(text.size()) + 1) return 1;
  int yearIndex = separator == '-' ? 0 : 2;
  int monthIndex = separator == '/' ? 0 : 1;
  int dayIndex = separator == '.' ? 0 : separator == '/' ? 1 : 2;
  int year = parts[yearIndex], month = parts[monthIndex], day = parts[dayIndex];
  if (year > 9999) return 1;
  // The digits written decide, not only the value: "24" means 2024 and "30" means 1930, but "0024"
  // stays year 24.
  if (digits[yearIndex] <= 2 && year < 100) year += year < 30 ? 2000 : 1900;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 1;
  date = PackDate(year, month, day);
  return 0;
}

int ParseTimeParts(std::string_view text, int& hour, int& minute, int& second, int64_t& ticks) {
  int pos = 1;
  // Digits that are absent count as 0, so an empty text parses as 0:00 and "10:" as 10:00.
  int32_t h = ScanNumber(text, 0, pos), m = 0, s = 0, ms = 0;
  bool hasMinutes = false, hasSeconds = false, hasFraction = false;
  auto next = [&](char c) {
    return pos - 1 < static_cast<int>(text.size()) && text[static_cast<size_t>(pos - 1)] == c;
  };
  if (next(':')) {
    m = ScanNumber(text, ':', pos);
    hasMinutes = true;
    if (next(':')) {
      s = ScanNumber(text, ':', pos);
      hasSeconds = true;
      if (next('.')) {
        ms = ScanNumber(text, '.', pos);
        hasFraction = true;
      }
    }
  }
  std::string_view rest = text.substr(static_cast<size_t>(pos - 1));
  bool inRange = m <= 59 && s <= 59 && ms <= 999;
  if (rest.empty()) {
    // Only hours and minutes may spell the end of the day: "24:00" passes, "24" and "24:00:00" do
    // not.
    bool fullDay = h == 24 && hasMinutes && m == 0 && !hasSeconds && !hasFraction;
    if (!fullDay && !(h <= 23 && inRange)) return 1;
  } else {
    if (rest.size() != 3 || rest[0] != ' ' || !(rest[2] == 'M' || rest[2] == 'm')) return 1;
    char marker = rest[1];
    bool pm = marker == 'P' || marker == 'p';
    if (!pm && marker != 'A' && marker != 'a') return 1;
    if (h < 1 || h > 12 || !inRange) return 1;
    // 12 counts as 0 before the afternoon is added, so 12 AM is hour 0 and 12 PM is hour 12.
    if (h == 12) h = 0;
    if (pm) h += 12;
  }
  // The results are written only here, so a refused text leaves the caller's variables as they
  // were.
  hour = h;
  minute = m;
  second = s;
  ticks = static_cast<int64_t>(ms) * TicksPerMs;
  return 0;
}

int StrToTimeMs(std::string_view text, int32_t& ms) {
  int h = 0, m = 0, s = 0;
  int64_t ticks = 0;
  int r = ParseTimeParts(text, h, m, s, ticks);
  if (r == 0) ms = h * 3600000 + m * 60000 + s * 1000 + static_cast<int32_t>(ticks / TicksPerMs);
  return r;
}

int StrToTimeTicks(std::string_view text, int64_t& ticks) {
  int h = 0, m = 0, s = 0;
  int64_t fraction = 0;
  int r = ParseTimeParts(text, h, m, s, fraction);
  if (r == 0) ticks = h * TicksPerHour + m * TicksPerMinute + s * TicksPerSecond + fraction;
  return r;
}

int StrToQvlTimeStamp(std::string_view text, TQvlTimeStamp& stamp) {
  // The underscore is looked for first; a space separates date and time only when there is none.
  size_t sep = text.find('_');
  if (sep == std::string_view::npos) sep = text.find(' ');
  if (sep == 0) return 1;
  stamp.Time = 0;
  int r;
  if (sep == std::string_view::npos && text.find(':') != std::string_view::npos) {
    stamp.Date = PackDate(1, 1, 1);
    r = StrToTimeMs(text, stamp.Time);
  } else {
    r = StrToPackedDate(text.substr(0, sep), stamp.Date);
    // A date followed by a separator and nothing else is accepted as a date alone, with time 0.
    if (r != 0 || sep == std::string_view::npos || sep + 1 == text.size()) return r;
    r = StrToTimeMs(text.substr(sep + 1), stamp.Time);
  }
  // "24:00" stays on its own date as a full day of milliseconds.
  if (r != 0) stamp.Time = 0;
  return r;
}

// ---------------------------------------------------------------------------------
// Formatting

std::string PackedDateToText(int32_t date) {
  int year, month, day;
  DecodePackedDate(date, year, month, day);
  if (year == 0) return {};
  std::string out;
  PutTwoDigits(out, day);
  out += '.';
  PutTwoDigits(out, month);
  out += '.';
  PutNumber(out, year, 4);
  return out;
}

std::string PackedDateToLocaleStr(int32_t date) {
  int year, month, day;
  DecodePackedDate(date, year, month, day);
  // Packing the parts again serves as the validity check: a stored 31 February gives an empty text
  // here, while PackedDateToText prints it.
  if (year == 0 || EncodePackedDate(year, month, day) < 0) return {};
  TDateTimeParts parts;
  parts.Year = year;
  parts.Month = month;
  parts.Day = day;
  return FormatDateTimePattern(DateFormatPattern(), parts);
}

std::string TimeMsToStr(int32_t ms, int precision) {
  std::string pattern = TimeFormatPattern(precision);
  if (pattern.empty()) return {};
  TDateTimeParts parts;
  SplitTimeMs(ms, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
  return FormatDateTimePattern(pattern, parts);
}

std::string TimeMsToFixedStr(int32_t ms, int precision) {
  return TicksToTimeStr(precision, MsToTicks(ms));
}

std::string TicksToTimeStr(int precision, int64_t ticks) {
  // Precision runs from 1 (hours) to 4 (milliseconds), and larger values act as 4. Hours are not
  // limited to 23, so spans longer than a day print as well.
  if (ticks < 0 || precision < 1) return {};
  std::string out;
  PutNumber(out, TicksToHours(ticks), 2);
  if (precision >= 2) {
    out += ':';
    PutTwoDigits(out, MinuteOfTicks(ticks));
  }
  if (precision >= 3) {
    out += ':';
    PutTwoDigits(out, SecondOfTicks(ticks));
  }
  if (precision >= 4) {
    out += '.';
    PutNumber(out, MillisecondOfTicks(ticks), 3);
  }
  return out;
}

std::string QvlTimeStampToText(const TQvlTimeStamp& stamp, int precision) {
  std::string out = PackedDateToText(stamp.Date);
  if (!out.empty()) out += '_';
  return out + TimeMsToFixedStr(stamp.Time, precision);
}

std::string QvlTimeStampToLocaleText(const TQvlTimeStamp& stamp, int precision) {
  std::string out = PackedDateToLocaleStr(stamp.Date);
  // Without a date the whole text is empty, even if a time is set; QvlTimeStampToText gives the
  // time in that case.
  if (out.empty()) return out;
  out += GDateFormat.load() == 0 && GTimeFormat.load() == 0 ? '_' : ' ';
  return out + TimeMsToStr(stamp.Time, precision);
}

void SetDateTimeFormats(int dateFormat, int timeFormat) {
  GDateFormat.store(dateFormat);
  GTimeFormat.store(timeFormat);
}

std::string DateFormatPattern() {
  switch (GDateFormat.load()) {
  case 0:
    return "dd.mm.yyyy";
  case 1:
    return "d.mm.yy";
  case 2:
    return "m/d/yy";
  case 3:
    return "yyyy-mm-dd";
  default:
    return LocalShortDateFormat();
  }
}

std::string TimeFormatPattern(int precision) {
  if (precision < 1) return {};
  static const char* const Patterns[4][4] = {
      {"hh", "hh:nn", "hh:nn:ss", "hh:nn:ss.zzz"},
      {"h", "h:nn", "h:nn:ss", "h:nn:ss,zzz"},
      {"h am/pm", "h:nn am/pm", "h:nn:ss am/pm", "h:nn:ss.zzz am/pm"},
      {"h", "h:nn", "h:nn:ss", "h:nn:ss.zzz"},
  };
  // The row is the time format and the column the precision less 1, capped at milliseconds. For a
  // format outside the table the user's short pattern serves hours and minutes, the long one
  // anything finer.
  size_t p = static_cast<size_t>(std::min(precision, 4) - 1);
  int format = GTimeFormat.load();
  if (format >= 0 && format <= 3) return Patterns[format][p];
  return p < 2 ? LocalShortTimeFormat() : LocalLongTimeFormat();
}

int StrToPackedDate(std::u16string_view text, int32_t& date) {
  return StrToPackedDate(WideToUtf8(text), date);
}

int StrToTimeTicks(std::u16string_view text, int64_t& ticks) {
  return StrToTimeTicks(WideToUtf8(text), ticks);
}

int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp) {
  return StrToQvlTimeStamp(WideToUtf8(text), stamp);
}
