// Collations, casing, wildcards and locale look-ups.
#include "hvStrUtils.h"

#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "OsLocale.h"
#include "QvlCommon.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

// Base letters of the Latin-1 codes 128 .. 255 (index code - 128).
constexpr std::array<uint8_t, 128> MakeBaseLetters() {
  std::array<uint8_t, 128> t{};
  for (int c = 128; c < 256; ++c) {
    uint8_t b = static_cast<uint8_t>(c);
    if (c == 138)
      b = 'S';
    else if (c == 140)
      b = 'O';
    else if (c == 154)
      b = 's';
    else if (c == 156)
      b = 'o';
    else if (c == 159)
      b = 'Y';
    else if (c >= 192 && c <= 198)
      b = 'A';
    else if (c == 199)
      b = 'C';
    else if (c >= 200 && c <= 203)
      b = 'E';
    else if (c >= 204 && c <= 207)
      b = 'I';
    else if (c == 208)
      b = 'D';
    else if (c == 209)
      b = 'N';
    else if ((c >= 210 && c <= 214) || c == 216)
      b = 'O';
    else if (c >= 217 && c <= 220)
      b = 'U';
    else if (c == 221)
      b = 'Y';
    else if (c == 223)
      b = 's';
    else if (c >= 224 && c <= 230)
      b = 'a';
    else if (c == 231)
      b = 'c';
    else if (c >= 232 && c <= 235)
      b = 'e';
    else if (c >= 236 && c <= 239)
      b = 'i';
    else if (c == 240)
      b = 'd';
    else if (c == 241)
      b = 'n';
    else if ((c >= 242 && c <= 246) || c == 248)
      b = 'o';
    else if (c >= 249 && c <= 252)
      b = 'u';
    else if (c == 253 || c == 255)
      b = 'y';
    t[c - 128] = b;
  }
  return t;
}
constexpr std::array<uint8_t, 128> BaseLetters = MakeBaseLetters();

inline unsigned Code(char c) {
  return static_cast<uint8_t>(c);
}
inline unsigned Code(char16_t c) {
  return c;
}

// One text's cursor in the engine comparison.
struct TEngineCursor {
  int Pos = 0;
  int Accent = -1;   // position of the first accented character, -1 when none (yet)
  bool Held = false; // the first half of an expanded 'ß' was given
};

template <typename C>
unsigned EngineMapNext(const C* s, TEngineCursor& cur, TStrCmpOptions options, bool& advance) {
  constexpr unsigned Highest = sizeof(C) == 1 ? 255 : 65535;
  unsigned c = Code(s[cur.Pos]);
  advance = true;
  if (c == '^') {
    c = ' ';
  } else if (c == 223 && !(options & scoLigatureSensitive)) {
    // 'ß' gives 's' twice: the cursor stays for one more round.
    cur.Held = !cur.Held;
    advance = !cur.Held;
    c = 's';
  } else if (c == 127) {
    c = Highest;
  } else if (c >= 128 && c <= 255) {
    if ((options & scoAccentSensitive) && cur.Accent < 0) cur.Accent = cur.Pos;
    c = BaseLetters[c - 128];
  }
  if (!(options & scoCaseSensitive) && c >= 'a' && c <= 'z') c -= 32;
  return c;
}

// The engine collation: one pass, table look-ups only.
template <typename C>
int EngineCompare(const C* s1, int n1, const C* s2, int n2, TStrCmpOptions options) {
  TEngineCursor a, b;
  // A common start of plain characters (below 127, not '^') maps to itself in both texts
  // and touches no accent or 'ß' state: it is skipped at once. Keys of one index share long
  // starts, and every step through an index compares them.
  int same = 0;
  const int shorter = n1 < n2 ? n1 : n2;
  while (same < shorter && s1[same] == s2[same] && Code(s1[same]) < 127 && s1[same] != '^')
    ++same;
  a.Pos = b.Pos = same;
  while (a.Pos < n1 && b.Pos < n2) {
    bool advanceA, advanceB;
    unsigned c1 = EngineMapNext(s1, a, options, advanceA);
    unsigned c2 = EngineMapNext(s2, b, options, advanceB);
    if (a.Accent == b.Accent) a.Accent = b.Accent = -1;
    if (c1 != c2) return c1 < c2 ? -1 : 1;
    a.Pos += advanceA;
    b.Pos += advanceB;
  }
  if (a.Pos < n1) return 1;
  if (b.Pos < n2) return -1;
  // Equal letters: the text whose first accent comes earlier is the greater.
  if (a.Accent == b.Accent) return 0;
  if (a.Accent < 0) return -1;
  if (b.Accent < 0) return 1;
  return a.Accent < b.Accent ? 1 : -1;
}

unsigned OsFlags(TStrCmpOptions options) {
  unsigned flags = 0;
  if (!(options & scoCaseSensitive)) flags |= OS_IGNORE_CASE;
  if (!(options & scoAccentSensitive)) flags |= OS_IGNORE_NONSPACE;
  return flags;
}

[[noreturn]] void RaiseUnsupportedLocale(uint32_t locale) {
  std::string text;
  TQvlArgs args{static_cast<int64_t>(locale), LocaleName(locale)};
  if (!QvlFormatMessage("Locale %d (%s) is not supported on this computer.", args, text))
    text = "Locale is not supported on this computer.";
  throw Exception(text);
}

uint16_t CodePageOf(uint32_t locale) {
  const TOsLocaleInfo* info = OsFindLocale(locale);
  return info != nullptr ? info->AnsiCodePage : CP_ACP;
}

std::u16string_view AsWide(const char16_t* s, int n) {
  return {s, static_cast<size_t>(n)};
}
std::u16string AsWide(const char* s, int n, uint32_t locale) {
  return CodePageToWide(CodePageOf(locale), std::string_view(s, static_cast<size_t>(n)));
}

// Two counted texts (no terminated values) under a collation.
template <typename C>
int CompareCounted(const C* s1, int n1, const C* s2, int n2, TStrCmpOptions options,
                   uint32_t locale) {
  if (locale == QuorvelLocale) return EngineCompare(s1, n1, s2, n2, options);
  if (OsFindLocale(locale) == nullptr) RaiseUnsupportedLocale(locale);
  // The same characters are equal under every collation: a step through an index compares
  // the key it stands on with itself, and adjacent keys of a grouping are mostly the same.
  if (n1 == n2 && std::equal(s1, s1 + n1, s2)) return 0;
  try {
    const TOsCollation& collation = OsCollation(locale, OsFlags(options));
    // Dates and numbers as texts are compared as they stand, without a conversion.
    const int plain = collation.ComparePlain(s1, size_t(n1), s2, size_t(n2));
    if (plain != TOsCollation::NotPlain) return plain;
    if constexpr (sizeof(C) == 1)
      return collation.Compare(AsWide(s1, n1, locale), AsWide(s2, n2, locale));
    else
      return collation.Compare(AsWide(s1, n1), AsWide(s2, n2));
  } catch (const EOsLocaleError&) {
    RaiseUnsupportedLocale(locale);
  }
}

template <typename C> int CountedLength(const C* s, int len) {
  if (len >= 0) return len;
  int n = 0;
  while (s[n] != 0)
    ++n;
  return n;
}

template <typename C> int ExpandedLength(const C* s, int n, uint32_t locale) {
  if (locale == QuorvelLocale || n == 0) return n;
  if constexpr (sizeof(C) == 1)
    return static_cast<int>(ExpandLigaturesA(std::string_view(s, n), locale).size());
  else
    return static_cast<int>(ExpandLigaturesW(AsWide(s, n), locale).size());
}

template <typename C>
int PrefixCompare(const C* text, const C* piece, int textLen, int& used, TStrCmpOptions options,
                  uint32_t locale, int pieceLen) {
  textLen = CountedLength(text, textLen);
  pieceLen = CountedLength(piece, pieceLen);
  TStrCmpOptions plain = options & ~scoLigatureSensitive;
  int covered, result;
  if (options & scoLigatureSensitive) {
    used = std::min(textLen, pieceLen);
    covered = used;
    result = CompareCounted(text, used, piece, used, plain, locale);
  } else {
    // As many characters of text as make up piece once ligatures are expanded.
    int fp = ExpandedLength(piece, pieceLen, locale);
    int ft = ExpandedLength(text, std::min(textLen, fp), locale);
    used = std::clamp(2 * fp - ft, 0, textLen);
    covered = pieceLen;
    result = CompareCounted(text, used, piece, pieceLen, plain, locale);
  }
  if (result == 0 && covered < pieceLen) result = -1;
  return result;
}

// A text whose last counted character is the zero character is a terminated value: it
// matches every text that begins with its content.
template <typename C>
int LocaleCompareT(const C* s1, const C* s2, int len1, TStrCmpOptions options, uint32_t locale,
                   int len2) {
  len1 = CountedLength(s1, len1);
  len2 = CountedLength(s2, len2);
  bool t1 = len1 > 0 && s1[len1 - 1] == 0;
  bool t2 = len2 > 0 && s2[len2 - 1] == 0;
  if (t1 == t2) return CompareCounted(s1, len1 - t1, s2, len2 - t2, options, locale);
  constexpr bool Wide = sizeof(C) == 2;
  TStrCmpOptions prefixOptions = options & ~scoAccentSensitive;
  int used;
  if (t1) {
    int r = PrefixCompare(s2, s1, len2, used, prefixOptions, locale, len1 - 1);
    return r != 0 ? -r : (Wide ? 0 : 1);
  }
  int r = PrefixCompare(s1, s2, len1, used, prefixOptions, locale, len2 - 1);
  return r != 0 ? r : (Wide ? 0 : -1);
}

// Whole-text wildcard matching by the classic method: every pattern element but the
// multi wildcard takes a fixed number of text characters (step answers whether the element
// at p matches at t and moves both on); on a mismatch the match goes back to the last
// multi wildcard and lets it take one character more. Consecutive multi wildcards act as
// one. A loop without recursion and without memory beyond a few positions; at most text
// length times pattern length steps, and about linear for the patterns met in practice.
template <typename IsMulti, typename Step>
bool BacktrackMatch(int textLen, int patternLen, IsMulti isMulti, Step step) {
  int t = 0, p = 0;
  int starP = -1, starT = 0; // pattern position after the last multi, and where it resumes
  for (;;) {
    if (p < patternLen && isMulti(p)) {
      while (p < patternLen && isMulti(p))
        ++p;
      if (p == patternLen) return true; // a final multi takes the rest
      starP = p;
      starT = t;
      continue;
    }
    if (p == patternLen) {
      if (t == textLen) return true;
    } else if (t < textLen && step(t, p)) {
      continue;
    }
    // The element after a multi needs a character, so the multi never takes the last one.
    if (starP < 0 || starT + 1 >= textLen) return false;
    t = ++starT;
    p = starP;
  }
}

// The locale-aware matcher's elements: the single wildcard takes one character; a literal
// run (from an escaped character or a plain one up to the next special character) is
// compared with the text at t by the prefix comparison, ligatures not expanded.
template <typename C> class TWildcardMatcher {
public:
  TWildcardMatcher(const C* text, int textLen, const C* pattern, int patternLen, C escape, C multi,
                   C single, TStrCmpOptions options, uint32_t locale)
      : FText(text), FTextLen(textLen), FPattern(pattern), FPatternLen(patternLen), FEscape(escape),
        FMulti(multi), FSingle(single), FOptions(options | scoLigatureSensitive), FLocale(locale) {}

  bool Match() {
    return BacktrackMatch(
        FTextLen, FPatternLen, [this](int p) { return FMulti != 0 && FPattern[p] == FMulti; },
        [this](int& t, int& p) { return Step(t, p); });
  }

private:
  bool Step(int& t, int& p) const {
    const C pc = FPattern[p];
    if (FSingle != 0 && pc == FSingle) {
      ++t;
      ++p;
      return true;
    }
    const int start = FEscape != 0 && pc == FEscape ? p + 1 : p;
    int end = std::min(start + 1, FPatternLen);
    while (end < FPatternLen && !IsSpecial(FPattern[end]))
      ++end;
    int used = 0;
    if (PrefixCompare(FText + t, FPattern + start, FTextLen - t, used, FOptions, FLocale,
                      end - start) != 0)
      return false;
    t += used;
    p = end;
    return true;
  }
  bool IsSpecial(C c) const {
    return (FEscape != 0 && c == FEscape) || (FMulti != 0 && c == FMulti) ||
           (FSingle != 0 && c == FSingle);
  }
  const C* FText;
  int FTextLen;
  const C* FPattern;
  int FPatternLen;
  C FEscape, FMulti, FSingle;
  TStrCmpOptions FOptions;
  uint32_t FLocale;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Removes a two-letter suffix "_<letter><yes|no>" (any case); 1 for yes, 0 for no, -1
// when the name does not end in either.
int TakeSuffix(std::string_view& name, char letter, char yes, char no) {
  if (name.size() < 3 || name[name.size() - 3] != '_' ||
      std::toupper(static_cast<unsigned char>(name[name.size() - 2])) != letter)
    return -1;
  char last = static_cast<char>(std::toupper(static_cast<unsigned char>(name.back())));
  if (last != yes && last != no) return -1;
  name.remove_suffix(3);
  return last == yes ? 1 : 0;
}

void CheckKnownLocale(uint32_t locale) {
  if (OsFindLocale(locale) == nullptr) throw Exception("The parameter is incorrect.");
}

} // namespace

// ---------------------------------------------------------------------------------
// Locale look-ups

uint32_t CollationLocale(std::string_view name) {
  if (name == "Quorvel") return QuorvelLocale;
  for (const TOsLocaleInfo& info : OsLocales())
    if (EqualsNoCase(info.EnglishName, name)) return info.Id;
  return 0;
}

std::string LocaleName(uint32_t locale) {
  if (locale == QuorvelLocale) return "Quorvel";
  const TOsLocaleInfo* info = OsFindLocale(locale);
  if (info == nullptr) return {};
  std::string name = info->EnglishName;
  // The name is read into a buffer of 9 characters with its terminator.
  return name.size() < 9 ? name : std::string();
}

uint16_t LocaleCodePage(uint32_t locale) {
  if (locale == QuorvelLocale) return QuorvelCodePage;
  const TOsLocaleInfo* info = OsFindLocale(locale);
  return info != nullptr ? info->AnsiCodePage : 0;
}

bool ParseCollationName(std::string_view name, uint32_t& locale, TStrCmpOptions& options) {
  if (name.empty() || name == "Quorvel") {
    locale = QuorvelLocale;
    options = scoLigatureSensitive | scoAccentSensitive;
    return true;
  }
  int accent = TakeSuffix(name, 'A', 'S', 'I');
  int caseSensitive = TakeSuffix(name, 'C', 'S', 'I');
  options = 0;
  if (accent != 0) options |= scoAccentSensitive;
  if (caseSensitive == 1) options |= scoCaseSensitive;
  locale = CollationLocale(name);
  return locale != 0;
}

char GetLocalDecimalSeparator() {
  return UserFormatSettings().DecimalSeparator;
}

std::string LocalLongDayName(int day) {
  if (day < 1 || day > 7) return {};
  return UserFormatSettings().LongDayNames[static_cast<size_t>(day - 1)];
}

std::string LocalLongTimeFormat() {
  return UserFormatSettings().LongTimeFormat;
}
std::string LocalShortDateFormat() {
  return UserFormatSettings().ShortDateFormat;
}
std::string LocalShortTimeFormat() {
  return UserFormatSettings().ShortTimeFormat;
}

// ---------------------------------------------------------------------------------
// Comparison

int LocaleCompareA(const char* s1, const char* s2, int len1, TStrCmpOptions options,
                   uint32_t locale, int len2) {
  return LocaleCompareT(s1, s2, len1, options, locale, len2);
}

int LocaleCompareW(const char16_t* s1, const char16_t* s2, int len1, TStrCmpOptions options,
                   uint32_t locale, int len2) {
  return LocaleCompareT(s1, s2, len1, options, locale, len2);
}

TLocaleComparandA::TLocaleComparandA(std::string text, TStrCmpOptions options, uint32_t locale)
    : FText(std::move(text)), FOptions(options), FLocale(locale) {
  // The engine's own order, a locale the system does not know and a terminated text (a
  // prefix) go the general way.
  if (locale == QuorvelLocale || OsFindLocale(locale) == nullptr ||
      (!FText.empty() && FText.back() == 0))
    return;
  try {
    const TOsCollation& collation = OsCollation(locale, OsFlags(options));
    for (char c : FText)
      if (!collation.IsPlain(static_cast<unsigned char>(c))) return;
    FCollation = &collation;
  } catch (const EOsLocaleError&) {
    // The comparisons raise it.
  }
}

int TLocaleComparandA::CompareWith(std::string_view other) const {
  if (FCollation && (other.empty() || other.back() != 0)) {
    // The bound is plain already: only the stored text is tested, then the bytes decide.
    if (std::all_of(other.begin(), other.end(), [this](char c) {
          return FCollation->IsPlain(static_cast<unsigned char>(c));
        })) {
      const int order = other.compare(FText);
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
  }
  return LocaleCompareA(other, FText, FOptions, FLocale);
}

int LocalePrefixCompareA(const char* text, const char* piece, int textLen, int& used,
                         TStrCmpOptions options, uint32_t locale, int pieceLen) {
  return PrefixCompare(text, piece, textLen, used, options, locale, pieceLen);
}

int LocalePrefixCompareW(const char16_t* text, const char16_t* piece, int textLen, int& used,
                         TStrCmpOptions options, uint32_t locale, int pieceLen) {
  return PrefixCompare(text, piece, textLen, used, options, locale, pieceLen);
}

int DefaultCompareText(std::u16string_view s1, std::u16string_view s2) {
  return EngineCompare(s1.data(), static_cast<int>(s1.size()), s2.data(),
                       static_cast<int>(s2.size()), 0);
}

int DefaultCompareText(std::string_view utf8a, std::string_view utf8b) {
  // Plain ASCII texts (names of tables, columns, functions and key words nearly always) are
  // the same characters in UTF-16, each mapped on its own by the collation (no accent, no
  // 'ß'): they are compared in one pass as they are, without converting. The first
  // differing ASCII character decides as it would after converting; a text with another
  // character where it still counts goes the general way.
  const auto key = [](unsigned c) {
    return c == '^' ? unsigned(' ') : c == 127 ? 65535u : c >= 'a' && c <= 'z' ? c - 32 : c;
  };
  const size_t shorter = std::min(utf8a.size(), utf8b.size());
  bool ascii = true;
  for (size_t i = 0; i < shorter; ++i) {
    const unsigned c1 = Code(utf8a[i]), c2 = Code(utf8b[i]);
    if ((c1 | c2) >= 128) {
      ascii = false;
      break;
    }
    if (c1 == c2) continue;
    const unsigned k1 = key(c1), k2 = key(c2);
    if (k1 != k2) return k1 < k2 ? -1 : 1;
  }
  if (ascii) {
    const std::string_view rest = utf8a.size() > shorter ? utf8a.substr(shorter)
                                                         : utf8b.substr(shorter);
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return Code(c) < 128; }))
      return utf8a.size() == utf8b.size() ? 0 : utf8a.size() > utf8b.size() ? 1 : -1;
  }
  return DefaultCompareText(std::u16string_view(Utf8ToWide(utf8a)),
                            std::u16string_view(Utf8ToWide(utf8b)));
}

int DefaultCompareShortText(std::string_view s1, std::string_view s2) {
  return EngineCompare(s1.data(), static_cast<int>(s1.size()), s2.data(),
                       static_cast<int>(s2.size()), 0);
}

// ---------------------------------------------------------------------------------
// Casing and folding

char EngineUpperA(char c) {
  unsigned u = Code(c);
  if ((u >= 'a' && u <= 'z') || (u >= 224 && u <= 246) || (u >= 248 && u <= 254))
    return static_cast<char>(u - 32);
  return u == 255 ? static_cast<char>(159) : c;
}

char EngineLowerA(char c) {
  unsigned u = Code(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 214) || (u >= 216 && u <= 222))
    return static_cast<char>(u + 32);
  return u == 159 ? static_cast<char>(255) : c;
}

char16_t EngineUpperW(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
    return static_cast<char16_t>(c - 32);
  return c == 255 ? u'\u0178' : c;
}

char16_t EngineLowerW(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
    return static_cast<char16_t>(c + 32);
  return c == u'\u0178' ? char16_t(255) : c;
}

namespace {

template <typename EngineMap, typename OsMap>
std::string MapCaseA(std::string_view src, uint32_t locale, EngineMap engine, OsMap os) {
  std::string out(src);
  if (locale == QuorvelLocale) {
    std::transform(out.begin(), out.end(), out.begin(), engine);
    return out;
  }
  uint16_t cp = CodePageOf(locale);
  return WideToCodePage(cp, os(locale, CodePageToWide(cp, src)));
}

template <typename EngineMap, typename OsMap>
std::u16string MapCaseW(std::u16string_view src, uint32_t locale, EngineMap engine, OsMap os) {
  if (locale != QuorvelLocale) return os(locale, src);
  std::u16string out(src);
  std::transform(out.begin(), out.end(), out.begin(), engine);
  return out;
}

} // namespace

std::string LocaleUpperA(std::string_view src, uint32_t locale) {
  return src.empty() ? std::string() : MapCaseA(src, locale, EngineUpperA, OsUpper);
}
std::string LocaleLowerA(std::string_view src, uint32_t locale) {
  return src.empty() ? std::string() : MapCaseA(src, locale, EngineLowerA, OsLower);
}
std::u16string LocaleUpperW(std::u16string_view src, uint32_t locale) {
  return src.empty() ? std::u16string() : MapCaseW(src, locale, EngineUpperW, OsUpper);
}
std::u16string LocaleLowerW(std::u16string_view src, uint32_t locale) {
  return src.empty() ? std::u16string() : MapCaseW(src, locale, EngineLowerW, OsLower);
}

void LocaleUpperW(char16_t* buffer, int length, uint32_t locale) {
  if (length <= 0) return;
  std::u16string upper = LocaleUpperW(AsWide(buffer, length), locale);
  std::copy_n(upper.data(), std::min<size_t>(upper.size(), static_cast<size_t>(length)), buffer);
}

std::string ExpandLigaturesA(std::string_view src, uint32_t locale) {
  if (locale == QuorvelLocale || src.empty()) return std::string(src);
  CheckKnownLocale(locale);
  uint16_t cp = CodePageOf(locale);
  return WideToCodePage(cp, OsExpandLigatures(CodePageToWide(cp, src)));
}

std::u16string ExpandLigaturesW(std::u16string_view src, uint32_t locale) {
  if (locale == QuorvelLocale || src.empty()) return std::u16string(src);
  CheckKnownLocale(locale);
  return OsExpandLigatures(src);
}

bool IsSingleByteText(const char16_t* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] >= 256) return false;
  return true;
}

std::string WideToMultiByte(std::u16string_view src, uint16_t codePage) {
  return WideToCodePage(codePage, src);
}

// ---------------------------------------------------------------------------------
// Wildcards

bool WildcardMatchW(const char16_t* text, const char16_t* pattern, int textLen, char16_t escape,
                    char16_t multi, char16_t single, TStrCmpOptions options, uint32_t locale,
                    int patternLen) {
  TWildcardMatcher<char16_t> m(text, CountedLength(text, textLen), pattern,
                               CountedLength(pattern, patternLen), escape, multi, single, options,
                               locale);
  return m.Match();
}

bool WildcardMatchA(const char* text, const char* pattern, int textLen, char escape, char multi,
                    char single, TStrCmpOptions options, uint32_t locale, int patternLen) {
  TWildcardMatcher<char> m(text, CountedLength(text, textLen), pattern,
                           CountedLength(pattern, patternLen), escape, multi, single, options,
                           locale);
  return m.Match();
}

bool WildcardMatch(std::u16string_view text, std::u16string_view pattern) {
  if (pattern.empty()) return true;
  return BacktrackMatch(
      static_cast<int>(text.size()), static_cast<int>(pattern.size()),
      [&](int p) { return pattern[size_t(p)] == u'*'; },
      [&](int& t, int& p) {
        const char16_t pc = pattern[size_t(p)];
        if (pc != u'?' && EngineUpperW(text[size_t(t)]) != EngineUpperW(pc)) return false;
        ++t;
        ++p;
        return true;
      });
}
