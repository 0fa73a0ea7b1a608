/*
 * Writes a double as an amount with a decimal comma and a space between groups of three digits,
 * and reads such text back. AmountDecimals suggests how many decimals a value needs, a number a
 * caller can hand to FormatAmount. ParseAmount accepts more than FormatAmount writes, such as a
 * decimal point, a plus sign or no-break spaces, but it holds grouped digits to strict threes. The
 * functions share no state.
 */
#include "AmountText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string FormatAmount(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(value)) return "?";
  // Enough for the largest double: 309 whole digits, a sign, a point and 15 decimals.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "?";
  std::string text(buffer, end);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A blank goes wherever the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  // A negative value that rounds to zero loses its sign: -0.004 with two decimals gives "0,00".
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  std::string out = negative && !zero ? "-" + grouped : grouped;
  if (!fraction.empty()) out += ',' + fraction;
  return out;
}

// Returns the smallest count of decimals, up to 4, that shows the value: 12.5 fails at 0, but 125
// is whole at 1. A third never comes out whole and gets 4.
int AmountDecimals(double value) {
  if (!std::isfinite(value)) return 0;
  const double magnitude = std::fabs(value);
  for (int decimals = 0; decimals < 4; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    // Once this passes a million, the relative tolerance exceeds the fixed one, as the spacing
    // between doubles grows with their size.
    const double scaled = magnitude * scale;
    // Within a millionth of the last digit: the rest is the binary fraction's noise.
    if (std::fabs(scaled - std::round(scaled)) <= std::max(1e-6, scaled * 1e-12)) return decimals;
  }
  return 4;
}

namespace {

// The length of a group blank at text[at]: a space, or a no-break space or a narrow
// no-break space in UTF-8 (what a copied amount may carry); 0 when there is none.
size_t BlankAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == ' ') return 1;
  if (text.substr(at, 2) == "\xC2\xA0") return 2;
  if (text.substr(at, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

// Sets value only on success; on false the caller's variable is untouched.
bool ParseAmount(std::string_view text, double& value) {
  size_t blank = 0;
  while ((blank = BlankAt(text, 0)) > 0)
    text.remove_prefix(blank);
  while (!text.empty()) {
    size_t tail = 0;
    for (size_t width : {size_t(1), size_t(2), size_t(3)})
      if (text.size() >= width && BlankAt(text, text.size() - width) == width) tail = width;
    if (tail == 0) break;
    text.remove_suffix(tail);
  }
  // Collects the form std::from_chars reads: no blanks, a point for the comma and no plus sign,
  // which it would refuse.
  std::string plain;
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    if (text[at] == '-') plain += '-';
    ++at;
  }
  // The whole part: groups of digits; every group after a blank holds three.
  int digits = 0;
  size_t group = 0;
  bool grouped = false;
  while (at < text.size()) {
    if (IsDigit(text[at])) {
      plain += text[at++];
      ++group;
      ++digits;
      continue;
    }
    const size_t width = BlankAt(text, at);
    if (width == 0) break;
    // The first group may hold one to three digits, later ones exactly three: "1234 567" fails
    // here, "12 34" after the loop. Without blanks any length passes.
    if (group == 0 || group > 3 || (grouped && group != 3)) return false;
    grouped = true;
    group = 0;
    at += width;
    if (at >= text.size() || !IsDigit(text[at])) return false;
  }
  if (grouped && group != 3) return false;
  if (at < text.size() && (text[at] == ',' || text[at] == '.')) {
    plain += '.';
    ++at;
    while (at < text.size() && IsDigit(text[at])) {
      plain += text[at++];
      ++digits;
    }
  }
  // One side of the comma may be empty, so ",5" is accepted, but a lone sign or comma has no
  // digits and is refused.
  if (at != text.size() || digits == 0) return false;
  double result = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(result))
    return false;
  value = result;
  return true;
}
