/*
 * Sets up the modify picker for outgoing invoices; its static spec outlives the form.
 */
#include "Unit5.h"

#include "InvoiceEditForm.h"
#include "InvoicePickers.h"

TForm5::TForm5() : TInvoicePickerForm(PickerSpec()) {}

const TInvoicePickerSpec& TForm5::PickerSpec() {
  static const TInvoicePickerSpec spec = ModifyPickerSpec(FormId, OutgoingInvoices(), "TForm6");
  return spec;
}
