/*
 * Shows a subcontractor performance with its settlements. It spells out its own controls instead
 * of using InvoiceClaimControls, because the partner's address and tax number are bound here to
 * fields of their own.
 */
#include "Unit115.h"

#include "ClaimViews.h"
#include "DataModule2.h"
#include "OverviewPrints.h"

#include <QLineEdit>

namespace {
// The control names matter beyond this table: Print() finds DBEdit8 by name, so renaming that row
// breaks printing. The number in a name is no position; DBEdit3 stands last.
constexpr TDataControl Form115Controls[] = {
    {"DBEdit1", TDataKind::Edit, "SZLASZ", "Számla száma", ""},
    {"DBEdit2", TDataKind::Edit, "SZLAKELET", "Számla kelte", "", 10},
    {"DBEdit4", TDataKind::Edit, "SZERZSZAM", "Szerződés szám", ""},
    {"DBEdit5", TDataKind::Edit, "SUMBR", "Bruttó végö.", ""},
    {"DBEdit6", TDataKind::Edit, "SUMAFA", "ÁFA végössz.", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "PARTNER", "Partner", ""},
    {"DBEdit7", TDataKind::Edit, "KIEGY", "Kiegyenlítve össz.", ""},
    {"DBEdit8", TDataKind::Edit, "PARTNER_CIM", "Cím", ""},
    {"DBEdit3", TDataKind::Edit, "PARTNER_ADOSZ", "Adószám", ""},
};
} // namespace

// No partner field follows the scroll event, unlike the "VEVO" of TForm105; the address comes
// through PARTNER_CIM.
const TRecordViewParams& TForm115::Parameters() {
  static const TRecordViewParams params =
      ClaimRecordView(ClaimTop(false, "Alvállalkozói teljesítmények áttekintése:", "Alv_telj",
                               "Alv_telj_tet", "Tárolt teljesítmények száma", "TForm160",
                               "Teljesítmény adatok szűrése|Teljesítmény adatok szűrése !",
                               "Nyomtatás|Aktuális teljesítmény adatainak nyomtatása !"),
                      Form115Controls, TViewEvent::AlvTeljScroll);
  return params;
}

TForm115::TForm115() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form115");
}

// DBEdit8 is bound to PARTNER_CIM, so the report gets the address as the form shows it when the
// lambda runs.
void TForm115::Print() {
  PrintRecordOn("TQuickReport116", Head(), "SZLASZ",
                [this] { return findChild<QLineEdit*>("DBEdit8")->text(); });
}
