// Text helpers of the table component: the engine's zero-terminated UTF-16 fields and
// buffers, and the column lists of index, link and key texts.
#pragma once

#include "AnsiCodePage.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace QvlTableText {

inline std::u16string Wide(const std::string& text) {
  return Utf8ToWide(text);
}

// The text of a zero-terminated UTF-16 field or buffer (up to its first zero).
template <size_t N> std::string Narrow(const char16_t (&field)[N]) {
  return WideToUtf8(std::u16string_view(field, std::find(field, field + N, u'\0') - field));
}
inline std::string Narrow(const std::vector<char16_t>& buffer) {
  return WideToUtf8(std::u16string_view(
      buffer.data(), size_t(std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin())));
}

// Copies at most maxChars characters of text and a zero into an interface text field.
template <size_t N>
void Fill(char16_t (&field)[N], const std::string& text, size_t maxChars = N - 1) {
  const std::u16string wide = Wide(text);
  const size_t count = std::min({wide.size(), maxChars, N - 1});
  std::copy_n(wide.begin(), count, field);
  field[count] = 0;
}

inline std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail);
// Splits a list at separator; between open and close (double quotes, braces) separators
// do not count. Parts are trimmed; empty parts are dropped.
std::vector<std::string> SplitGrouped(std::string_view text, char separator, char open, char close);
// A column name of a list without the double quotes or braces around it.
std::string Ungrouped(const std::string& name);
// The columns of a ';'-separated field list (double quotes group), without the quotes.
std::vector<std::string> FieldList(std::string_view text);

} // namespace QvlTableText
