/*
 * Lists the contacts of Cimtar in one grid whose columns are shown and hidden from a menu. The
 * constructor reworks the frame that TGridViewForm has built: it hides the print button and adds a
 * button that opens TForm192 over the grid. No RecordView is set in the parameters, so that button
 * is the route to the record view declared here.
 */
#include "Unit194.h"

#include "DbControls.h"
#include "DbGrid.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr TGridColumn Form194Columns[] = {
    {"NEV", "Név"},      {"TIP", "Típus"},      {"IRSZ", "Ir. szám"}, {"TELEP", "Település"},
    {"UTCA", "Utca"},    {"HAZSZ", "Ház szám"}, {"TEL", "Telefon"},   {"FAX", "Fax"},
    {"EMAIL", "E-mail"}, {"WWW", "Internet"},   {"EA", "Egyéb - A"},  {"EB", "Egyéb - B"},
    {"EC", "Egyéb - C"}};
// Names the thirteen columns in grid order with five separators between the groups. Separators
// count as menu positions but not as columns: item 5, "Település", has two separators before it
// and so controls column 3, TELEP. A new column needs its item at the matching place.
constexpr const char* Items[] = {"Név",       "-",         "Típus",    "-",        "Ir. szám",
                                 "Település", "Utca",      "Ház szám", "-",        "Telefon",
                                 "Fax",       "-",         "E-mail",   "Internet", "-",
                                 "Egyéb - A", "Egyéb - B", "Egyéb - C"};
const TGridSpec Form194Grids[] = {{"DBGrid1", "Cimtar", "", Form194Columns, Items, "PopupMenu1",
                                   "Használja a jobb egér gombot|Oszlopok megjelenítéséhez és "
                                   "elrejtéséhez használja a jobb egér gombot !"}};
} // namespace

const TGridViewParams& TForm194::Parameters() {
  static const TGridViewParams params{.Top = {.Caption = " Címtár megjelenítés - Táblázatos:",
                                              .Table = "Cimtar",
                                              .Detail = "",
                                              .CountCaptionName = "Label1",
                                              .CountCaption = "Tárolt rekordok száma",
                                              .CountName = "Label2",
                                              .FilterBuilder = "",
                                              .FilterButton = "SpeedButton2",
                                              .FilterHint = "",
                                              .PrintButton = "SpeedButton1",
                                              .PrintHint = "",
                                              .RecountOnEveryButton = true},
                                      .Grids = Form194Grids};
  return params;
}

// Relies on the base class for SpeedButton1, BitBtn1 and the horizontal layout around BitBtn1; the
// pointers are used without a test, so those names and that layout type must hold.
TForm194::TForm194() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form194");
  // No print here; "Normál" stands before "Befejezés" instead.
  findChild<QToolButton*>("SpeedButton1")->hide();
  auto* close = findChild<QPushButton*>("BitBtn1");
  auto* row = qobject_cast<QHBoxLayout*>(close->parentWidget()->layout());
  // The parent widget owns the new button and deletes it with itself.
  auto* normal = new QPushButton(QStringLiteral("Normál"), close->parentWidget());
  normal->setObjectName("BitBtn2");
  SetHint(normal, QStringLiteral("Váltás normál nézetre !"));
  // Inserting at the index of close pushes close one place on: from index 1 it moves to 2 and
  // "Normál" takes 1.
  row->insertWidget(row->indexOf(close), normal);
  // If TForm192 is not registered the click does nothing; otherwise the record view runs modally
  // over the grid.
  On(normal, &QPushButton::clicked, [] {
    if (Forms::IsRegistered("TForm192")) Forms::ShowModal("TForm192");
  });
}
