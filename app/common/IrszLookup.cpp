/*
 * Fills one address input from the other through the shared Lookup; the two public functions
 * differ only in index, key input and result column.
 */
#include "IrszLookup.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "TableLookups.h"

#include <QLineEdit>

namespace {
QString FieldText(TQvlTable& table, const char* column) {
  return QString::fromStdString(table.FieldByName(column)->AsString());
}

void Lookup(TQvlTable& irsz, const char* index, QLineEdit* key, QLineEdit* filled,
            const char* filledColumn, const TAddressInputs& inputs) {
  irsz.Refresh();
  if (!GuardedFindKey(irsz, index, key->text(), QStringLiteral("Irányítószám keresés:"))) return;
  filled->setText(FieldText(irsz, filledColumn));
  const QString areaCode = FieldText(irsz, "TELK");
  // The settlement or postcode is already filled here; only phone and fax are skipped. Trimming
  // serves this test alone: a TELK of "1" gives "(1) - ".
  if (areaCode.trimmed().isEmpty()) return;
  const QString prefix = "(" + areaCode + ") - ";
  if (inputs.Phone) inputs.Phone->setText(prefix);
  if (inputs.Fax) inputs.Fax->setText(prefix);
}
} // namespace

void PostcodeLookup(TQvlTable& irsz, const TAddressInputs& inputs) {
  Lookup(irsz, "IRSZ", inputs.Postcode, inputs.Settlement, "TELEP", inputs);
}

void SettlementLookup(TQvlTable& irsz, const TAddressInputs& inputs) {
  Lookup(irsz, "TELEP", inputs.Settlement, inputs.Postcode, "IRSZ", inputs);
}
