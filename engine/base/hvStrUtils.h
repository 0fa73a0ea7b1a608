// Text comparison, collations, casing, wildcard matching, locale look-ups, list
// tokenisers, quoting, code-page tables and number texts of the engine.
//
// Text kinds: "A" routines take 8-bit texts (AnsiString: bytes of the process ANSI code
// page, or of the locale's code page where a locale is given), "W" routines UTF-16.
// Positions handed in and out are 1-based, as the callers count them.
//
// Collations: locale id 512 ("Quorvel") is the engine's own Latin-1 collation, the
// same on every machine and without any system call; every other id is a Windows
// locale id compared through the platform's collators (OsLocale.h).
#pragma once

#include "hvNumberTexts.h"
#include "hvStrCmpOptions.h"
#include "hvTextPositions.h"
#include "hvTexts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------
// Collations and locales

// 512 for exactly "Quorvel"; else the id of the first known locale (in enumeration
// order) whose English language name equals name ignoring case; 0 when none.
uint32_t CollationLocale(std::string_view name);
// "Quorvel" for 512; the English language name when it has at most 8 characters (a
// longer name gives an empty text); empty for an unknown id.
std::string LocaleName(uint32_t locale);
// 1252 for 512; the locale's default ANSI code page; 0 when unknown.
uint16_t LocaleCodePage(uint32_t locale);
// Splits "Quorvel" or "<language>[_CS|_CI][_AS|_AI]" into a locale and its options;
// an empty name means "Quorvel". Returns whether the collation exists.
bool ParseCollationName(std::string_view name, uint32_t& locale, TStrCmpOptions& options);

// The user's locale settings (UTF-8).
char GetLocalDecimalSeparator();
std::string LocalLongDayName(int day); // 1 Sunday .. 7 Saturday
std::string LocalLongTimeFormat();
std::string LocalShortDateFormat();
std::string LocalShortTimeFormat();

// ---------------------------------------------------------------------------------
// Comparison: -1, 0 or 1. A text whose last counted character is the zero character is
// a terminated value that compares as a prefix (see hvStrUtils.cpp). A locale the
// system does not know raises Exception "Locale %d (%s) is not supported on this
// computer.".

int LocaleCompareA(const char* s1, const char* s2, int len1, TStrCmpOptions options,
                   uint32_t locale, int len2);
int LocaleCompareW(const char16_t* s1, const char16_t* s2, int len1, TStrCmpOptions options,
                   uint32_t locale, int len2);
class TOsCollation;

// An ANSI text compared with many others under one locale and options (a condition's
// bound against the column of each record): CompareWith(other) answers
// LocaleCompareA(other, text, options, locale), with the collation found once; two texts
// made only of the collation's plain characters are ordered by their bytes.
class TLocaleComparandA {
public:
  TLocaleComparandA(std::string text, TStrCmpOptions options, uint32_t locale);
  int CompareWith(std::string_view other) const;

private:
  std::string FText;
  TStrCmpOptions FOptions;
  uint32_t FLocale;
  // The collation when the text is made of its plain characters; else null.
  const TOsCollation* FCollation = nullptr;
};

inline int LocaleCompareA(std::string_view s1, std::string_view s2, TStrCmpOptions options,
                          uint32_t locale) {
  return LocaleCompareA(s1.data(), s2.data(), static_cast<int>(s1.size()), options, locale,
                        static_cast<int>(s2.size()));
}
inline int LocaleCompareW(std::u16string_view s1, std::u16string_view s2, TStrCmpOptions options,
                          uint32_t locale) {
  return LocaleCompareW(s1.data(), s2.data(), static_cast<int>(s1.size()), options, locale,
                        static_cast<int>(s2.size()));
}

// Compares the beginning of text with piece; used receives the number of characters of
// text that took part. A negative length runs to the terminating zero character. -1
// also when the comparison is equal but text ran out before piece did.
int LocalePrefixCompareA(const char* text, const char* piece, int textLen, int& used,
                         TStrCmpOptions options, uint32_t locale, int pieceLen);
int LocalePrefixCompareW(const char16_t* text, const char16_t* piece, int textLen, int& used,
                         TStrCmpOptions options, uint32_t locale, int pieceLen);

// Definition names: the engine collation ignoring case, accents and ligatures
// ("Straße" = "STRASSE", "Müller" = "muller").
int DefaultCompareText(std::u16string_view s1, std::u16string_view s2);
// The same for names held as UTF-8 engine texts.
int DefaultCompareText(std::string_view utf8a, std::string_view utf8b);
// The same for two 8-bit short strings.
int DefaultCompareShortText(std::string_view s1, std::string_view s2);

// ---------------------------------------------------------------------------------
// Casing and folding. The engine mapping (locale 512) works character by character:
// upper 'a'..'z', 224..246, 248..254 minus 32 and 255 to 159 (8-bit) or U+0178 (UTF-16);
// lower the reverse. Other locales use the platform's case mapping; an unknown locale
// raises Exception with the system's error text.

std::string LocaleUpperA(std::string_view src, uint32_t locale);
std::string LocaleLowerA(std::string_view src, uint32_t locale);
std::u16string LocaleUpperW(std::u16string_view src, uint32_t locale);
std::u16string LocaleLowerW(std::u16string_view src, uint32_t locale);
// In place over a counted buffer (the length never changes).
void LocaleUpperW(char16_t* buffer, int length, uint32_t locale);

// The engine case mapping of one character.
char EngineUpperA(char c);
char EngineLowerA(char c);
char16_t EngineUpperW(char16_t c);
char16_t EngineLowerW(char16_t c);

// Ligatures expanded; for 512 the text as it is.
std::string ExpandLigaturesA(std::string_view src, uint32_t locale);
std::u16string ExpandLigaturesW(std::u16string_view src, uint32_t locale);

// True when the first n code units are all below 256.
bool IsSingleByteText(const char16_t* text, int n);
// UTF-16 to a code page with '?' for missing characters and no best-fit mapping.
std::string WideToMultiByte(std::u16string_view src, uint16_t codePage);

// ---------------------------------------------------------------------------------
// Wildcards

// Locale-aware match of a whole text against a pattern with the given multi- and
// single-character wildcards and escape character (0: none).
bool WildcardMatchW(const char16_t* text, const char16_t* pattern, int textLen, char16_t escape,
                    char16_t multi, char16_t single, TStrCmpOptions options, uint32_t locale,
                    int patternLen);
bool WildcardMatchA(const char* text, const char* pattern, int textLen, char escape, char multi,
                    char single, TStrCmpOptions options, uint32_t locale, int patternLen);
inline bool WildcardMatchW(std::u16string_view text, std::u16string_view pattern, char16_t escape,
                           char16_t multi, char16_t single, TStrCmpOptions options,
                           uint32_t locale) {
  return WildcardMatchW(text.data(), pattern.data(), static_cast<int>(text.size()), escape, multi,
                        single, options, locale, static_cast<int>(pattern.size()));
}
inline bool WildcardMatchA(std::string_view text, std::string_view pattern, char escape, char multi,
                           char single, TStrCmpOptions options, uint32_t locale) {
  return WildcardMatchA(text.data(), pattern.data(), static_cast<int>(text.size()), escape, multi,
                        single, options, locale, static_cast<int>(pattern.size()));
}
// The simple matcher: '*' and '?', case ignored by the engine mapping; an empty pattern
// matches everything.
bool WildcardMatch(std::u16string_view text, std::u16string_view pattern);

// ---------------------------------------------------------------------------------
// Tokenising (Pos is 1-based and moves past the separator)

bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   int& pos);
void SplitToList(std::string_view text, char separator, char bracket,
                 std::vector<std::string>& list);
std::string JoinList(const std::vector<std::string>& list, char separator, char quote);
// 1 with the next item, 0 at the end, -1 when a part opened by one of openers is not
// closed by the end of the text.
int NextDelimitedToken(std::string_view text, char separator, std::string_view openers,
                       std::string& token, int& pos);
bool NextListElement(std::string_view text, int& pos, std::string& element);
bool NextSortFieldSpec(std::string_view text, int& pos, std::string& name, int& length,
                       bool& descending);

int CharPosFromA(char ch, std::string_view s, int from);
int CharPosFromW(char16_t ch, std::u16string_view s, int from);
int CharPosOrEndA(char ch, std::string_view s, int from);
int LastCharPos(char ch, std::string_view s);
int PosFrom(std::string_view sub, std::string_view s, int from);
int PosExA(std::string_view sub, std::string_view s, int from);
int CountSubStr(std::string_view sub, std::string_view s);
int CountSubStr(std::u16string_view sub, std::u16string_view s);

// ---------------------------------------------------------------------------------
// Quoting and escaping

// A QuorvelSQL text literal: 'abc', "it's", or segments joined by '+' when the text has
// both kinds of quote. Quote characters are never doubled.
std::string QuotedSqlStr(std::string_view text);
// The HTML escape of one character: a named reference, "&#n;" for other codes of 128
// and above, else the character. The 8-bit form reads the byte through the process
// ANSI code page.
std::string HtmlEntityA(char ch);
std::u16string HtmlEntityW(char16_t ch);
void EncodeHtmlExcept(std::string& s, std::string_view allowed);
void ExpandUmlautsA(std::string& s);

// ---------------------------------------------------------------------------------
// Padding, trimming, replacing (8-bit texts; a short string holds at most 255)

std::string TrimStrA(std::string_view s);
std::string TrimRightStrA(std::string_view s);
void TrimLeftChar(std::string& s, char ch);
void TrimRightChar(std::string& s, char ch);
std::string PadWithPattern(std::string_view text, std::string_view pattern, int count);
std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern, int count);
void PadLeftStrA(std::string& s, int count, char ch);
int CountPrintable(std::string_view s);
void CutShortStrPrintable(std::string& s, int count);
void PadRightShortStr(std::string& s, int count, char ch);
void PadLeftShortStr(std::string& s, int count, char ch);
// Every occurrence of oldText replaced, left to right; the result keeps at most maxLength
// characters, and building it stops there.
void ReplaceAllStr(std::string& s, std::string_view oldText, std::string_view newText,
                   size_t maxLength = std::string::npos);
void ReplaceAllStr(std::u16string& s, std::u16string_view oldText, std::u16string_view newText,
                   size_t maxLength = std::u16string::npos);
void ReplaceCharW(std::u16string& s, char16_t oldCh, char16_t newCh);
void ReplaceCharPW(char16_t* s, char16_t oldCh, char16_t newCh);
std::string RandomStr(int minLen, int maxLen);
std::u16string RandomWideStr(int minLen, int maxLen);

// ---------------------------------------------------------------------------------
// Character classes

bool IsIdentCharA(char ch);
bool IsIdentCharW(char16_t ch);
bool IsLetterChar(char16_t ch);
bool IsDigitChar(char16_t ch);
bool IsPrintableLatin1(char16_t ch);
bool IsEmptyPWideChar(const char16_t* s);
char16_t UpCaseAsciiW(char16_t ch);

// ---------------------------------------------------------------------------------
// OEM (code page 850) and ANSI (Windows-1252) tables

char OemToAnsiChar(char ch);
char AnsiToOemChar(char ch);
void OemToAnsiShortStr(std::string& s);
void OemToAnsiPChar(char* s);
void OemToAnsiStrW(std::u16string& s);
void AnsiToOemStrA(std::string& s);
void AnsiToOemStrW(std::u16string& s);

// ---------------------------------------------------------------------------------
// Numbers. The fixed engine format: '.' as decimal separator, whatever the user's or the
// C library's locale.

// Raises EConvertError "Invalid double: "<text>"".
double StrToDoubleA(std::string_view s);
double StrToDoubleW(std::u16string_view s);
bool TryStrToDoubleA(std::string_view s, double& value);
bool TryStrToDouble(std::u16string_view s, double& value);
// Raises EConvertError "<text> is not a valid floating point number".
double StrToExtendedA(std::string_view s);
bool TryShortStrToInt(std::string_view s, int32_t& value);
bool TryTextToInt64(std::string_view s, int64_t& value);

// Every decimal a double can have: its exact value never needs more.
constexpr int FloatMaxDecimals = 1074;
// Fixed notation with decimals decimals (at most FloatMaxDecimals; more add only zeros and
// are not written); a negative count gives FloatToStrInvariant.
std::string FloatToAnsiStr(int decimals, double x);
void FloatToPAnsiChar(char* buffer, int maxLen, double x);
// Fixed notation with min(decimals, 11) decimals, thousands grouped, padded on the left
// with padChar up to width (at most 80; padChar 0: no padding).
std::string FormatNumberText(int width, int decimals, char thousandsChar, char decimalChar,
                             char padChar, double x);
std::string DigitWords(int64_t n);
// Nearest integer, ties to even, clamped to -2147483647 .. 2147483647 (NaN gives 0).
int32_t RoundToInt32Clamped(double x);
int32_t ProgressStep(int32_t count);

// ---------------------------------------------------------------------------------
// Zero-terminated and length-prefixed copies (lengths count characters; buffers of
// copies with a limit n hold n characters plus the terminator)

int StrLenW(const char16_t* s);
char16_t* StrCopyW(char16_t* dest, const char16_t* src);
char16_t* StrLCopyW(char16_t* dest, const char16_t* src, int n);
char16_t* StrPCopyW(char16_t* dest, std::u16string_view src);
char16_t* StrPLCopyW(char16_t* dest, std::u16string_view src, int n);
std::string PWideToShortStr(const char16_t* s);
std::string StrToShortStr(std::string_view s);
// The wide-to-8-bit copies keep the low byte of each character.
char* PWideToPAnsi(char* dest, const char16_t* src, int n);
char* StrPCopyAFromW(char* dest, std::u16string_view src);
char* StrToPAnsi(char* dest, std::string_view src);
std::string CopyStrA(std::string_view s, int index, int count);
std::u16string CopyStrW(std::u16string_view s, int index, int count);
// A length-prefixed wide buffer: an unsigned 16-bit count, then that many units.
std::u16string WPStrToStr(const uint16_t* wp);
void StrToWPStr(uint16_t* wp, std::u16string_view s, int n);
char16_t* WPStrToPWideChar(char16_t* dest, const uint16_t* wp, int n);
void WPStrCopy(uint16_t* dest, const uint16_t* src, int n);
void WPStrMove(uint16_t* dest, const uint16_t* src);
int WPStrLen(const uint16_t* wp);
