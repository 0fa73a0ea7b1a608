/*
 * Shows one asset of TE_Kisert at a time, described to TRecordViewForm by a control table and a
 * set of parameters. The base class builds the view from them and comes back here only for Print.
 * TForm344 is the grid over the same table and shares the filter builder and the report.
 */
#include "Unit339.h"

#include "DataModule2.h"
#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// TIP and FELHH are picked from lists, each read from its own table under the same column name;
// the other rows are plain edits and a memo. The field names must match the columns of TE_Kisert,
// since they are plain strings that the compiler cannot check.
constexpr TDataControl Form339Controls[] = {
    {"DBEdit1", TDataKind::Edit, "SORSZ", "Sorszám", "", 8},
    {"DBEdit2", TDataKind::Edit, "LELTSZ", "Leltári szám", ""},
    {"DBEdit3", TDataKind::Edit, "MEGNEV", "Megnevezés", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "TIP", "Típus", "", 0, "TE_kisert_tip", "TIP"},
    {"DBEdit4", TDataKind::Edit, "BESZBIZ", "Beszerzési bizonylat", ""},
    {"DBEdit5", TDataKind::Edit, "BESZKELT", "Besz. kelte", "", 10},
    {"DBEdit6", TDataKind::Edit, "BESZERT", "Beszerzési érték", ""},
    {"DBLookupComboBox2", TDataKind::Lookup, "FELHH", "Felhasználás helye", "", 0,
     "TE_Kisert_felhh", "FELHH"},
    {"DBEdit7", TDataKind::Edit, "HVETKELT", "Haszn. vét. kelte", "", 10},
    {"DBEdit8", TDataKind::Edit, "KIVEZDAT", "Kivezetés dátuma", "", 10},
    {"DBEdit9", TDataKind::Edit, "KIVERT", "Kivezetéskori érték", ""},
    {"DBEdit10", TDataKind::Edit, "KIVOK", "Kivezetés oka", ""},
    {"DBMemo1", TDataKind::Memo, "EGYEB", "Egyéb megjegyzések", ""},
};
} // namespace

// The cancelled mark is STORNVA in this table, not STORNO as in Iktatas. Designated initializers
// must keep the order in which the members are declared, so a new one cannot simply go at the end.
const TRecordViewParams& TForm339::Parameters() {
  static const TRecordViewParams params{
      .Top = RegisterRecordTop({.Caption = "Kisértékű tárgyi eszközök adatok áttekintése:",
                                .Table = "TE_Kisert",
                                .CountCaption = "Tárolt eszközök száma",
                                .FilterBuilder = "TForm341",
                                .FilterButton = "SpeedButton2",
                                .FilterHint = "Eszköz adatok szűrése|Eszköz adatok szűrése !",
                                .PrintButton = "SpeedButton1",
                                .PrintHint = "Nyomtatás|Aktuális eszköz adatainak nyomtatása !",
                                .CancelledField = "STORNVA",
                                .RefreshOnShow = true}),
      .Controls = Form339Controls,
      .ScrollEvent = TViewEvent::TEKisertScroll};
  return params;
}

TForm339::TForm339() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form339");
}

// SORSZ tells the report which asset of the current table to print.
void TForm339::Print() {
  PrintRecordOn("TQuickReport340", Head(), "SORSZ");
}
