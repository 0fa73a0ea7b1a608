#include "AmountText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string FormatAmount(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(value)) return "?";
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
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  std::string out = negative && !zero ? "-" + grouped : grouped;
  if (!fraction.empty()) out += ',' + fraction;
  return out;
}

int AmountDecimals(double value) {
  if (!std::isfinite(value)) return 0;
  const double magnitude = std::fabs(value);
  for (int decimals = 0; decimals < 4; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = magnitude * scale;
    // Within a millionth of the last digit: the rest is the binary fraction's noise.
    if (std::fabs(scaled - std::round(scaled)) <= std::max(1e-6, scaled * 1e-12)) return decimals;
  }
  return 4;
}
