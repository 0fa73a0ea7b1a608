/*
 * Tells by data type and amount mark which fields count as amounts, and formats a value with the
 * number of decimals AmountDecimals finds for it.
 */
#include "AmountDisplay.h"

#include "AmountText.h"
#include "DbFields.h"

bool IsAmountField(const TField& field) {
  // The mark is tested before the type, so a marked integer field counts too.
  if (const auto* number = dynamic_cast<const TNumericField*>(&field);
      number && number->AmountFormat())
    return true;
  switch (field.DataType()) {
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftFMTBcd:
    return true;
  default:
    return false;
  }
}

bool IsWholeNumberField(const TField& field) {
  switch (field.DataType()) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftLargeint:
    return true;
  default:
    return false;
  }
}

QString AmountDisplayText(const TField& field) {
  if (field.IsNull()) return QString();
  const double value = field.AsFloat();
  return QString::fromStdString(FormatAmount(value, AmountDecimals(value)));
}
