// The engine's calendar: packed dates, day numbers, times of day in milliseconds and
// ticks, time stamps, and the parsing and formatting of date and time texts.
//
// Packed date: year * 512 + month * 32 + day (0: no date). Day number: proleptic
// Gregorian days with 1 January of year 0 as day 1 (year 0 is a leap year; 30 December
// 1899 is day 693960). Ticks: 100 ns. A time stamp is a packed date and the
// milliseconds of that day. Divisions truncate toward zero as the stored values expect.
// Texts are engine texts (UTF-8; the patterns are ASCII apart from day names).
#pragma once

#include "OsCalendar.h"
#include "QvlTimeStamp.h"
#include "hvDateConversions.h"

#include <cstdint>
#include <string>
#include <string_view>

// The system's time stamp (TTimeStamp: days with 1 January of year 1 as day 1,
// milliseconds), IsLeapYear and DaysInMonth come from OsCalendar.h.


// Packing and calendar
int32_t PackDate(int year, int month, int day);
// -1 unless 1 <= year <= 9999 and month and day exist.
int32_t EncodePackedDate(int year, int month, int day);
void DecodePackedDate(int32_t date, int& year, int& month, int& day);
int YearOfPackedDate(int32_t date);
int MonthOfPackedDate(int32_t date);
int DayOfPackedDate(int32_t date);
int32_t LeapYearsBefore(int year);
int32_t TodayPacked();
int32_t ThursdayOfWeek(int32_t dayNo);
// ISO 8601 week number; 0 for dates <= 0.
int WeekOfYear(int32_t date);
// The user's weekday name (Hungarian) of a day number.
std::string WeekdayName(int32_t dayNo);

// Times
// -1 unless the parts lie within a day.
int32_t EncodeTimeMs(int hour, int minute, int second, int ms);
void SplitTimeMs(int32_t ms, int& hour, int& minute, int& second, int& millisecond);
void SplitTicks(int64_t ticks, int& hour, int& minute, int& second, int& millisecond,
                int& restTicks);
int64_t TicksToHours(int64_t ticks);
int MinuteOfTicks(int64_t ticks);
int SecondOfTicks(int64_t ticks);
int MillisecondOfTicks(int64_t ticks);
int64_t MsToTicks(int64_t ms);
int64_t TicksToMs(int64_t ticks);
int64_t MinutesToTicks(double minutes);
double TicksToMinutes(int64_t ticks);
int64_t TicksToWholeMinutes(int64_t ticks);
int64_t CurrentTimeTicks();
// ticks + minutes, brought into one day (0 .. TicksPerDay - 1).
int64_t AddMinutesToDayTicks(double minutes, int64_t ticks);

// Time stamps
TQvlTimeStamp MakeQvlTimeStamp(int32_t date, int32_t ms);
TQvlTimeStamp DayTicksToTimeStamp(int32_t dayNo, int64_t ticks);
TQvlTimeStamp TicksToTimeStamp(int64_t ticks);
// The engine day float: day number plus the fraction of the day.
TQvlTimeStamp DayFloatToTimeStamp(double dayFloat);
double QvlTimeStampToDayFloat(const TQvlTimeStamp& stamp);
void AddMsToTimeStamp(const TQvlTimeStamp& stamp, TQvlTimeStamp& result, int64_t ms);
int64_t TimeStampDiffMs(const TQvlTimeStamp& a, const TQvlTimeStamp& b);
// -1, 0, 1; a time outside the day raises EhvPreconditionFailed.
int CompareTimeStamps(const TQvlTimeStamp& a, const TQvlTimeStamp& b);

// Parsing: 0 success, 1 error; nothing raises.
// "d.m.y", "m/d/y" or "y-m-d"; a year of one or two digits is 2000+ below 30, else 1900+.
int StrToPackedDate(std::string_view text, int32_t& date);
// Reads the separator (when not 0) and then up to five digits; 0 and pos unchanged when
// the separator is missing. pos is 1-based.
int32_t ScanNumber(std::string_view text, char separator, int& pos);
// h[:n[:s[.z]]] with z read as whole milliseconds, optionally " AM"/" PM"; 24:00 alone.
int ParseTimeParts(std::string_view text, int& hour, int& minute, int& second, int64_t& ticks);
int StrToTimeMs(std::string_view text, int32_t& ms);
int StrToTimeTicks(std::string_view text, int64_t& ticks);
// "<date>_<time>", "<date> <time>", a date alone or a time alone (date 1 January of
// year 1). A time of 24:00 becomes 00:00 of the next day.
int StrToQvlTimeStamp(std::string_view text, TQvlTimeStamp& stamp);
// The same parsers over UTF-16 texts.
int StrToPackedDate(std::u16string_view text, int32_t& date);
int StrToTimeTicks(std::u16string_view text, int64_t& ticks);
int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp);

// Formatting
std::string PackedDateToText(int32_t date); // dd.mm.yyyy
std::string PackedDateToLocaleStr(int32_t date);
std::string TimeMsToStr(int32_t ms, int precision);
std::string TimeMsToFixedStr(int32_t ms, int precision);
std::string TicksToTimeStr(int precision, int64_t ticks);
std::string QvlTimeStampToText(const TQvlTimeStamp& stamp, int precision);
std::string QvlTimeStampToLocaleText(const TQvlTimeStamp& stamp, int precision);

// Format selection: 0 dd.mm.yyyy, 1 d.mm.yy, 2 m/d/yy, 3 yyyy-mm-dd, -1 the user's
// (both 3 at start). Process-wide; set it at start-up only.
void SetDateTimeFormats(int dateFormat, int timeFormat);
std::string DateFormatPattern();
std::string TimeFormatPattern(int precision);
