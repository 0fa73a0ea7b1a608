/*
 * Sets up the deletion picker for outgoing invoices; its spec is built on first use.
 */
#include "Unit7.h"

#include "InvoiceEditForm.h"
#include "InvoicePickers.h"

TForm7::TForm7() : TInvoicePickerForm(PickerSpec()) {}

const TInvoicePickerSpec& TForm7::PickerSpec() {
  static const TInvoicePickerSpec spec = DeletePickerSpec(FormId, OutgoingInvoices(), "TForm9");
  return spec;
}
