// How grids and reports show a field that holds an amount: a field marked as an amount
// (TNumericField::AmountFormat: the tables' sums and prices, whole forints included) or a
// floating-point field (the sums a query adds up) in the program's amount format
// ("105 588 000", "397,15"), with the decimals its value has. A grid shows the whole
// numbers of its right-aligned columns (prices and quantities in whole forints and pieces)
// the same way; centred and left-aligned ones (item numbers, counts) stay plain.
#pragma once

#include <QString>

class TField;

bool IsAmountField(const TField& field);
// A field of whole numbers (an amount in whole forints, a quantity, a count, a key).
bool IsWholeNumberField(const TField& field);
// The field's value in the amount format; empty for a null value.
QString AmountDisplayText(const TField& field);
