/*
 * Turns amounts into whole forint texts with no-break spaces, for grid cells and for report items.
 */
#include "WholeForint.h"

#include "QuickRep.h"
#include "SysConvert.h"

namespace {
constexpr QChar NoBreakSpace(0x00A0);
}

QString WholeForintText(double value) {
  return QRFormatNumber(value, 0).replace(u' ', NoBreakSpace);
}

QString TWholeForintDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  const std::string text = value.toString().toStdString();
  double amount = 0;
  // Text that is empty or not a number keeps the default display.
  if (text.empty() || !TryStrToFloat(text, amount))
    return QStyledItemDelegate::displayText(value, locale);
  return WholeForintText(amount);
}

void PrintAsWholeForint(TQRItem& item) {
  item.Decimals = 0;
  // Assigning OnPrint replaces a handler set on the item earlier.
  item.OnPrint = [](TQRItem&, QString& text) { text.replace(u' ', NoBreakSpace); };
}
