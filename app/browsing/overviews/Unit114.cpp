/*
 * Lists the payables in one grid, the way TForm108 lists the receivables, with the partner field
 * SZALL in place of VEVO.
 */
#include "Unit114.h"

#include "ClaimViews.h"
#include "OverviewPrints.h"

namespace {
constexpr auto Form114Columns = InvoiceClaimColumns("SZALL", "Szállító");
// The empty braces fill the place where TForm102 passes its item lists, so that the menu name and
// the hint land in the right members.
const TGridSpec Form114Grids[] = {
    {"DBGrid1", "Szall_sz_t", "", Form114Columns, {}, "PopupMenu1", ClaimGridHint}};
} // namespace

const TGridViewParams& TForm114::Parameters() {
  static const TGridViewParams params{
      .Top = ClaimTop(true, "Szállítókkal szembeni tartozások áttekintése - Táblázatos:",
                      "Szall_sz_t", "Szall_sz_t_tet", "Tárolt tartozások száma", "TForm159",
                      "Tartozás adatok szűrése|Tartozás adatok szűrése !",
                      "Nyomtatás|Aktuális tartozás adatainak nyomtatása !"),
      .Grids = Form114Grids,
      .RecordView = "TForm110"};
  return params;
}

TForm114::TForm114() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form114");
}

// Uses the report and key of TForm110, so a payable prints alike from either view.
void TForm114::Print() {
  PrintRecordOn("TQuickReport111", Head(), "SZLASZ",
                [this] { return RowPartnerAddress(Head(), "SZALL"); });
}
