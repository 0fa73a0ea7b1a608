// The completion of an invoice item line: from the quantity, unit price, net amount, VAT
// rate, VAT amount and gross amount the user has typed, the amounts the line implies.
//
// In this order:
//   1. quantity and unit price given: net := quantity × unit price;
//   2. then net and rate given: VAT := round(net × (rate ÷ 100)), gross := net + VAT;
//   3. else net and VAT given: rate := round(VAT × 100 ÷ net), gross := net + VAT;
//   4. else net and gross given: rate := round((gross − net) × 100 ÷ net),
//      VAT := gross − net.
// A given rate always wins over a typed VAT or gross. "round" is half to even on the
// value computed in extended precision in that order: the rate divided by 100 first, the
// products by 100 formed as whole numbers first.
//
// What cannot be computed or shown is left empty, so that the item cannot be staged
// until the user mends it: a net of 0 in steps 3 and 4 computes nothing, and a result
// outside its input's range (a rate of 100 or more, a negative amount, more than nine
// digits) empties its field.
#pragma once

#include <cstdint>
#include <optional>

struct LineValues {
  std::optional<int64_t> Quantity, UnitPrice, Net, Rate, Vat, Gross;
  bool operator==(const LineValues&) const = default;
};

// The largest amount and rate the item inputs hold (nine and two digits).
constexpr int64_t LineAmountLimit = 999'999'999;
constexpr int64_t LineRateLimit = 99;

// The line with the fields the rules produce replaced (or emptied); the others as given.
LineValues CompleteLine(LineValues line);
