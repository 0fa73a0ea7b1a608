// The base library's calendar, collation, code-page and text routines as the value
// types, the field codecs and the built-in functions call them: most are the routines
// themselves; the few added here take UTF-16 texts or other argument forms.
#pragma once

#include "AnsiCodePage.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

// The engine's own collation.
constexpr uint32_t QvlEngineLocale = QuorvelLocale;

namespace QvlBridge {

using ::AnsiToWide;
using ::CurrentTimeTicks;
using ::DayNoToPackedDate;
using ::DaysInMonth;
using ::DecodePackedDate;
using ::DefaultCompareText;
using ::DigitWords;
using ::EncodePackedDate;
using ::EncodeTimeMs;
using ::FormatNumberText;
using ::IsLeapYear;
using ::LocaleCodePage;
using ::LocaleLowerA;
using ::LocaleLowerW;
using ::LocaleUpperA;
using ::LocaleUpperW;
using ::PackDate;
using ::PackedDateToDayNo;
using ::PackedDateToLocaleStr;
using ::PackedDateToText;
using ::ParseCollationName;
using ::QvlTimeStampToLocaleText;
using ::RoundToInt32Clamped;
using ::TicksToTimeStr;
using ::TimeMsToStr;
using ::TodayPacked;
using ::Utf8ToWide;
using ::WeekdayName;
using ::WeekOfYear;
using ::WideToAnsi;
using ::WideToUtf8;
using ::WildcardMatchA;
using ::WildcardMatchW;

// Parsers of UTF-16 texts: 0 on success, 1 on a text that does not parse.
int StrToPackedDate(std::u16string_view text, int32_t& date);
int StrToTimeTicks(std::u16string_view text, int64_t& ticks);
int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp);

// The level-1 OEM table on bytes.
uint8_t OemToAnsiChar(uint8_t c);
uint8_t AnsiToOemChar(uint8_t c);

// The list tokeniser with an unsigned position.
bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   size_t& pos);

// UTF-16 forms of the padding, counting and replacing routines.
std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern, int32_t count);
int32_t CountSubStr(std::u16string_view sub, std::u16string_view s);
std::u16string ReplaceAllStr(std::u16string_view s, std::u16string_view oldText,
                             std::u16string_view newText);

// The engine number format: '.' as decimal point, at most 15 significant digits.
inline double StrToDouble(std::string_view text) {
  return StrToDoubleA(text);
}
inline std::string FloatToEngineText(double x) {
  return FloatToStrInvariant(x);
}

} // namespace QvlBridge
