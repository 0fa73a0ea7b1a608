/*
 * Sets up the modify picker for incoming invoices; its static spec is built once.
 */
#include "Unit26.h"

#include "InvoiceEditForm.h"
#include "InvoicePickers.h"

TForm26::TForm26() : TInvoicePickerForm(PickerSpec()) {}

const TInvoicePickerSpec& TForm26::PickerSpec() {
  static const TInvoicePickerSpec spec = ModifyPickerSpec(FormId, IncomingInvoices(), "TForm27");
  return spec;
}
