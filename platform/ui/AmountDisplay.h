// How grids and reports show a field that holds an amount: a floating-point field (the
// registers' sums and prices, and the sums a query adds up) in the program's amount format
// ("105 588 000", "397,15"), with the decimals its value has.
#pragma once

#include <QString>

class TField;

bool IsAmountField(const TField& field);
// The field's value in the amount format; empty for a null value.
QString AmountDisplayText(const TField& field);
