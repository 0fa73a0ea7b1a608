// Windows locale ids and the locale services the engine needs, over ICU.
//
// One frozen table lists the locales the program knows, in the order of their ids (the
// order in which they are enumerated): id, English language name, ICU locale name and
// default ANSI code page. Comparison runs through ICU collators, casing through ICU's
// simple (length-preserving) case mapping, ligature expansion through a fixed table.
#pragma once

#include "SysExceptions.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TOsLocaleInfo {
  uint32_t Id;             // Windows locale id
  const char* EnglishName; // English language name ("German", "Hungarian")
  const char* IcuName;     // ICU locale ("de_DE", "es_ES@collation=traditional")
  uint16_t AnsiCodePage;   // default ANSI code page, 0 for Unicode-only locales
};

// A locale service that cannot be carried out (an unknown locale id, a failing
// conversion); the message is the system's error text.
class EOsLocaleError : public Exception {
public:
  using Exception::Exception;
};

// Every known locale in enumeration order (ascending id).
std::span<const TOsLocaleInfo> OsLocales();
// The table entry of a locale id; nullptr when unknown.
const TOsLocaleInfo* OsFindLocale(uint32_t localeId);

// Comparison flags of OsCompareStrings.
constexpr unsigned OS_IGNORE_CASE = 1;
constexpr unsigned OS_IGNORE_NONSPACE = 2; // accents and other combining marks

// Compares two UTF-16 texts under the collation of a locale: -1, 0 or 1. Unknown ids
// raise EOsLocaleError. Collators are created once per (locale, flags) and shared; the
// comparison itself takes no lock.
int OsCompareStrings(uint32_t localeId, unsigned flags, std::u16string_view a,
                     std::u16string_view b);

// Upper- or lower-case mapping for a locale, one code unit for one code unit (the
// mapping of the system's casing service, so 'ß' stays 'ß'). Unknown ids raise
// EOsLocaleError.
std::u16string OsUpper(uint32_t localeId, std::u16string_view text);
std::u16string OsLower(uint32_t localeId, std::u16string_view text);

// Ligatures expanded to their letters ('æ' to "ae", 'ß' to "ss", 'ﬁ' to "fi", ...).
std::u16string OsExpandLigatures(std::u16string_view text);
