/*
 * Derives the missing amounts of an invoice line in whole numbers, passing each result through
 * Fitting, which turns an out-of-range value into an empty field.
 */
#include "LineCompletion.h"

#include <cmath>

namespace {

// Half to even, as the current rounding mode (to nearest) does.
int64_t RoundHalfEven(long double value) {
  return static_cast<int64_t>(std::nearbyint(value));
}

std::optional<int64_t> Fitting(int64_t value, int64_t limit) {
  if (value < 0 || value > limit) return std::nullopt;
  return value;
}

} // namespace

LineValues CompleteLine(LineValues line) {
  // Two factors within LineAmountLimit multiply to below 10^18, which int64_t holds, so the range
  // check sees the true product.
  if (line.Quantity && line.UnitPrice)
    line.Net = Fitting(*line.Quantity * *line.UnitPrice, LineAmountLimit);
  if (!line.Net) return line;
  const int64_t net = *line.Net;
  if (line.Rate) {
    const long double share = static_cast<long double>(*line.Rate) / 100.0L;
    // Net 50 at rate 25 gives 12.5, rounded to the even 12, and gross 62.
    const int64_t vat = RoundHalfEven(static_cast<long double>(net) * share);
    line.Vat = Fitting(vat, LineAmountLimit);
    line.Gross = Fitting(net + vat, LineAmountLimit);
  } else if (line.Vat) {
    if (net == 0) return line;
    const int64_t vat = *line.Vat;
    line.Rate = Fitting(RoundHalfEven(static_cast<long double>(vat * 100) / net), LineRateLimit);
    line.Gross = Fitting(net + vat, LineAmountLimit);
  } else if (line.Gross) {
    if (net == 0) return line;
    const int64_t vat = *line.Gross - net;
    // Net 400 and gross 500 give VAT 100 and rate 100 * 100 / 400 = 25.
    line.Rate = Fitting(RoundHalfEven(static_cast<long double>(vat * 100) / net), LineRateLimit);
    line.Vat = Fitting(vat, LineAmountLimit);
  }
  return line;
}
