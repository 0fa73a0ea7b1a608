/*
 * Runs the shared modification form in the incoming direction as Form27.
 */
#include "Unit27.h"

TForm27::TForm27() : TInvoiceModifyForm(IncomingInvoices()) {
  setObjectName("Form27");
}
