/*
 * Sets up the deletion picker for incoming invoices through a static function, callable before the
 * base exists.
 */
#include "Unit28.h"

#include "InvoiceEditForm.h"
#include "InvoicePickers.h"

TForm28::TForm28() : TInvoicePickerForm(PickerSpec()) {}

const TInvoicePickerSpec& TForm28::PickerSpec() {
  static const TInvoicePickerSpec spec = DeletePickerSpec(FormId, IncomingInvoices(), "TForm29");
  return spec;
}
