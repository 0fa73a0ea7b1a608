/*
 * Builds the receivable record view through the shared claim helpers and prints it with an address
 * taken from the form's own edit box.
 */
#include "Unit105.h"

#include "ClaimViews.h"
#include "DataModule2.h"
#include "OverviewPrints.h"

#include <QLineEdit>

namespace {
constexpr auto Form105Controls = InvoiceClaimControls("VEVO", "Vevő");
} // namespace

const TRecordViewParams& TForm105::Parameters() {
  static const TRecordViewParams params =
      ClaimRecordView(ClaimTop(false, "Vevőkkel szembeni követelések áttekintése:", "Vev_sz_k",
                               "Vev_sz_k_tet", "Tárolt követelések száma", "TForm158",
                               "Követelés adatok szűrése|Követelés adatok szűrése !",
                               "Nyomtatás|Adatok nyomtatása !"),
                      Form105Controls, TViewEvent::VevSzkScroll, "VEVO");
  return params;
}

TForm105::TForm105() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form105");
}

// The address is read when the lambda runs, not when it is made. A QLineEdit named Edit3 must
// exist under this form: findChild returns null without one, and text() would be called on it.
void TForm105::Print() {
  PrintRecordOn("TQuickReport106", Head(), "SZLASZ",
                [this] { return findChild<QLineEdit*>("Edit3")->text(); });
}
