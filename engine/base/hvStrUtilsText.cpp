// List tokenisers, quoting, padding, character classes, OEM tables, number texts and
// buffer copies of the base library.
#include "hvStrUtils.h"

#include "AnsiCodePage.h"
#include "OsRandom.h"
#include "SysExceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// White space as the tokenisers see it. The number parsers use the narrower IsBlank (space and
// tab), and the Trim routines drop the wider range of codes below 33.
bool IsWhite(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// A character without a bracket partner closes itself, which is how quote characters work as both
// opener and closer. 0 gives 0.
char CloserOf(char opener) {
  switch (opener) {
  case '(':
    return ')';
  case '[':
    return ']';
  case '{':
    return '}';
  default:
    return opener;
  }
}

// Index of the first non-white character at or after i.
size_t SkipWhite(std::string_view text, size_t i) {
  while (i < text.size() && IsWhite(text[i]))
    ++i;
  return i;
}

// The result views the same characters as s, so it must not outlive the text behind s.
std::string_view TrimRightWhite(std::string_view s) {
  while (!s.empty() && IsWhite(s.back()))
    s.remove_suffix(1);
  return s;
}

// 0-based start of a 1-based position (positions before 1 count as 1).
size_t StartIndex(int pos) {
  // The test comes before the cast because pos - 1 for 0 or a negative position would turn into a
  // huge size_t.
  return pos < 1 ? 0 : static_cast<size_t>(pos - 1);
}

} // namespace

// ---------------------------------------------------------------------------------
// Tokenising

bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   int& pos) {
  // The token is cleared even when the call returns false; pos is left as it was in that case.
  token.clear();
  size_t i = StartIndex(pos);
  // A separator at the very end adds no empty item here, unlike in NextDelimitedToken: "a,b,"
  // gives a and b, after which pos is 5 and the next call returns false.
  if (i >= text.size()) return false;
  i = SkipWhite(text, i);
  // Bracketing counts only when the bracket is the first non-white character of the item; later in
  // the item it is ordinary text. A bracket of 0 switches it off.
  bool bracketed = bracket != 0 && i < text.size() && text[i] == bracket;
  char closer = CloserOf(bracket);
  if (bracketed) ++i;
  size_t start = i;
  bool inside = bracketed;
  while (i < text.size()) {
    char c = text[i];
    // Each closer toggles the state, so a doubled closer leaves the scan inside. With ',' and '"',
    // the text "a"",b",c is read up to the comma before c, and the token is a"",b with the doubled
    // quote kept as written.
    if (bracketed && c == closer)
      inside = !inside;
    else if (c == separator && !inside)
      break;
    ++i;
  }
  // White space is trimmed before the closer is looked for, so that "[a] ," still loses its
  // closing bracket.
  std::string_view item = TrimRightWhite(text.substr(start, i - start));
  if (bracketed && !item.empty() && item.back() == closer) item.remove_suffix(1);
  token.assign(item);
  // i is the 0-based index of the separator: one is added for 1-based counting and one to step
  // past it. In "a,b" the first item ends at i = 1 and pos becomes 3, the position of b. After the
  // last item pos lies beyond the text, which ends the caller's loop.
  pos = static_cast<int>(i) + 2;
  return true;
}

// Appends to list without clearing it first. Empty items between separators are kept, so "a,,b"
// adds three entries.
void SplitToList(std::string_view text, char separator, char bracket,
                 std::vector<std::string>& list) {
  int pos = 1;
  std::string token;
  while (NextListToken(text, separator, bracket, token, pos))
    list.push_back(token);
}

// A separator or quote of 0 is left out. The items themselves are written unchanged, with no
// doubling or escaping.
std::string JoinList(const std::vector<std::string>& list, char separator, char quote) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && separator != 0) out += separator;
    if (quote != 0) out += quote;
    out += list[i];
    if (quote != 0) out += quote;
  }
  return out;
}

// Walks the text with a stack of expected closers; the separator ends the item only while that
// stack is empty. Unlike NextListToken, it leaves the brackets and quotes in the token.
int NextDelimitedToken(std::string_view text, char separator, std::string_view openers,
                       std::string& token, int& pos) {
  // The deepest nesting that is followed: a fourteenth part opened inside thirteen open ones gives
  // -1.
  constexpr size_t MaxOpenParts = 13;
  token.clear();
  size_t i = StartIndex(pos);
  if (i >= text.size()) {
    // A separator at the very end leaves one empty last item.
    if (i == text.size() && !text.empty() && text.back() == separator) {
      // Moving pos one further makes the equality test fail on the next call, so the empty item is
      // reported once. For "a," pos goes 1, 3, 4 and the call after that returns 0.
      pos = static_cast<int>(text.size()) + 2;
      return 1;
    }
    return 0;
  }
  i = SkipWhite(text, i);
  size_t start = i;
  // Holds the closer of each open part, the innermost last; entries from index open onwards are
  // unset.
  char closers[MaxOpenParts];
  size_t open = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (open == 0 && c == separator) break;
    // The closer is tested before the openers because a quote character is both. The other way
    // round, the second quote of 'a' would open a new part instead of ending the first.
    if (open > 0 && c == closers[open - 1]) {
      --open;
    } else if (openers.find(c) != std::string_view::npos) {
      // Checked before the push, as this keeps the index within closers.
      if (open == MaxOpenParts) return -1;
      closers[open++] = CloserOf(c);
    }
  }
  // With -1 the token is empty and pos still points to the start of the faulty item.
  if (open > 0) return -1;
  token.assign(TrimRightWhite(text.substr(start, i - start)));
  pos = static_cast<int>(i) + 2;
  return 1;
}

namespace {
// Commas inside round, square or curly brackets and inside either kind of quote do not separate
// items. Shared by NextListElement and NextSortFieldSpec, so both split a text at the same places.
constexpr std::string_view ElementOpeners = "([{'\"";
}

// The end of the text and an unclosed part both give false; a caller that must tell them apart
// needs NextDelimitedToken itself.
bool NextListElement(std::string_view text, int& pos, std::string& element) {
  if (NextDelimitedToken(text, ',', ElementOpeners, element, pos) != 1) return false;
  // Curly brackets around the element are taken off, while quotes and other brackets stay: "{a,b}"
  // gives a,b.
  if (element.size() >= 2 && element.front() == '{' && element.back() == '}')
    element = element.substr(1, element.size() - 2);
  return true;
}

// Takes one sort item apart from the outside in: first the leading '-', then the length after the
// colon, then the prefix of the name. "-Name:20, City" gives Name, 20, descending, and on the next
// call City, 0, ascending.
bool NextSortFieldSpec(std::string_view text, int& pos, std::string& name, int& length,
                       bool& descending) {
  if (NextDelimitedToken(text, ',', ElementOpeners, name, pos) != 1) return false;
  descending = !name.empty() && name.front() == '-';
  if (descending) name.erase(0, 1);
  length = 0;
  size_t colon = name.find(':');
  if (colon != std::string::npos) {
    int32_t value;
    // A length that is not a number leaves 0, and the name is cut at the first colon either way.
    if (TryShortStrToInt(name.substr(colon + 1), value)) length = value;
    name.erase(colon);
  }
  if (!name.empty() && name.front() == '$') name.erase(0, 1);
  if (!name.empty() && name.front() == '{') name.erase(0, std::min<size_t>(2, name.size()));
  return true;
}

// Turns a 1-based line and column into a 1-based position in text, or gives -1 when the text has
// no such place. Lines may end in CR, LF or CR LF, also mixed.
int LineColToPos(std::string_view text, int line, int column) {
  if (line < 1 || column < 1) return -1;
  size_t start = 0;
  for (int l = 1; l < line; ++l) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) return -1;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  size_t end = text.find_first_of("\r\n", start);
  size_t lineLen = (end == std::string_view::npos ? text.size() : end) - start;
  // The column right after the last character is accepted, so that a cursor at the end of a line
  // has a position.
  if (static_cast<size_t>(column) > lineLen + 1) return -1;
  return static_cast<int>(start) + column;
}

// A start beyond the end of s finds nothing and gives 0, because find accepts any start index.
int CharPosFromA(char ch, std::string_view s, int from) {
  size_t i = s.find(ch, StartIndex(from));
  return i == std::string_view::npos ? 0 : static_cast<int>(i) + 1;
}

int CharPosFromW(char16_t ch, std::u16string_view s, int from) {
  size_t i = s.find(ch, StartIndex(from));
  return i == std::u16string_view::npos ? 0 : static_cast<int>(i) + 1;
}

// Without a match the result is one past the last character, so the piece before the result is the
// whole rest and needs no special case.
int CharPosOrEndA(char ch, std::string_view s, int from) {
  int p = CharPosFromA(ch, s, from);
  return p == 0 ? static_cast<int>(s.size()) + 1 : p;
}

int LastCharPos(char ch, std::string_view s) {
  size_t i = s.rfind(ch);
  return i == std::string_view::npos ? 0 : static_cast<int>(i) + 1;
}

int PosFrom(std::string_view sub, std::string_view s, int from) {
  // An empty sub would be found by find at the start position itself; here it counts as not found.
  if (sub.empty()) return 0;
  size_t i = s.find(sub, StartIndex(from));
  return i == std::string_view::npos ? 0 : static_cast<int>(i) + 1;
}

int PosExA(std::string_view sub, std::string_view s, int from) {
  return PosFrom(sub, s, from);
}

namespace {

// The 8-bit and UTF-16 forms of the counting, padding and replacing routines.
template <class C> int CountSubStrOf(std::basic_string_view<C> sub, std::basic_string_view<C> s) {
  // find matches an empty text at every index, so without this test the count would be the length
  // plus one.
  if (sub.empty()) return 0;
  int count = 0;
  // The search goes on one character after each match, so overlapping occurrences count: "aa"
  // occurs three times in "aaaa".
  for (size_t i = s.find(sub); i != s.npos; i = s.find(sub, i + 1))
    ++count;
  return count;
}

template <class C>
std::basic_string<C> PadWithPatternOf(std::basic_string_view<C> text,
                                      std::basic_string_view<C> pattern, int count) {
  std::basic_string<C> out(text);
  // Also guards the remainder below, which would divide by zero.
  if (pattern.empty()) return out;
  // The pattern starts with its first character right after the text: "ab" with "xyz" and count 7
  // gives "abxyzxy". A text already longer than count is not cut.
  for (size_t i = 0; out.size() < static_cast<size_t>(std::max(count, 0)); ++i)
    out += pattern[i % pattern.size()];
  return out;
}

template <class C>
void ReplaceAllStrOf(std::basic_string<C>& s, std::basic_string_view<C> oldText,
                     std::basic_string_view<C> newText, size_t maxLength) {
  // An empty oldText would be found again at the same index for ever, so nothing is replaced; the
  // length limit still holds.
  if (oldText.empty()) {
    if (s.size() > maxLength) s.resize(maxLength);
    return;
  }
  // The result is built aside and s is overwritten last, so the searches see the original text. A
  // newText that contains oldText is therefore not replaced again, and both views may point into
  // s.
  std::basic_string<C> out;
  size_t from = 0;
  for (size_t i = s.find(oldText); i != s.npos && out.size() < maxLength;
       i = s.find(oldText, from)) {
    out.append(s, from, i - from);
    out += newText;
    // The search resumes behind the match, so matches do not overlap: replacing "aa" by "b" in
    // "aaa" gives "ba".
    from = i + oldText.size();
  }
  if (out.size() < maxLength) out.append(s, from);
  // The last piece added may have run past the limit, since the length is tested between
  // replacements and not within one.
  if (out.size() > maxLength) out.resize(maxLength);
  s = std::move(out);
}

} // namespace

int CountSubStr(std::string_view sub, std::string_view s) {
  return CountSubStrOf(sub, s);
}
int CountSubStr(std::u16string_view sub, std::u16string_view s) {
  return CountSubStrOf(sub, s);
}

// ---------------------------------------------------------------------------------
// Quoting and escaping

std::string QuotedSqlStr(std::string_view text) {
  // The general path below would give the same two quotes; the empty text just takes the short
  // way.
  if (text.empty()) return "''";
  // A segment is delimited by the quote character it does not contain; a quote equal to
  // the current delimiter closes the segment and starts one with the other quote.
  std::string out = "'";
  char delimiter = '\'';
  bool decided = false;
  for (char c : text) {
    if (c == '\'' || c == '"') {
      if (!decided) {
        decided = true;
        // The first quote in the text settles the opening delimiter afterwards. Overwriting out[0]
        // is enough, because no quote has been written since.
        if (c == '\'') delimiter = out[0] = '"';
      } else if (c == delimiter) {
        // Closes the segment and opens the next with the other quote; the character itself is
        // added below. For a'b"c the first quote makes the delimiter '"', the second ends that
        // segment, and the result is "a'b"+'"c'.
        delimiter = c == '\'' ? '"' : '\'';
        out += c;
        out += '+';
        out += delimiter;
      }
    }
    out += c;
  }
  out += delimiter;
  return out;
}

namespace {

// Code is a Unicode code point; one byte is enough because the named characters end at 252.
struct TEntityName {
  uint8_t Code;
  const char* Name;
};

constexpr TEntityName EntityNames[] = {
    {34, "quot"},    {38, "amp"},     {60, "lt"},      {62, "gt"},      {162, "cslash"},
    {169, "copy"},   {192, "Agrave"}, {193, "Aacute"}, {194, "Acirc"},  {196, "Auml"},
    {197, "Aring"},  {198, "AElig"},  {200, "Egrave"}, {201, "Eacute"}, {202, "Ecirc"},
    {204, "Igrave"}, {205, "Iacute"}, {206, "Icirc"},  {209, "Ntilde"}, {210, "Ograve"},
    {211, "Oacute"}, {212, "Ocirc"},  {214, "Ouml"},   {216, "Oslash"}, {217, "Ugrave"},
    {218, "Uacute"}, {219, "Ucirc"},  {220, "Uuml"},   {223, "szlig"},  {224, "agrave"},
    {225, "aacute"}, {226, "acirc"},  {228, "auml"},   {229, "aring"},  {230, "aelig"},
    {232, "egrave"}, {233, "eacute"}, {234, "ecirc"},  {236, "igrave"}, {237, "iacute"},
    {238, "icirc"},  {241, "ntilde"}, {242, "ograve"}, {243, "oacute"}, {244, "ocirc"},
    {246, "ouml"},   {248, "oslash"}, {249, "ugrave"}, {250, "uacute"}, {251, "ucirc"},
    {252, "uuml"},
};

// The escape of a Unicode code point as ASCII text; empty when it needs none.
std::string EntityOf(unsigned code) {
  // The table is searched before the ASCII test, since four of its entries (34, 38, 60 and 62) are
  // ASCII characters that need an escape.
  for (const TEntityName& e : EntityNames)
    if (e.Code == code) return std::string("&") + e.Name + ";";
  if (code < 128) return {};
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, code);
  return "&#" + std::string(buf, res.ptr) + ";";
}

} // namespace

// With code page 1252, for example, byte 128 is the euro sign U+20AC and gives "&#8364;", not
// "&#128;".
std::string HtmlEntityA(char ch) {
  // The byte is a character of the process code page; the reference names its Unicode
  // code point.
  std::string entity = EntityOf(AnsiCharToWide(ch));
  return entity.empty() ? std::string(1, ch) : entity;
}

std::u16string HtmlEntityW(char16_t ch) {
  // Characters above 255 pass unchanged, so the two halves of a surrogate pair stay together.
  // Those from 128 to 255 without a name become "&#n;".
  if (ch > 255) return std::u16string(1, ch);
  std::string entity = EntityOf(ch);
  if (entity.empty()) return std::u16string(1, ch);
  return std::u16string(entity.begin(), entity.end());
}

// Works in a single pass over the original bytes, so the '&' of a new reference is not escaped
// again. A reference already in s does get its '&' escaped, unless allowed contains '&'.
void EncodeHtmlExcept(std::string& s, std::string_view allowed) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (allowed.find(c) != std::string_view::npos)
      out += c;
    else
      out += HtmlEntityA(c);
  }
  s = std::move(out);
}

// Reads the bytes as Latin-1 whatever the process code page is. The replacements are upper case
// for small letters too, and hyphens are dropped: "Müller-Straße" becomes "MUEllerStraSSe".
void ExpandUmlautsA(std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (static_cast<uint8_t>(c)) {
    case 196:
    case 228:
      out += "AE";
      break;
    case 214:
    case 246:
      out += "OE";
      break;
    case 220:
    case 252:
      out += "UE";
      break;
    case 223:
      out += "SS";
      break;
    case '-':
      break;
    default:
      out += c;
    }
  }
  s = std::move(out);
}

// ---------------------------------------------------------------------------------
// Padding, trimming, replacing

namespace {
// The cast matters where char is signed: without it the bytes from 128 up would be negative and be
// trimmed as blanks.
bool IsControlOrBlank(char c) {
  return static_cast<uint8_t>(c) < 33;
}
// The most characters a short string with a one-byte length can hold.
constexpr size_t ShortStrMax = 255;
} // namespace

std::string TrimStrA(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsControlOrBlank(s[b]))
    ++b;
  // The bound e > b ends the scan for a text of nothing but blanks, which gives an empty result.
  while (e > b && IsControlOrBlank(s[e - 1]))
    --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimRightStrA(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsControlOrBlank(s[e - 1]))
    --e;
  return std::string(s.substr(0, e));
}

void TrimLeftChar(std::string& s, char ch) {
  // When s consists of nothing but ch, find_first_not_of gives npos, and erase then removes the
  // whole text.
  s.erase(0, s.find_first_not_of(ch));
}

void TrimRightChar(std::string& s, char ch) {
  size_t last = s.find_last_not_of(ch);
  s.erase(last == std::string::npos ? 0 : last + 1);
}

std::string PadWithPattern(std::string_view text, std::string_view pattern, int count) {
  return PadWithPatternOf(text, pattern, count);
}
std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern, int count) {
  return PadWithPatternOf(text, pattern, count);
}

// Sets the length to exactly count: a longer text loses its right end, a shorter one is filled on
// the left. With ch 0 it is cut but not filled; a negative count counts as 0.
void PadLeftStrA(std::string& s, int count, char ch) {
  size_t n = static_cast<size_t>(std::max(count, 0));
  if (s.size() > n)
    s.resize(n);
  else if (s.size() < n && ch != 0)
    s.insert(0, n - s.size(), ch);
}

int CountPrintable(std::string_view s) {
  return static_cast<int>(
      std::count_if(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) > 31; }));
}

// Control characters below 32 do not count towards count, so the result can be longer than count:
// "a\tbc" with 2 becomes "a\tb", three bytes. A negative count empties the text.
void CutShortStrPrintable(std::string& s, int count) {
  if (s.size() > ShortStrMax) s.resize(ShortStrMax);
  while (!s.empty() && CountPrintable(s) > count)
    s.pop_back();
}

namespace {
void PadShortStr(std::string& s, int count, char ch, bool right) {
  CutShortStrPrintable(s, count);
  // Filling goes by the plain length, control characters included, whereas the cut before it went
  // by printable characters.
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), ShortStrMax);
  if (s.size() < n) s.insert(right ? s.size() : 0, n - s.size(), ch);
}
} // namespace

void PadRightShortStr(std::string& s, int count, char ch) {
  PadShortStr(s, count, ch, true);
}
void PadLeftShortStr(std::string& s, int count, char ch) {
  PadShortStr(s, count, ch, false);
}

void ReplaceAllStr(std::string& s, std::string_view oldText, std::string_view newText,
                   size_t maxLength) {
  ReplaceAllStrOf(s, oldText, newText, maxLength);
}
void ReplaceAllStr(std::u16string& s, std::u16string_view oldText, std::u16string_view newText,
                   size_t maxLength) {
  ReplaceAllStrOf(s, oldText, newText, maxLength);
}

void ReplaceCharW(std::u16string& s, char16_t oldCh, char16_t newCh) {
  std::replace(s.begin(), s.end(), oldCh, newCh);
}

// A null pointer is accepted. The length is not needed, but the text must end in a zero character.
void ReplaceCharPW(char16_t* s, char16_t oldCh, char16_t newCh) {
  for (; s != nullptr && *s != 0; ++s)
    if (*s == oldCh) *s = newCh;
}

namespace {
template <typename S> S RandomLetters(int minLen, int maxLen) {
  // One generator per thread and text type, seeded at its first use, so no lock is needed.
  thread_local std::minstd_rand gen{OsRandomSeed()}; // small: every thread carries it
  // The distribution requires lo <= hi. A negative minimum counts as 0, and a maximum below the
  // minimum gives exactly the minimum length.
  int lo = std::max(minLen, 0);
  int hi = std::max(maxLen, lo);
  int len = std::uniform_int_distribution<int>(lo, hi)(gen);
  std::uniform_int_distribution<int> letter('a', 'z');
  S out(static_cast<size_t>(len), 'a');
  for (auto& c : out)
    c = static_cast<typename S::value_type>(letter(gen));
  return out;
}
} // namespace

std::string RandomStr(int minLen, int maxLen) {
  return RandomLetters<std::string>(minLen, maxLen);
}
std::u16string RandomWideStr(int minLen, int maxLen) {
  return RandomLetters<std::u16string>(minLen, maxLen);
}

// ---------------------------------------------------------------------------------
// Character classes

namespace {
// Expects a code already put through the engine upper mapping. 196, 214 and 220 thereby also cover
// 228, 246 and 252; 223 has no upper form and stands for itself. Other accented letters do not
// qualify: 233 becomes 201, which is not listed.
bool IsUpperIdentCode(unsigned u) {
  return u == '-' || (u >= '0' && u <= '9') || u == '@' || (u >= 'A' && u <= 'Z') || u == '_' ||
         u == 196 || u == 214 || u == 220 || u == 223;
}
} // namespace

bool IsIdentCharA(char ch) {
  // The cast to uint8_t keeps bytes from 128 up as 128..255; a direct conversion of a negative
  // char to unsigned would give a huge code.
  return IsUpperIdentCode(static_cast<uint8_t>(EngineUpperA(ch)));
}
bool IsIdentCharW(char16_t ch) {
  return IsUpperIdentCode(EngineUpperW(ch));
}

// The letters of IsUpperIdentCode without its digits and signs; the two lists must be changed
// together if they are to agree.
bool IsLetterChar(char16_t ch) {
  char16_t u = EngineUpperW(ch);
  return (u >= 'A' && u <= 'Z') || u == 196 || u == 214 || u == 220 || u == 223;
}

bool IsDigitChar(char16_t ch) {
  return ch >= '0' && ch <= '9';
}
bool IsPrintableLatin1(char16_t ch) {
  return ch >= 32 && ch <= 255;
}
bool IsEmptyPWideChar(const char16_t* s) {
  return s == nullptr || *s == 0;
}
char16_t UpCaseAsciiW(char16_t ch) {
  // Changes a to z and nothing else, whereas EngineUpperW also maps accented letters.
  return ch >= 'a' && ch <= 'z' ? static_cast<char16_t>(ch - 32) : ch;
}

// ---------------------------------------------------------------------------------
// OEM tables: code page 850 and Windows-1252, exact where both have the character, the
// fixed substitutes below where not.

namespace {

// Both directions of the mapping, filled in three layers where the later one wins: every code to
// itself, then the characters both code pages share, then the fixed substitutes. The order of the
// steps in the constructor must therefore stay.
struct TOemTables {
  std::array<uint8_t, 256> OemToAnsi;
  std::array<uint8_t, 256> AnsiToOem;

  TOemTables() {
    for (int i = 0; i < 256; ++i)
      OemToAnsi[i] = AnsiToOem[i] = static_cast<uint8_t>(i);
    // The upper half of 850 holds every Latin-1 character and ƒ; 1252 has them at their
    // Unicode values (ƒ at 131).
    std::string high;
    for (int b = 128; b < 256; ++b)
      high += static_cast<char>(b);
    // The loop below indexes the result by byte, which relies on code page 850 giving one UTF-16
    // unit for each byte.
    std::u16string uni = CodePageToWide(850, high);
    for (int b = 128; b < 256; ++b) {
      char16_t u = uni[static_cast<size_t>(b - 128)];
      // -1 marks a character without a shared code; its entry keeps the identity until a
      // substitute replaces it. Byte 129 of 850 is ü (252), so OemToAnsi[129] becomes 252 and
      // AnsiToOem[252] becomes 129.
      int ansi = u >= 0xA0 && u <= 0xFF ? u : u == 0x192 ? 131 : -1;
      if (ansi >= 0) {
        OemToAnsi[b] = static_cast<uint8_t>(ansi);
        AnsiToOem[ansi] = static_cast<uint8_t>(b);
      }
    }
    // Sets one direction only. Several codes share a substitute, so a text that contains them does
    // not survive the way there and back.
    auto oem = [&](std::initializer_list<int> codes, int ansi) {
      for (int c : codes)
        OemToAnsi[c] = static_cast<uint8_t>(ansi);
    };
    oem({15}, 164);
    oem({20}, 182);
    oem({21}, 167);
    oem({176, 177, 178, 179, 180, 185, 186, 204, 219, 254}, 166);
    oem({187, 188, 191, 192, 195, 197, 200, 201, 206, 217, 218}, '+');
    oem({193, 194, 196, 202, 203, 205}, '-');
    oem({213}, 'i');
    oem({220}, '_');
    oem({223}, 175);
    oem({242}, '=');
    // Together with the last ansi line this maps 255 to itself in both directions. It overrides
    // the loop above, where 255 of 850 is the no-break space, 160 in 1252.
    oem({255}, 255);
    // The counterpart for 1252 codes, again in one direction; the OEM table is not touched.
    auto ansi = [&](std::initializer_list<int> codes, int oemCode) {
      for (int c : codes)
        AnsiToOem[c] = static_cast<uint8_t>(oemCode);
    };
    ansi({128, 129, 141, 143, 144, 157}, '_');
    ansi({130, 145, 146}, '\'');
    ansi({132, 147, 148}, '"');
    ansi({133}, '.');
    ansi({134}, 197);
    ansi({135}, 206);
    ansi({136}, '^');
    ansi({137}, '%');
    ansi({138}, 'S');
    ansi({139}, '<');
    ansi({140}, 'O');
    ansi({142}, 'Z');
    ansi({149}, 7);
    ansi({150, 151}, '-');
    ansi({152}, '~');
    ansi({153}, 'T');
    ansi({154}, 's');
    ansi({155}, '>');
    ansi({156}, 'o');
    ansi({158}, 'z');
    ansi({159}, 'Y');
    ansi({255}, 255);
  }
};

const TOemTables& OemTables() {
  // Built at the first call; C++ guarantees a single initialisation even when several threads
  // arrive together. Afterwards the tables are only read.
  static const TOemTables tables;
  return tables;
}

// Serves 8-bit and UTF-16 texts. The unsigned conversion keeps a negative char from becoming a
// wrong index, and UTF-16 units from 256 up stay unchanged.
template <typename S> void MapLowCodes(S& s, const std::array<uint8_t, 256>& table) {
  for (auto& c : s) {
    unsigned u = static_cast<std::make_unsigned_t<typename S::value_type>>(c);
    if (u < 256) c = static_cast<typename S::value_type>(table[u]);
  }
}

} // namespace

char OemToAnsiChar(char ch) {
  return static_cast<char>(OemTables().OemToAnsi[static_cast<uint8_t>(ch)]);
}
char AnsiToOemChar(char ch) {
  return static_cast<char>(OemTables().AnsiToOem[static_cast<uint8_t>(ch)]);
}
void OemToAnsiShortStr(std::string& s) {
  MapLowCodes(s, OemTables().OemToAnsi);
}
// Converts in place up to the terminating zero; a null pointer is accepted.
void OemToAnsiPChar(char* s) {
  for (; s != nullptr && *s != 0; ++s)
    *s = OemToAnsiChar(*s);
}
void OemToAnsiStrW(std::u16string& s) {
  MapLowCodes(s, OemTables().OemToAnsi);
}
void AnsiToOemStrA(std::string& s) {
  MapLowCodes(s, OemTables().AnsiToOem);
}
void AnsiToOemStrW(std::u16string& s) {
  MapLowCodes(s, OemTables().AnsiToOem);
}

// ---------------------------------------------------------------------------------
// Numbers

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Accepts blanks around the number, one sign and then the whole rest as a number. value is written
// only on success. from_chars ignores the C locale, which keeps '.' the decimal separator
// everywhere.
bool ParseDouble(std::string_view s, double& value) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  // The sign is taken off by hand because from_chars does not accept a leading '+'.
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits or a point first: no "inf", "nan" or a second sign.
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return false;
  double v;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Fails both for numbers out of range, such as "1e999", and for characters left over, as in
  // "1.5x".
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  value = negative ? -v : v;
  return true;
}

bool NarrowAscii(std::u16string_view s, std::string& out) {
  out.clear();
  for (char16_t c : s) {
    // A wider character must fail instead of being cut to its low byte: U+0131 would otherwise
    // turn into the digit 1.
    if (c >= 128) return false;
    out += static_cast<char>(c);
  }
  return true;
}

// Reads decimal numbers and, after '$' or "0x", hexadecimal ones, with the sign in front of the
// prefix: "$1F" gives 31 and "-$10" gives -16. Leading blanks are skipped, but trailing ones make
// it fail, unlike in ParseDouble. value is written only on success.
template <typename T> bool ParseInteger(std::string_view s, T& value) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Refuses an empty rest and a second sign, as in "--5" or "$-5".
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  // Read unsigned because the magnitude of the lowest value does not fit into T.
  std::make_unsigned_t<T> magnitude;
  auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  using U = std::make_unsigned_t<T>;
  // For int32_t the limit is 2147483647, or 2147483648 after a minus. "$FFFFFFFF" is therefore
  // refused and not read as -1.
  U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
  if (magnitude > limit) return false;
  // The negation is done unsigned, since negating the lowest value as T would overflow.
  value = negative ? static_cast<T>(U(0) - magnitude) : static_cast<T>(magnitude);
  return true;
}

// Room for any double in fixed notation besides its decimals: sign, 309 integer digits
// and the point; scientific and general forms need less.
constexpr size_t ToCharsRoom = 320;

std::string ToChars(double x, std::chars_format format, int precision) {
  // Sized for the longest possible result and cut to the written length below; a negative
  // precision adds no room.
  std::string out(ToCharsRoom + static_cast<size_t>(std::max(precision, 0)), '\0');
  auto res = std::to_chars(out.data(), out.data() + out.size(), x, format, precision);
  if (res.ec != std::errc()) throw EConvertError("Cannot convert a floating point number");
  out.resize(static_cast<size_t>(res.ptr - out.data()));
  return out;
}

// For fixed notation. Without a point the zeros belong to the integer, as in "100", so the text
// stays. The point itself stops the loop and then goes too: "2.000" becomes "2".
void StripTrailingZeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.') s.pop_back();
}

} // namespace

double StrToDoubleA(std::string_view s) {
  double v;
  if (!ParseDouble(s, v)) throw EConvertError("Invalid double: \"" + std::string(s) + "\"");
  return v;
}

double StrToDoubleW(std::u16string_view s) {
  double v;
  if (!TryStrToDouble(s, v)) throw EConvertError("Invalid double: \"" + WideToUtf8(s) + "\"");
  return v;
}

bool TryStrToDoubleA(std::string_view s, double& value) {
  return ParseDouble(s, value);
}

bool TryStrToDouble(std::u16string_view s, double& value) {
  std::string narrow;
  return NarrowAscii(s, narrow) && ParseDouble(narrow, value);
}

// The same parser and the same double precision as StrToDoubleA; just the error text differs.
double StrToExtendedA(std::string_view s) {
  double v;
  if (!ParseDouble(s, v))
    throw EConvertError(std::string(s) + " is not a valid floating point number");
  return v;
}

bool TryShortStrToInt(std::string_view s, int32_t& value) {
  return ParseInteger(s, value);
}
bool TryTextToInt64(std::string_view s, int64_t& value) {
  return ParseInteger(s, value);
}

std::string IntText(int64_t value) {
  // The longest value, the lowest int64_t, takes 20 characters including its sign.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, r.ptr);
}

// Rounds to 15 significant digits, drops trailing zeros and places the point itself, so the layout
// does not depend on a locale.
std::string FloatToStrInvariant(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  // Also catches negative zero, which would otherwise keep its sign.
  if (x == 0) return "0";
  // 15 significant digits: d.dddddddddddddde<exp>
  std::string sci = ToChars(x, std::chars_format::scientific, 14);
  size_t e = sci.find('e');
  int exponent = 0;
  // from_chars takes a '-' but no '+', so a plus sign of the exponent is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  std::string out = negative ? "-" : "";
  // Exponents from -5 to 14 are written in plain notation, the others with E: 1e15 gives "1E15",
  // 0.00001 stays "0.00001" and 0.000001 gives "1E-6".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // An exponent of -3 needs two zeros between the point and the first digit: 0.001.
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    // An exponent of n means n + 1 digits before the point. 123.45 has the digits 12345 and
    // exponent 2, so three come first; 1500 has the digits 15 and exponent 3, so two zeros are
    // added.
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits)
      out += digits + std::string(intDigits - digits.size(), '0');
    else
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
  }
  return out;
}

std::string FloatToShortestStr(double x) {
  if (!std::isfinite(x)) return FloatToStrInvariant(x);
  // Whole numbers are written with all their digits and no exponent, however large they are.
  if (x == std::trunc(x)) return x == 0 ? "0" : ToChars(x, std::chars_format::fixed, 0);
  std::string whole = ToChars(std::trunc(std::fabs(x)), std::chars_format::fixed, 0);
  // About 15 digits in total: 1234.5678 has four before the point, so 11 decimals are written and
  // the zeros then stripped. Below 1 the single 0 counts as a digit, which leaves 14 decimals.
  int decimals = std::max(15 - static_cast<int>(whole.size()), 0);
  std::string out = ToChars(x, std::chars_format::fixed, decimals);
  StripTrailingZeros(out);
  // A tiny negative number such as -1e-20 rounds to zero but keeps its sign.
  return out == "-0" ? "0" : out;
}

std::string FloatToAnsiStr(int decimals, double x) {
  if (decimals < 0) return FloatToStrInvariant(x);
  return ToChars(x, std::chars_format::fixed, std::min(decimals, FloatMaxDecimals));
}

// Writes 15 decimals and cuts the text at maxLen without rounding: 3.14159 with 4 gives "3.14".
// buffer needs room for maxLen + 1 characters.
void FloatToPAnsiChar(char* buffer, int maxLen, double x) {
  if (buffer == nullptr || maxLen < 0) return;
  std::string text = ToChars(x, std::chars_format::fixed, 15);
  size_t n = std::min(text.size(), static_cast<size_t>(maxLen));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::string FormatNumberText(int width, int decimals, char thousandsChar, char decimalChar,
                             char padChar, double x) {
  decimals = std::clamp(decimals, 0, 11);
  std::string text = ToChars(x, std::chars_format::fixed, decimals);
  // The point is located before it is replaced, and its index then marks where the integer digits
  // end for the grouping.
  size_t point = text.find('.');
  if (point != std::string::npos)
    text[point] = decimalChar;
  else
    point = text.size();
  if (thousandsChar != 0) {
    size_t firstDigit = text[0] == '-' ? 1 : 0;
    // Goes from the point to the left, so an insertion does not shift the places still to come.
    // For 1234567.5 i runs 7, 4 and separators go in at 4 and 1: 1,234,567.5. firstDigit keeps a
    // separator from following the minus sign, as in -123,456.
    for (size_t i = point; i > firstDigit + 3; i -= 3)
      text.insert(i - 3, 1, thousandsChar);
  }
  // The width covers the finished text with its separators; a longer text is not cut.
  size_t w = static_cast<size_t>(std::clamp(width, 0, 80));
  if (text.size() < w && padChar != 0) text.insert(0, w - text.size(), padChar);
  return text;
}

// Spells the decimal digits joined by '*', without the sign: both 120 and -120 give
// "one*two*zero".
std::string DigitWords(int64_t n) {
  static const char* const Words[] = {"zero", "one", "two",   "three", "four",
                                      "five", "six", "seven", "eight", "nine"};
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t magnitude = n < 0 ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
  std::string out;
  for (const char* p = buf; p != res.ptr; ++p) {
    if (p != buf) out += '*';
    out += Words[*p - '0'];
  }
  return out;
}

int32_t RoundToInt32Clamped(double x) {
  // NaN fails both comparisons below and would reach the cast, where the result is undefined.
  if (std::isnan(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483647.0) return -2147483647;
  // nearbyint follows the current rounding mode; ties go to even under the default mode, so 2.5
  // gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(x));
}

// One hundredth of count but at least 1, so the result can serve as a step or divisor: 250 gives
// 2, 40 gives 1.
int32_t ProgressStep(int32_t count) {
  return std::max(count / 100, 1);
}

// ---------------------------------------------------------------------------------
// Zero-terminated and length-prefixed copies

int StrLenW(const char16_t* s) {
  int n = 0;
  while (s != nullptr && s[n] != 0)
    ++n;
  return n;
}

// No limit is applied: dest must hold the whole source plus the terminator.
char16_t* StrCopyW(char16_t* dest, const char16_t* src) {
  return StrLCopyW(dest, src, StrLenW(src));
}

char16_t* StrLCopyW(char16_t* dest, const char16_t* src, int n) {
  // The source is measured up to its terminator even when n is smaller, so it must be terminated.
  // A negative n writes just the terminator.
  int len = std::min(StrLenW(src), std::max(n, 0));
  std::copy_n(src, len, dest);
  dest[len] = 0;
  return dest;
}

char16_t* StrPCopyW(char16_t* dest, std::u16string_view src) {
  return StrPLCopyW(dest, src, static_cast<int>(src.size()));
}

// The source length comes from the view, so src needs no terminator, and zero characters inside it
// are copied too.
char16_t* StrPLCopyW(char16_t* dest, std::u16string_view src, int n) {
  size_t len = std::min(src.size(), static_cast<size_t>(std::max(n, 0)));
  std::copy_n(src.data(), len, dest);
  dest[len] = 0;
  return dest;
}

std::string PWideToShortStr(const char16_t* s) {
  std::string out = WideToAnsi(std::u16string_view(s, static_cast<size_t>(StrLenW(s))));
  // Cut after the conversion, so the limit counts bytes of the converted text.
  if (out.size() > ShortStrMax) out.resize(ShortStrMax);
  return out;
}

std::string StrToShortStr(std::string_view s) {
  return std::string(s.substr(0, std::min(s.size(), ShortStrMax)));
}

// No code page is involved, unlike in PWideToShortStr: U+20AC becomes the byte 0xAC. dest needs
// min(length, n) + 1 bytes.
char* PWideToPAnsi(char* dest, const char16_t* src, int n) {
  int len = std::min(StrLenW(src), std::max(n, 0));
  for (int i = 0; i < len; ++i)
    dest[i] = static_cast<char>(src[i] & 0xFF);
  dest[len] = '\0';
  return dest;
}

// Has no limit; dest must hold src.size() + 1 bytes.
char* StrPCopyAFromW(char* dest, std::u16string_view src) {
  for (size_t i = 0; i < src.size(); ++i)
    dest[i] = static_cast<char>(src[i] & 0xFF);
  dest[src.size()] = '\0';
  return dest;
}

char* StrToPAnsi(char* dest, std::string_view src) {
  std::memcpy(dest, src.data(), src.size());
  dest[src.size()] = '\0';
  return dest;
}

namespace {
// Positions are 1-based, and a count past the end is cut by substr: index 3 and count 2 of
// "abcdef" give "cd". An index below 1 counts as 1 without shortening count.
template <typename S, typename V> S CopyStr(V s, int index, int count) {
  size_t start = StartIndex(index);
  if (start >= s.size() || count <= 0) return {};
  return S(s.substr(start, static_cast<size_t>(count)));
}
} // namespace

std::string CopyStrA(std::string_view s, int index, int count) {
  return CopyStr<std::string>(s, index, count);
}

std::u16string CopyStrW(std::u16string_view s, int index, int count) {
  return CopyStr<std::u16string>(s, index, count);
}

std::u16string WPStrToStr(const uint16_t* wp) {
  // The length comes from the leading count and not from a terminator, so zero characters inside
  // the text are kept.
  return std::u16string(reinterpret_cast<const char16_t*>(wp + 1), wp[0]);
}

void StrToWPStr(uint16_t* wp, std::u16string_view s, int n) {
  // 65535 is the most the 16-bit count can express. wp needs n + 1 units, the first for the count;
  // no terminator is written.
  size_t len = std::min({s.size(), static_cast<size_t>(std::max(n, 0)), size_t(65535)});
  wp[0] = static_cast<uint16_t>(len);
  std::copy_n(s.data(), len, wp + 1);
}

char16_t* WPStrToPWideChar(char16_t* dest, const uint16_t* wp, int n) {
  // The stored count is replaced by a terminator, so dest needs n + 1 units as well.
  size_t len = std::min(static_cast<size_t>(wp[0]), static_cast<size_t>(std::max(n, 0)));
  std::copy_n(wp + 1, len, dest);
  dest[len] = 0;
  return dest;
}

void WPStrCopy(uint16_t* dest, const uint16_t* src, int n) {
  size_t len = std::min(static_cast<size_t>(src[0]), static_cast<size_t>(std::max(n, 0)));
  // The text moves before the count is written, and memmove allows overlap. With dest = src + 1,
  // dest[0] is the first character of the source and would be lost if the count went first.
  std::memmove(dest + 1, src + 1, len * sizeof(uint16_t));
  dest[0] = static_cast<uint16_t>(len);
}

void WPStrMove(uint16_t* dest, const uint16_t* src) {
  // Moves the count together with the text in one step, so overlapping buffers work. There is no
  // limit: dest must hold src[0] + 1 units.
  std::memmove(dest, src, (static_cast<size_t>(src[0]) + 1) * sizeof(uint16_t));
}

int WPStrLen(const uint16_t* wp) {
  return wp[0];
}
