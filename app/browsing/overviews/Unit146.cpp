/*
 * Describes the record view of incoming invoices to TRecordViewForm and prints through a routine
 * shared with the grid view TForm148. The shared invoice helpers supply the layout; this form adds
 * the supplier column, the two tables and the partner view to open. JumpClicked is not overridden,
 * so the jump runs in the base class.
 */
#include "Unit146.h"

#include "InvoiceViews.h"
#include "OverviewPrints.h"

namespace {
constexpr auto Form146Controls = InvoiceHeadControls({"SZALL", "Szállító", " Szállító adatok "});
} // namespace

// The tables go in as head first, items second; PartnerJump names the form by its FormId, which
// must match exactly.
const TRecordViewParams& TForm146::Parameters() {
  static const TRecordViewParams params{.Top = InvoiceTop("Bejövő számla adatok áttekintése:",
                                                          "In_Szamla", "In_Szamla_Tet", "TForm164"),
                                        .Controls = Form146Controls,
                                        .DetailGroup = InvoiceItemsGroup,
                                        .DetailColumns = InvoiceItemColumns,
                                        .TailGroup = InvoiceTotalsGroup,
                                        .Jump = PartnerJumpField,
                                        .PartnerJump = "TForm95",
                                        .Scrolls = true};
  return params;
}

TForm146::TForm146() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form146");
}

void TForm146::Print() {
  PrintIncomingInvoice();
}
