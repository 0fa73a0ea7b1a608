// Shared helpers of the language's tests.
#pragma once

#include <string>
#include <string_view>

// Bytes as upper-case hex pairs separated by blanks.
inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
