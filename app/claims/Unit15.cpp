/*
 * Configures the shared invoice picker for incoming invoices, with TForm14 named as the form that
 * receives the chosen one as a payable.
 */
#include "Unit15.h"

#include "InvoiceEditForm.h"

namespace {
// Built on the first call and kept for the program's life, so every TForm15 gets the same spec and
// a reference to it stays valid.
const TInvoicePickerSpec& Form15Spec() {
  static const TInvoicePickerSpec spec{TForm15::FormId,
                                       IncomingInvoices(),
                                       " Számla keresése tartozás felvételhez:",
                                       "Tartozás",
                                       "Szállítókkal szembeni tartozás felvétele a számlából !",
                                       "Dupla click: tartozás felvétele|Dupla click: szállítókkal "
                                       "szembeni tartozás felvétele a számlából ! ",
                                       "Figyelem:",
                                       true,
                                       true,
                                       true,
                                       "TForm14"};
  return spec;
}
} // namespace

TForm15::TForm15() : TInvoicePickerForm(Form15Spec()) {}
