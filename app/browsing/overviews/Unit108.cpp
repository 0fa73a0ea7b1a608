/*
 * Lists the receivables in one grid and prints them with the same report and the same SZLASZ key
 * as TForm105.
 */
#include "Unit108.h"

#include "ClaimViews.h"
#include "OverviewPrints.h"

namespace {
constexpr auto Form108Columns = InvoiceClaimColumns("VEVO", "Vevő");
const TGridSpec Form108Grids[] = {
    {"DBGrid1", "Vev_sz_k", "", Form108Columns, {}, "PopupMenu1", ClaimGridHint}};
} // namespace

const TGridViewParams& TForm108::Parameters() {
  static const TGridViewParams params{
      .Top = ClaimTop(true, "Vevőkkel szembeni követelések áttekintése - Táblázatos:", "Vev_sz_k",
                      "Vev_sz_k_tet", "Tárolt követelések száma", "TForm158",
                      "Követelés adatok szűrése|Követelés adatok szűrése !",
                      "Nyomtatás|Aktuális követelés adatainak nyomtatása !"),
      .Grids = Form108Grids,
      .RecordView = "TForm105"};
  return params;
}

TForm108::TForm108() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form108");
}

// TForm105 reads the address from its Edit3; this view asks RowPartnerAddress for it instead,
// giving the head and the VEVO field. The lambda captures this, so it must not be called after the
// form is gone.
void TForm108::Print() {
  PrintRecordOn("TQuickReport106", Head(), "SZLASZ",
                [this] { return RowPartnerAddress(Head(), "VEVO"); });
}
