/*
 * Shows one strict-accounting form record at a time, from a single table without a detail table,
 * and prints it by its SORSZ.
 */
#include "Unit125.h"

#include "DataModule2.h"
#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// SORSZ is the record's own number, while NY_SORSZ_TOL and NY_SORSZ_IG give the start and end of
// the range of form numbers it covers. STORNVA has no control here; it reaches the view as
// CancelledField.
constexpr TDataControl Form125Controls[] = {
    {"DBEdit1", TDataKind::Edit, "SORSZ", "Sorszám", "", 8},
    {"DBEdit2", TDataKind::Edit, "NY_NEV", "Nyomtatvány neve", ""},
    {"DBEdit3", TDataKind::Edit, "NY_SZAMJEL", "Számjel", ""},
    {"DBEdit4", TDataKind::Edit, "NY_SORSZ_TOL", "Sorszám - tól", ""},
    {"DBEdit5", TDataKind::Edit, "NY_SORSZ_IG", "Sorszám - ig", ""},
    {"DBEdit6", TDataKind::Edit, "BESZKELT", "Beszerz. kelte", "", 10},
    {"DBEdit7", TDataKind::Edit, "BESZBIZSZ", "Beszerzési bizonylat", ""},
    {"DBEdit8", TDataKind::Edit, "HVETKELT", "Haszn. vétel k.", "", 10},
    {"DBEdit9", TDataKind::Edit, "FELHKELT", "Felhaszn. kelte", "", 10},
    {"DBEdit10", TDataKind::Edit, "KISKELT", "Kiselejtezés k.", "", 10},
};
} // namespace

// Designated initializers must follow the order of declaration, so CancelledField stands before
// RefreshOnShow, as in TRegisterRecordTop. TOverviewTop has them the other way round, and
// RegisterRecordTop does the conversion.
const TRecordViewParams& TForm125::Parameters() {
  static const TRecordViewParams params{
      .Top = RegisterRecordTop(
          {.Caption = "Szigorú számadású nyomtatvány adatok áttekintése:",
           .Table = "Szig_sz_ny",
           .CountCaption = "Tárolt nyomtatványok száma",
           .FilterBuilder = "TForm162",
           .FilterButton = "SpeedButton5",
           .FilterHint = "Nyomtatvány adatok szűrése|Nyomtatvány adatok szűrése !",
           .PrintButton = "SpeedButton4",
           .PrintHint = "Nyomtatás|Aktuális nyomtatvány adatainak nyomtatása !",
           .CancelledField = "STORNVA",
           .RefreshOnShow = true}),
      .Controls = Form125Controls,
      .ScrollEvent = TViewEvent::SzigSzNyScroll};
  return params;
}

TForm125::TForm125() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form125");
}

// No address lambda is passed, as the claim views do: these records have no partner.
void TForm125::Print() {
  PrintRecordOn("TQuickReport126", Head(), "SORSZ");
}
