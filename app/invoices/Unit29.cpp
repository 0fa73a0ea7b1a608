/*
 * Runs the shared delete form in the incoming direction as Form29.
 */
#include "Unit29.h"

#include "InvoiceEditForm.h"

TForm29::TForm29() : TInvoiceDeleteForm(IncomingInvoices()) {
  setObjectName("Form29");
}
