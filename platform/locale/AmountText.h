// The program's one amount format: "1 234 567,5" (thousands grouped with a blank, decimal
// comma), as lists, grids, reports and chart axes show amounts.
#pragma once

#include <string>
#include <string_view>

// value with decimals digits after the comma (0 to 15); the minus sign only when a digit
// shown is not zero. A value that is not finite gives "?".
std::string FormatAmount(double value, int decimals);

// The fewest decimals (0 to 4) that show value as it is to within half of the last digit:
// 105588000 gives 0, 397.15 gives 2, 0.1 + 0.2 gives 1.
int AmountDecimals(double value);

// Reads an amount as a user types or pastes it: an optional sign, the whole part plain
// ("1234") or grouped by blanks in threes ("1 234", also with a no-break space), and an
// optional fraction after a decimal comma or point ("1234,5", "1234.5"); blanks around it
// are ignored. False for anything else (letters, a misplaced blank, two separators, an
// exponent), leaving value unchanged.
bool ParseAmount(std::string_view text, double& value);
