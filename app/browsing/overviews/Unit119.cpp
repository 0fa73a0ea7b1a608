/*
 * Lists the subcontractor performances in one grid whose columns are spelled out here, and prints
 * with the same report and key as TForm115.
 */
#include "Unit119.h"

#include "ClaimViews.h"
#include "OverviewPrints.h"

namespace {
// A third text, where given, is the fuller form of a shortened caption: SUMAFA has "ÁFA összesen"
// and then "ÁFA végösszeg". PARTNER needs no third text.
constexpr TGridColumn Form119Columns[] = {
    {"SZLASZ", "Számla szám"},
    {"SZLAKELET", "Számla kelte"},
    {"SZERZSZAM", "Szerződés szám"},
    {"PARTNER", "Partner"},
    {"SUMBR", "Bruttó össz.", "Bruttó végösszeg"},
    {"SUMAFA", "ÁFA összesen", "ÁFA végösszeg"},
    {"SUMKIEGY", "Kiegyenlítve"},
    {"MEGFIZ", "Még fizetendő"},
    {"KIEGY", "Fizetve"},
};
const TGridSpec Form119Grids[] = {
    {"DBGrid1", "Alv_telj", "", Form119Columns, {}, "PopupMenu1", ClaimGridHint}};
} // namespace

const TGridViewParams& TForm119::Parameters() {
  static const TGridViewParams params{
      .Top = ClaimTop(true, "Alvállalkozói teljesítmények áttekintése - Táblázatos:", "Alv_telj",
                      "Alv_telj_tet", "Tárolt teljesítmények száma", "TForm160",
                      "Teljesítmény adatok szűrése|Teljesítmény adatok szűrése !",
                      "Nyomtatás|Aktuális teljesítmény adatainak nyomtatása !"),
      .Grids = Form119Grids,
      .RecordView = "TForm115"};
  return params;
}

TForm119::TForm119() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form119");
}

// There is no DBEdit8 among these specs to read, so RowPartnerAddress supplies the address from
// the head and its PARTNER field.
void TForm119::Print() {
  PrintRecordOn("TQuickReport116", Head(), "SZLASZ",
                [this] { return RowPartnerAddress(Head(), "PARTNER"); });
}
