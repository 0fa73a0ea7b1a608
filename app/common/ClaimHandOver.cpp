/*
 * Copies an invoice row into plain texts for a claim form, so the values no longer depend on where
 * the table stands.
 */
#include "ClaimHandOver.h"

#include "DbFields.h"
#include "QvlTable.h"

#include <charconv>

QString AmountText(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // A failed conversion gives an empty text.
  return QString::fromLatin1(buffer, ec == std::errc() ? int(end - buffer) : 0);
}

InvoiceHandOver InvoiceHandOverOf(TQvlTable& invoice, const char* partnerField) {
  auto text = [&](const char* field) {
    return QString::fromStdString(invoice.FieldByName(field)->AsString());
  };
  // Filled by position: the order must match InvoiceHandOver's fields.
  return {text("SZLASZ"),
          text("SZLAKELET"),
          text("FIZHI"),
          text("FIZMOD"),
          AmountText(invoice.FieldByName("SUMBR")->AsFloat()),
          AmountText(invoice.FieldByName("SUMAFA")->AsFloat()),
          text(partnerField)};
}
