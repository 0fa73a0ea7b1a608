// Numbers as invariant texts (no grouping, '.' as the decimal separator).
#pragma once

#include <cstdint>
#include <string>

// Decimal digits, '-' before a negative value.
std::string IntText(int64_t value);
// Up to 15 significant digits, scientific ("1E20") outside 1E-5 .. 1E15.
std::string FloatToStrInvariant(double x);
std::string FloatToShortestStr(double x);
