/*
 * Configures the shared invoice picker for outgoing invoices, with TForm8 named as the form that
 * receives the chosen one as a receivable.
 */
#include "Unit10.h"

#include "InvoiceEditForm.h"

namespace {
// Built on the first call and kept for the program's life, so every TForm10 gets the same spec and
// a reference to it stays valid.
const TInvoicePickerSpec& Form10Spec() {
  static const TInvoicePickerSpec spec{TForm10::FormId,
                                       OutgoingInvoices(),
                                       " Számla keresése követelés felvételhez:",
                                       "Követelés",
                                       "Vevőkkel szembeni követelés felvétele a számlából !",
                                       "Dupla click: követelés felvétele|Dupla click: vevőkkel "
                                       "szembeni követelés felvétele a számlából ! ",
                                       "Figyelem:",
                                       true,
                                       true,
                                       true,
                                       "TForm8"};
  return spec;
}
} // namespace

TForm10::TForm10() : TInvoicePickerForm(Form10Spec()) {}
