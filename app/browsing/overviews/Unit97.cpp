/*
 * Lists the partners in one grid and names TForm95 as the view of a single partner. The column
 * table, the grid and the parameters are fixed data given to TGridViewForm, and Print is the one
 * step handled here. It passes the grid's table, so the partner printed is the current row.
 */
#include "Unit97.h"

#include "OverviewPrints.h"

namespace {
// Nineteen columns, the same fields as in TForm95 except the memo MEGJ. ORSZ is an ordinary column
// here, with no list source in the parameters.
constexpr TGridColumn Form97Columns[] = {{"NEV", "Név"},
                                         {"TIP", "Típus"},
                                         {"ORSZ", "Ország"},
                                         {"ADOSZ", "Adószám"},
                                         {"EUADOSZ", "EU Adószám"},
                                         {"BSZLA", "Bankszámla szám"},
                                         {"KCIM", "Külföldi cím"},
                                         {"IRSZAM", "Irányító szám"},
                                         {"TELEP", "Település"},
                                         {"UTCA", "Utca"},
                                         {"HAZSZ", "Ház szám"},
                                         {"TEL", "Telefon"},
                                         {"FAX", "Fax"},
                                         {"EMAIL", "E-mail"},
                                         {"WWW", "Internet cím"},
                                         {"UINT", "Ügyintéző"},
                                         {"EA", "Egyéb - A"},
                                         {"EB", "Egyéb - B"},
                                         {"EC", "Egyéb - C"}};
// The empty braces leave the menu items unset, unlike TForm194, which lists its own. The hint
// promises a double click to the record view and a right click for the columns, so it has to
// change if RecordView or the menu does.
const TGridSpec Form97Grids[] = {
    {"DBGrid1",
     "Partner",
     "",
     Form97Columns,
     {},
     "PopupMenu1",
     "Dupla klikk: Normál  -  Jobb klikk: Oszlopok|Dupla klikk: Váltás normál nézetre !  -  Jobb "
     "klikk: Oszlopok megjelenítése / elrejtése !"}};
} // namespace

// The count labels are Label2 and Label3 here, while TForm95 uses Label1 and Label2; code that
// looks them up by name cannot treat the two views alike.
const TGridViewParams& TForm97::Parameters() {
  static const TGridViewParams params{
      .Top = {.Caption = "Partner adatok áttekintése - Táblázatos:",
              .Table = "Partner",
              .Detail = "",
              .CountCaptionName = "Label2",
              .CountCaption = "Tárolt partnerek száma",
              .CountName = "Label3",
              .FilterBuilder = "TForm156",
              .FilterButton = "SpeedButton2",
              .FilterHint = "Szűrés|Megjelenítendő adatrekordok körének szűrése !",
              .PrintButton = "SpeedButton1",
              .PrintHint = "Nyomtatás|Aktuális rekord nyomtatása !"},
      .Grids = Form97Grids,
      .RecordView = "TForm95"};
  return params;
}

TForm97::TForm97() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form97");
}

void TForm97::Print() {
  PrintRecordOn("TQuickReport96", Head(), "NEV");
}
