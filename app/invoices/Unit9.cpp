/*
 * Runs the shared delete form in the outgoing direction as Form9.
 */
#include "Unit9.h"

#include "InvoiceEditForm.h"

TForm9::TForm9() : TInvoiceDeleteForm(OutgoingInvoices()) {
  setObjectName("Form9");
}
