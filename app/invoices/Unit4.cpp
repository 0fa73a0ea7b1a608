/*
 * Runs the shared entry form in the outgoing direction as Form4.
 */
#include "Unit4.h"

TForm4::TForm4() : TInvoiceEntryForm(OutgoingInvoices()) {
  setObjectName("Form4");
}
