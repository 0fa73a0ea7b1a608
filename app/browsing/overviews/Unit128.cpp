/*
 * Lists the strict-accounting forms in one grid, with the same ten fields as TForm125 and the
 * cancelled mark added as a column.
 */
#include "Unit128.h"

#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// STORNVA is listed here because RegisterGridTop takes no cancelled field, so the column is what
// shows the mark. Shortened captions carry a full text: "Kis. kelte" is followed by "Kiselejtezés
// kelte".
constexpr TGridColumn Form128Columns[] = {{"SORSZ", "Sorszám"},
                                          {"NY_NEV", "Nyomtatvány neve"},
                                          {"NY_SZAMJEL", "Számjel"},
                                          {"NY_SORSZ_TOL", "Sorsz. - tól", "Sorszám - tól"},
                                          {"NY_SORSZ_IG", "Sorsz. - ig", "Sorszám - ig"},
                                          {"BESZKELT", "Besz. kelt", "Beszerzés kelte"},
                                          {"BESZBIZSZ", "Beszerzési bizonylat"},
                                          {"HVETKELT", "Haszn. vét.", "Használatba vétel kelte"},
                                          {"FELHKELT", "Felh. kelte", "Felhasználás kelte"},
                                          {"KISKELT", "Kis. kelte", "Kiselejtezés kelte"},
                                          {"STORNVA", "Sztornózva"}};
const TGridSpec Form128Grids[] = {
    {"DBGrid1", "Szig_sz_ny", "", Form128Columns, {}, "PopupMenu1", RegisterGridHint}};
} // namespace

// The table and the filter form TForm162 are the same as in TForm125, so a change to either
// belongs in both views.
const TGridViewParams& TForm128::Parameters() {
  static const TGridViewParams params{
      .Top = RegisterGridTop("Szigorú számadású nyomtatványok áttekintése - Táblázatos:",
                             "Szig_sz_ny", "Tárolt nyomtatványok száma", "TForm162"),
      .Grids = Form128Grids,
      .RecordView = "TForm125"};
  return params;
}

TForm128::TForm128() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form128");
}

// The report and the SORSZ key must match TForm125's for a record to print alike from both views.
void TForm128::Print() {
  PrintRecordOn("TQuickReport126", Head(), "SORSZ");
}
