// The user's format settings and the date/time pattern formatter.
//
// The program's user formats are one fixed Hungarian record, never read from the C
// library, ICU or the desktop toolkit: their Hungarian date formats differ from the
// one the program has always used ("yyyy.MM.dd"), and stored dates are compared as
// text. All texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings {
  char DecimalSeparator;
  std::string ThousandSeparator;
  char DateSeparator;
  char TimeSeparator;
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString;
  std::string TimePMString;
  std::array<std::string, 7> LongDayNames;  // [0] Sunday .. [6] Saturday
  std::array<std::string, 7> ShortDayNames; // [0] Sunday .. [6] Saturday
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 12> ShortMonthNames;
};

// The user's settings (the fixed Hungarian record).
const TFormatSettings& UserFormatSettings();

// The parts of a date and time handed to the formatter. Year 0 or month 0 leave the
// date tokens empty.
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 0; // 1 Sunday .. 7 Saturday; 0: computed from the date
};

// Formats by a pattern of the classic picture language, case-insensitive tokens:
//   d dd ddd dddd   day, two-digit day, short and long day name
//   m mm mmm mmmm   month, two-digit month, short and long month name; m/mm directly
//                   after an hour token (h, hh) mean minutes
//   yy yyyy         two- and four-digit year
//   h hh n nn s ss  hour, minute, second (one or two digits)
//   z zzz           milliseconds (any or three digits)
//   am/pm ampm a/p  12-hour clock with the marker: "am/pm" and "ampm" print the
//                   settings' markers, "a/p" prints 'a' or 'p'
//   "..." '...'     literal text
// Every other character, separators included, is printed as it stands.
std::string FormatDateTimePattern(std::string_view pattern, const TDateTimeParts& parts,
                                  const TFormatSettings& settings = UserFormatSettings());
