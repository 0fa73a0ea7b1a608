// The run-time library's text, number and date conversions that the dataset framework
// and its users rely on: message formatting, integers and floating-point numbers as
// text in the user's format (decimal comma), and the date-time value with its text
// forms (short date "yyyy.MM.dd"). Every text is UTF-8. Numbers never go through the C
// locale; bad text raises EConvertError with the toolkit's message.
#pragma once

#include "OsCalendar.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// --- Message formatting --------------------------------------------------------------

// One argument of Format: a text or an integer.
struct TFormatArg {
  TFormatArg(std::string_view text) : Value(std::string(text)) {}
  TFormatArg(const char* text) : Value(std::string(text ? text : "")) {}
  TFormatArg(const std::string& text) : Value(text) {}
  TFormatArg(int value) : Value(int64_t(value)) {}
  TFormatArg(long value) : Value(int64_t(value)) {}
  TFormatArg(long long value) : Value(int64_t(value)) {}
  TFormatArg(unsigned value) : Value(int64_t(value)) {}
  std::variant<std::string, int64_t> Value;
};

// Replaces "%s" (a text or an integer) and "%d" (an integer) with the arguments in order;
// "%%" is one '%'. A directive without its argument, an unknown directive or a text given
// to "%d" raises EConvertError "Format '%s' invalid or incompatible with argument".
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);

// --- Texts ---------------------------------------------------------------------------

// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string Trim(std::string_view text);
// Equal without regard to letter case (the letters of the scripts the engine meets).
bool SameText(std::string_view a, std::string_view b);
// ASCII upper case; other bytes unchanged.
std::string UpperCase(std::string_view text);

// --- Integers ------------------------------------------------------------------------

std::string IntToStr(int64_t value);
// Decimal text with an optional sign, blanks around it allowed; "$" followed by hex
// digits is read as hexadecimal. Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt64(std::string_view text, int64_t& value);

// --- Floating-point numbers ------------------------------------------------------------

// The shortest text with up to 15 significant digits, the user's decimal separator, and
// an exponent ("1E20", "1E-5") outside the range the plain form covers.
std::string FloatToStr(double value);
// Reads a number written with the user's decimal separator (an optional sign, digits, the
// separator, digits, an optional exponent). Infinite or not-a-number texts are refused.
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);

// --- Dates and times -----------------------------------------------------------------

// Days since 30 December 1899; the fraction is the time of day. Before that day the
// integer part counts back and the fraction still counts forward in its absolute value.
using TDateTime = double;

constexpr int32_t MSecsPerDay = 86400000;
// The day number (counted from 1 January of year 1 as day 1) of 30 December 1899.
constexpr int32_t DateDelta = 693594;

// TTimeStamp (OsCalendar.h), a date and time as two integers, is the framework's native
// form of date and time fields.

// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);

// Between the date-time value and the time stamp; time stamps outside the years 1 to 9999
// or with a time of day out of range raise EConvertError "'%d.%d' is not a valid timestamp".
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// A time stamp as milliseconds since 1 January 1 (day 0), and back.
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

// Texts in the user's format: the short date format ("yyyy.MM.dd") and the long time
// format ("H:mm:ss"). DateTimeToStr leaves the time out at midnight.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// Formats by a picture such as "dd.mm.yyyy hh:nn:ss.zzz".
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Reads a date in the order of the user's short date format (year, month, day); the parts
// are separated by any non-digit; a missing year is the current one; two-digit years
// below 50 mean 20yy, others 19yy. A time is hours and minutes with optional seconds
// and milliseconds. A date and time is a date, blanks, then a time.
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// The current date and time of the local clock.
TDateTime Now();

// --- Booleans ------------------------------------------------------------------------

// "True" or "False".
std::string BoolToStr(bool value);
