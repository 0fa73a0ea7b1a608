// The process ANSI code page and every conversion between 8-bit texts and Unicode.
//
// 8-bit ("ANSI") texts of the engine hold bytes of one code page that is a process-wide
// setting, Windows-1250 unless changed. Every layer converts between those bytes and
// UTF-16 or UTF-8 through the routines here. Characters that the target code page does
// not have become '?': there is no best-fit mapping (no 'ő' silently turning into 'o').
// Bytes that a code page leaves undefined read as the control character of the same
// value (U+0080 .. U+009F) and are written back to the same byte, so an 8-bit text
// survives a round trip through UTF-16 unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Windows code page numbers.
constexpr uint16_t CP_ACP = 0; // "the process ANSI code page" wherever a code page is asked
constexpr uint16_t CP_UTF8 = 65001;
constexpr uint16_t DefaultAnsiCodePage = 1250;

// The process ANSI code page (1250 by default).
uint16_t GetAnsiCodePage();
// Changes the process ANSI code page; false (and no change) when the code page is not
// supported. Meant for start-up, before other threads convert texts.
bool SetAnsiCodePage(uint16_t codePage);
// True when conversions to and from codePage are available.
bool IsCodePageSupported(uint16_t codePage);

// Between any supported code page and UTF-16 (CP_ACP: the process code page; CP_UTF8:
// UTF-8). An unsupported code page raises EConvertError.
std::u16string CodePageToWide(uint16_t codePage, std::string_view text);
std::string WideToCodePage(uint16_t codePage, std::u16string_view text);

// The process ANSI code page.
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// Without replacement: false when utf8 is malformed or holds a character that has no byte
// sequence of its own in the process code page (names that must not merge into another).
bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi);
// One character: the UTF-16 code unit of an ANSI byte (single-byte code pages), and
// back ('?' when the code page lacks it).
char16_t AnsiCharToWide(char ansi);
char WideCharToAnsi(char16_t wide);

// UTF-8 and UTF-16. Malformed UTF-8 reads as U+FFFD; unpaired surrogates write as U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
