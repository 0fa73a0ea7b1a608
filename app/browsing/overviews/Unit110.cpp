/*
 * The payable counterpart of TForm105: the same helpers work on the Szall_sz_t tables and the
 * SZALL field, with their own scroll event and report.
 */
#include "Unit110.h"

#include "ClaimViews.h"
#include "DataModule2.h"
#include "OverviewPrints.h"

#include <QLineEdit>

namespace {
constexpr auto Form110Controls = InvoiceClaimControls("SZALL", "Szállító");
} // namespace

// SZALL is passed twice, to the controls above and as the last argument here. Change both
// together, or the view would work with two different partner fields.
const TRecordViewParams& TForm110::Parameters() {
  static const TRecordViewParams params =
      ClaimRecordView(ClaimTop(false, "Szállítókkal szembeni tartozások áttekintése:", "Szall_sz_t",
                               "Szall_sz_t_tet", "Tárolt tartozások száma", "TForm159",
                               "Tartozás adatok szűrése|Tartozás adatok szűrése !",
                               "Nyomtatás|Aktuális tartozás adatainak nyomtatása !"),
                      Form110Controls, TViewEvent::SzallSztScroll, "SZALL");
  return params;
}

TForm110::TForm110() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form110");
}

void TForm110::Print() {
  PrintRecordOn("TQuickReport111", Head(), "SZLASZ",
                [this] { return findChild<QLineEdit*>("Edit3")->text(); });
}
