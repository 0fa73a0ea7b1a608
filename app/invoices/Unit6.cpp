/*
 * Runs the shared modification form in the outgoing direction as Form6.
 */
#include "Unit6.h"

TForm6::TForm6() : TInvoiceModifyForm(OutgoingInvoices()) {
  setObjectName("Form6");
}
