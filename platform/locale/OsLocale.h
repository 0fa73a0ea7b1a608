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

// The collation of a locale under a flag combination, made once and kept for the life of
// the process.
//
// Its plain characters are the ASCII digits and those of the separators " ,./:" that the
// collation orders among the digits as their codes are ordered: each has one collation
// element of its own with a weight at the first level, no two of them contract, and their
// first-level weights rise with their codes. Two texts made only of plain characters are
// then ordered exactly as their code units ("2016.03.10" against "2016.11.20"), which
// ComparePlain answers without the collator.
class TOsCollation {
public:
  static constexpr int NotPlain = 2;

  // Over an ICU collator whose attributes are set; finds its plain characters.
  explicit TOsCollation(const void* collator);
  const void* Collator() const { return FCollator; }

  // -1, 0 or 1.
  int Compare(std::u16string_view a, std::u16string_view b) const;
  bool IsPlain(unsigned code) const { return code < 128 && (FPlain[code >> 6] >> (code & 63) & 1); }
  // The order of two texts of bytes (an ANSI text: a byte below 128 is the ASCII
  // character in every code page) or UTF-16 units when every unit of both is a plain
  // character: -1, 0 or 1; else NotPlain.
  template <typename C> int ComparePlain(const C* a, size_t na, const C* b, size_t nb) const {
    auto plain = [this](const C* s, size_t from, size_t n) {
      for (size_t i = from; i < n; ++i)
        if (!IsPlain(Code(s[i]))) return false;
      return true;
    };
    const size_t common = na < nb ? na : nb;
    for (size_t i = 0; i < common; ++i) {
      const unsigned x = Code(a[i]), y = Code(b[i]);
      if (!IsPlain(x) || !IsPlain(y)) return NotPlain;
      if (x != y) return plain(a, i + 1, na) && plain(b, i + 1, nb) ? (x < y ? -1 : 1) : NotPlain;
    }
    if (!plain(a, common, na) || !plain(b, common, nb)) return NotPlain;
    return na < nb ? -1 : na > nb ? 1 : 0;
  }

private:
  static unsigned Code(char c) { return static_cast<unsigned char>(c); }
  static unsigned Code(char16_t c) { return c; }

  const void* FCollator = nullptr; // the ICU collator
  uint64_t FPlain[2] = {};
};

// The collation of a locale id and comparison flags; unknown ids raise EOsLocaleError.
const TOsCollation& OsCollation(uint32_t localeId, unsigned flags);

// Upper- or lower-case mapping for a locale, one code unit for one code unit (the
// mapping of the system's casing service, so 'ß' stays 'ß'). Unknown ids raise
// EOsLocaleError.
std::u16string OsUpper(uint32_t localeId, std::u16string_view text);
std::u16string OsLower(uint32_t localeId, std::u16string_view text);

// Ligatures expanded to their letters ('æ' to "ae", 'ß' to "ss", 'ﬁ' to "fi", ...).
std::u16string OsExpandLigatures(std::u16string_view text);
