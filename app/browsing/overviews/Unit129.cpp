/*
 * Shows one product at a time with its photo and description, which the grid view TForm133 leaves
 * out, and prints it by its MEGNEV.
 */
#include "Unit129.h"

#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// The two lookups also name a list table and a field in it, such as Termek_tip and TIP. The 0
// before them fills the place where Form125Controls has its 8 or 10; it cannot be dropped, since
// the values are matched by position.
constexpr TDataControl Form129Controls[] = {
    {"DBEdit1", TDataKind::Edit, "MEGNEV", "Megnevezés", ""},
    {"DBLookupComboBox1", TDataKind::Lookup, "TIP", "Típus", "", 0, "Termek_tip", "TIP"},
    {"DBLookupComboBox2", TDataKind::Lookup, "GYARTO", "Gyártó", "", 0, "Termek_gyarto", "GYARTO"},
    {"DBEdit4", TDataKind::Edit, "EGYEB", "Egyéb", ""},
    {"DBEdit5", TDataKind::Edit, "BAR", "Ut. besz.-i ár", ""},
    {"DBEdit6", TDataKind::Edit, "AKTK", "Akt. készlet", ""},
    {"DBEdit7", TDataKind::Edit, "RTTSZ", "Ut. r.-i t. sz.", ""},
    {"DBEdit8", TDataKind::Edit, "KERT", "Készlet érték", ""},
    {"DBEdit9", TDataKind::Edit, "KERTDAT", "K. ért. sz. d.", ""},
    {"DBImage1", TDataKind::Image, "FOTO", "Fotó", ""},
    {"DBMemo1", TDataKind::Memo, "LEIRAS", "Leírás", ""},
};
} // namespace

// No scroll event and no cancelled field are set, so both keep their defaults; TForm125 sets the
// two.
const TRecordViewParams& TForm129::Parameters() {
  static const TRecordViewParams params{
      .Top = RegisterRecordTop({.Caption = "Termék adatok áttekintése:",
                                .Table = "Termek",
                                .CountCaption = "Tárolt termékek száma",
                                .FilterBuilder = "TForm163",
                                .FilterButton = "SpeedButton5",
                                .FilterHint = "termék adatok szűrése|Termék adatok szűrése !",
                                .PrintButton = "SpeedButton4",
                                .PrintHint = "Nyomtatás|Aktuális termék adatainak nyomtatása !",
                                .RefreshOnShow = true}),
      .Controls = Form129Controls};
  return params;
}

TForm129::TForm129() : TRecordViewForm(FormId, Parameters()) {
  setObjectName("Form129");
}

// MEGNEV is the key passed for the report, so the product's name takes the part that a document
// number has in the claim views.
void TForm129::Print() {
  PrintRecordOn("TQuickReport130", Head(), "MEGNEV");
}
