// Stored dates and times as the system's date-time values and back: packed dates and day
// numbers (hvDateUtils.h says what they are), the system's date numbers, its date-time
// float and its time stamp (TTimeStamp, OsCalendar.h).
#pragma once

#include "OsCalendar.h"
#include "QvlTimeStamp.h"

#include <cstdint>

// Ticks: 100 ns.
constexpr int64_t TicksPerMs = 10000;
constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t TicksPerMinute = 600000000;
constexpr int64_t TicksPerHour = 36000000000;
constexpr int64_t TicksPerDay = 864000000000;
constexpr int32_t MsPerDay = 86400000;
// Day number of 30 December 1899, day 0 of the system's date-time float.
constexpr int32_t SysDateTimeDayZero = 693960;

int32_t PackedDateToDayNo(int32_t date);
int32_t DayNoToPackedDate(int32_t dayNo);
int32_t SysDateToDayNo(int32_t sysDate);
int32_t DayNoToSysDate(int32_t dayNo);

// The system's date-time float: days since 30 December 1899, time as the fraction.
TQvlTimeStamp DateTimeToQvlTimeStamp(double dateTime);
double QvlTimeStampToDateTime(const TQvlTimeStamp& stamp);
TTimeStamp QvlTimeStampToSys(const TQvlTimeStamp& stamp);
TQvlTimeStamp SysTimeStampToQvl(const TTimeStamp& sys, bool roundToSeconds);
