/*
 * Sets up the outgoing-invoice record view from shared invoice pieces: head controls, item columns
 * and totals are gathered into one parameter set, which the constructor hands to the base class.
 */
#include "Unit100.h"

#include "InvoiceViews.h"
#include "OverviewPrints.h"

namespace {
constexpr auto Form100Controls = InvoiceHeadControls({"VEVO", "Vevő", " Vevő adatok "});
} // namespace

const TRecordViewParams& TForm100::Parameters() {
  static const TRecordViewParams params{
      .Top = InvoiceTop("Kimenő számla adatok áttekintése:", "Out_Szamla", "Out_Szamla_Tet",
                        "TForm157"),
      .Controls = Form100Controls,
      .DetailGroup = InvoiceItemsGroup,
      .DetailColumns = InvoiceItemColumns,
      .TailGroup = InvoiceTotalsGroup,
      .Jump = PartnerJumpField,
      .PartnerJump = "TForm95",
      .Scrolls = true};
  return params;
}

// Parameters() is static, so calling it here, before the base or any part of this object exists,
// is well defined.
TForm100::TForm100() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form100");
}

void TForm100::Print() {
  PrintOutgoingInvoice();
}
