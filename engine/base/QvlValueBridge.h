// Stand-ins for the calendar, collation, code-page and text routines that the value
// types, the field codecs and the built-in functions call. Every routine the values need
// from the base library's text and date units is reached through this one header, so
// that it can be pointed at those units in one place once they are part of the build.
#pragma once

#include "QvlCommon.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A moment: packed date (year * 512 + month * 32 + day) and the milliseconds of the day.
struct TQvlTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;
};

// Text comparison options, one byte: case, ligature and accent sensitivity.
using TStrCmpOptions = uint8_t;
constexpr TStrCmpOptions scoCaseSensitive = 1;
constexpr TStrCmpOptions scoLigatureSensitive = 2;
constexpr TStrCmpOptions scoAccentSensitive = 4;

// The engine's own collation.
constexpr uint32_t QvlEngineLocale = 512;

namespace QvlBridge {

// Calendar.
constexpr int64_t TicksPerMs = 10000;
constexpr int64_t TicksPerMinute = 600000000;
constexpr int64_t TicksPerDay = 864000000000;
constexpr int32_t MsPerDay = 86400000;

int32_t PackDate(int32_t year, int32_t month, int32_t day);
int32_t EncodePackedDate(int32_t year, int32_t month, int32_t day); // -1 when invalid
void DecodePackedDate(int32_t date, int32_t& year, int32_t& month, int32_t& day);
bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);
int32_t PackedDateToDayNo(int32_t date);
int32_t DayNoToPackedDate(int32_t dayNo);
int32_t WeekOfYear(int32_t date);
int32_t EncodeTimeMs(int32_t hour, int32_t minute, int32_t second, int32_t ms); // -1 invalid
int32_t TodayPacked();
int64_t CurrentTimeTicks();
// Parsers answer 0 on success, 1 on a text that does not parse.
int StrToPackedDate(std::u16string_view text, int32_t& date);
int StrToTimeTicks(std::u16string_view text, int64_t& ticks);
int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp);
// Fixed forms: dd.mm.yyyy (empty for year 0) and hh[:nn[:ss[.zzz]]] by precision 1..4.
std::string PackedDateToText(int32_t date);
std::string TicksToTimeStr(int precision, int64_t ticks);
// The user's forms (the program's fixed settings: yyyy-mm-dd and h:nn:ss.zzz).
std::string PackedDateToLocaleStr(int32_t date);
std::string TimeMsToStr(int32_t ms, int precision);
std::string QvlTimeStampToLocaleText(const TQvlTimeStamp& stamp, int precision);
// The weekday's long name for a day number (UTF-8).
std::string WeekdayName(int32_t dayNo);

// Collation.
bool ParseCollationName(std::string_view name, uint32_t& locale, TStrCmpOptions& options);
uint32_t LocaleCodePage(uint32_t locale);
int LocaleCompareA(const char* s1, int32_t len1, const char* s2, int32_t len2,
                   TStrCmpOptions options, uint32_t locale);
int LocaleCompareW(const char16_t* s1, int32_t len1, const char16_t* s2, int32_t len2,
                   TStrCmpOptions options, uint32_t locale);
int DefaultCompareText(std::u16string_view s1, std::u16string_view s2);
int DefaultCompareText(std::string_view utf8a, std::string_view utf8b);
std::string LocaleUpperA(std::string_view s, uint32_t locale);
std::string LocaleLowerA(std::string_view s, uint32_t locale);
std::u16string LocaleUpperW(std::u16string_view s, uint32_t locale);
std::u16string LocaleLowerW(std::u16string_view s, uint32_t locale);
bool WildcardMatchA(std::string_view text, std::string_view pattern, char escape, char multi,
                    char single, TStrCmpOptions options, uint32_t locale);
bool WildcardMatchW(std::u16string_view text, std::u16string_view pattern, char16_t escape,
                    char16_t multi, char16_t single, TStrCmpOptions options, uint32_t locale);

// Code pages: the process ANSI code page (Windows-1250) and the level-1 OEM table.
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
uint8_t OemToAnsiChar(uint8_t c);
uint8_t AnsiToOemChar(uint8_t c);

// Text utilities.
bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   size_t& pos);
std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern, int32_t count);
int32_t CountSubStr(std::u16string_view sub, std::u16string_view s);
std::u16string ReplaceAllStr(std::u16string_view s, std::u16string_view oldText,
                             std::u16string_view newText);
double StrToDouble(std::string_view text); // engine format; EConvertError when no number
std::string FormatNumberText(int width, int decimals, char thousands, char decimal, char pad,
                             double x);
std::string DigitWords(int64_t n);
int32_t RoundToInt32Clamped(double x);
// The general decimal form with at most 15 significant digits, '.' as decimal point.
std::string FloatToEngineText(double x);

} // namespace QvlBridge
