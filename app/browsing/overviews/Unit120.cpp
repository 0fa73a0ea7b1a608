/*
 * Shows one other claim or obligation with its settlements; a single table holds both sorts, and
 * the KOVKOT check box tells them apart.
 */
#include "Unit120.h"

#include "ClaimViews.h"
#include "DataModule2.h"
#include "OverviewPrints.h"

namespace {
// The addressee's name, address and tax number are three separate CIMZ_KEDV_ fields, so the view
// needs no partner field in its parameters, as TForm105 does.
constexpr TDataControl Form120Controls[] = {
    {"DBEdit1", TDataKind::Edit, "BIZONYLAT", "Bizonylat száma", ""},
    {"DBEdit2", TDataKind::Edit, "KELT", "Kelte", "", 10},
    {"DBEdit4", TDataKind::Edit, "MEGNEV", "Megnevezés", ""},
    {"DBEdit5", TDataKind::Edit, "ERTEK", "Érték", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "CIMZ_KEDV_NEV", "Címzett / Kedvezményezett", ""},
    {"DBEdit7", TDataKind::Edit, "KIEGY", "Kiegyenlítve össz.", ""},
    {"DBEdit8", TDataKind::Edit, "CIMZ_KEDV_CIM", "Cím", ""},
    {"DBEdit3", TDataKind::Edit, "CIMZ_KEDV_ADOSZ", "Adószám", ""},
    {"DBCheckBox1", TDataKind::Check, "KOVKOT", "   Köv. / Köt.", ""},
};
} // namespace

const TRecordViewParams& TForm120::Parameters() {
  static const TRecordViewParams params = ClaimRecordView(
      ClaimTop(
          false, "Egyéb követelés - kötelezettség adatok áttekintése:", "Egy_Kov_Kot",
          "Egy_Kov_Kot_tet", "Tárolt követelések - kötelezettségek száma", "TForm161",
          "Követelés - kötelezettség adatok szűrése|Követelés - kötelezettség adatok szűrése !",
          "Nyomtatás|Aktuális követelés - kötelezettség adatainak nyomtatása !"),
      Form120Controls, TViewEvent::EgyKovKotScroll);
  return params;
}

TForm120::TForm120() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form120");
}

// These records are keyed by BIZONYLAT, where the invoice claims use SZLASZ. The address comes
// from the head's CIMZ_KEDV_CIM and not from DBEdit8, so renaming that control would not affect
// printing.
void TForm120::Print() {
  PrintRecordOn("TQuickReport124", Head(), "BIZONYLAT",
                [this] { return RowText(Head(), "CIMZ_KEDV_CIM"); });
}
