/*
 * Adapts global text routines to UTF-16, unsigned bytes and zero-based positions by converting
 * arguments and delegating; padding, counting and replacing are done here directly on UTF-16 code
 * units.
 */
#include "QvlValueBridge.h"

namespace QvlBridge {

int StrToPackedDate(std::u16string_view text, int32_t& date) {
  return ::StrToPackedDate(WideToUtf8(text), date);
}

int StrToTimeTicks(std::u16string_view text, int64_t& ticks) {
  return ::StrToTimeTicks(WideToUtf8(text), ticks);
}

int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp) {
  return ::StrToQvlTimeStamp(WideToUtf8(text), stamp);
}

uint8_t OemToAnsiChar(uint8_t c) {
  // Without the leading :: this would call itself without end.
  return static_cast<uint8_t>(::OemToAnsiChar(static_cast<char>(c)));
}

uint8_t AnsiToOemChar(uint8_t c) {
  return static_cast<uint8_t>(::AnsiToOemChar(static_cast<char>(c)));
}

bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   size_t& pos) {
  int p = static_cast<int>(pos) + 1; // the tokeniser counts from 1
  const bool found = ::NextListToken(text, separator, bracket, token, p);
  pos = static_cast<size_t>(p - 1);
  return found;
}

std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern,
                              int32_t count) {
  std::u16string out(text);
  // An empty pattern would make the modulo below divide by zero.
  if (pattern.empty()) return out;
  // Text already count units or longer stays uncut; "7" with "ab" to 4 gives "7aba".
  for (size_t k = 0; static_cast<int32_t>(out.size()) < count; ++k)
    out += pattern[k % pattern.size()];
  return out;
}

int32_t CountSubStr(std::u16string_view sub, std::u16string_view s) {
  if (sub.empty()) return 0;
  int32_t n = 0;
  // Stepping one unit counts overlaps: "aa" occurs three times in "aaaa".
  for (size_t p = s.find(sub); p != s.npos; p = s.find(sub, p + 1))
    ++n;
  return n;
}

std::u16string ReplaceAllStr(std::u16string_view s, std::u16string_view oldText,
                             std::u16string_view newText) {
  // An empty match would never advance from.
  if (oldText.empty()) return std::u16string(s);
  std::u16string out;
  size_t from = 0;
  // Searching resumes past the match in s, so inserted text is not rescanned: "aaa" with "aa" to
  // "a" gives "aa".
  for (size_t p = s.find(oldText); p != s.npos; p = s.find(oldText, from)) {
    out.append(s.substr(from, p - from));
    out.append(newText);
    from = p + oldText.size();
  }
  out.append(s.substr(from));
  return out;
}

} // namespace QvlBridge
