/*
 * Lists the other claims and obligations in one grid and prints with the report, key and address
 * field that TForm120 uses.
 */
#include "Unit123.h"

#include "ClaimViews.h"
#include "OverviewPrints.h"

namespace {
// KOVKOT, a check box in TForm120, is an ordinary column here. Its caption "Köv. / Köt." is
// spelled out in the third text as "Követelés / Kötelezettség".
constexpr TGridColumn Form123Columns[] = {
    {"BIZONYLAT", "Bizonylat szám"},
    {"KELT", "Kelt"},
    {"MEGNEV", "Megnevezés"},
    {"ERTEK", "Érték"},
    {"KOVKOT", "Köv. / Köt.", "Követelés / Kötelezettség"},
    {"CIMZ_KEDV_NEV", "Címzett / kedvezményezett", "Címzett / Kedvezményezett"},
    {"SUMKIEGY", "Kiegyenlítve"},
    {"MEGFIZ", "Még fizetendő"},
    {"KIEGY", "Fizetve"},
};
const TGridSpec Form123Grids[] = {
    {"DBGrid1", "Egy_Kov_Kot", "", Form123Columns, {}, "PopupMenu1", ClaimGridHint}};
} // namespace

const TGridViewParams& TForm123::Parameters() {
  static const TGridViewParams params{
      .Top = ClaimTop(
          true, "Egyéb követelések - kötelezettségek áttekintése - Táblázatos:", "Egy_Kov_Kot",
          "Egy_Kov_Kot_tet", "Tárolt követelések - kötelezettségek száma", "TForm161",
          "Adatok szűrése|Adatrekordok körének szűrése !",
          "Nyomtatás|Aktuális adatrekord adatainak nyomtatása !"),
      .Grids = Form123Grids,
      .RecordView = "TForm120"};
  return params;
}

TForm123::TForm123() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form123");
}

// RowText takes the address straight from the head's CIMZ_KEDV_CIM, so this body matches
// TForm120's; keep the two alike when the report's key or address changes.
void TForm123::Print() {
  PrintRecordOn("TQuickReport124", Head(), "BIZONYLAT",
                [this] { return RowText(Head(), "CIMZ_KEDV_CIM"); });
}
