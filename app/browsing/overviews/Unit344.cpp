/*
 * Lists the assets of TE_Kisert in one grid, with TForm339 as the view of a single asset. Printing
 * needs a current row in Head(), which the report finds by SORSZ.
 */
#include "Unit344.h"

#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// Matches the controls of TForm339 apart from the memo EGYEB, with STORNVA added as a visible
// column. Shortened headings carry the full text as a third string, such as "Besz.-i érték" and
// "Beszerzési érték".
constexpr TGridColumn Form344Columns[] = {
    {"SORSZ", "Sorszám"},
    {"LELTSZ", "Leltári szám"},
    {"MEGNEV", "Megnevezés"},
    {"TIP", "Típus"},
    {"BESZBIZ", "Beszerzési bizonylat"},
    {"BESZKELT", "Besz. kelte", "Beszerzés kelte"},
    {"BESZERT", "Besz.-i érték", "Beszerzési érték"},
    {"FELHH", "Felhasználás helye"},
    {"HVETKELT", "Haszn. vétel kelte", "Használatba vétel kelte"},
    {"KIVEZDAT", "Kivezetés dátuma"},
    {"KIVERT", "Kiv.-kori érték", "Kivezetéskori érték"},
    {"KIVOK", "Kivezetés oka"},
    {"STORNVA", "Sztornózva"}};
const TGridSpec Form344Grids[] = {
    {"DBGrid1", "TE_Kisert", "", Form344Columns, {}, "PopupMenu1", RegisterGridHint}};
} // namespace

const TGridViewParams& TForm344::Parameters() {
  static const TGridViewParams params{
      .Top = RegisterGridTop("Kisértékű tárgyi eszközök áttekintése - Táblázatos:", "TE_Kisert",
                             "Tárolt eszközök száma", "TForm341"),
      .Grids = Form344Grids,
      .RecordView = "TForm339"};
  return params;
}

TForm344::TForm344() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form344");
}

void TForm344::Print() {
  PrintRecordOn("TQuickReport340", Head(), "SORSZ");
}
