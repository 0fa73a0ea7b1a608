// The program's one amount format: "1 234 567,5" (thousands grouped with a blank, decimal
// comma), as lists, grids, reports and chart axes show amounts.
#pragma once

#include <string>

// value with decimals digits after the comma (0 to 15); the minus sign only when a digit
// shown is not zero. A value that is not finite gives "?".
std::string FormatAmount(double value, int decimals);

// The fewest decimals (0 to 4) that show value as it is to within half of the last digit:
// 105588000 gives 0, 397.15 gives 2, 0.1 + 0.2 gives 1.
int AmountDecimals(double value);
