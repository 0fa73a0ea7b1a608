/*
 * Runs the shared entry form in the incoming direction as Form25.
 */
#include "Unit25.h"

TForm25::TForm25() : TInvoiceEntryForm(IncomingInvoices()) {
  setObjectName("Form25");
}
