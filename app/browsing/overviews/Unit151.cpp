/*
 * Lists the entries of Iktatas in one grid and names TForm136 as the view of a single entry. Both
 * views use the filter builder TForm181 and the report TQuickReport139, so a change to either is
 * seen in both.
 */
#include "Unit151.h"

#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// Covers the columns of TForm136's controls except the memo EGYEB, and adds STORNO, which the
// record view takes as its CancelledField instead. A third string gives a fuller text beside a
// short heading, as in "Tov. dátuma" and "Továbbítás dátuma".
constexpr TGridColumn Form151Columns[] = {{"ISZ", "Iktató szám"},
                                          {"CIM", "Cím"},
                                          {"TARGY", "Tárgy"},
                                          {"TIP", "Típus"},
                                          {"HIVSZ", "Hivatkozási szám"},
                                          {"PARTNER", "Partner"},
                                          {"KMEG", "Kapja még"},
                                          {"IRANY", "Irány"},
                                          {"ERKMOD", "Érkezés módja"},
                                          {"ERKDAT", "Érkezés dátuma"},
                                          {"ELOZMENY", "Előirat", "Előzmény"},
                                          {"TOVMOD", "Továbbítás módja"},
                                          {"TOVDAT", "Tov. dátuma", "Továbbítás dátuma"},
                                          {"KSZO", "Keresőszó"},
                                          {"MIDO", "Megőrzési idő"},
                                          {"DOSSZ", "Dosszié"},
                                          {"STORNO", "Sztornózva"}};
const TGridSpec Form151Grids[] = {
    {"DBGrid1", "Iktatas", "", Form151Columns, {}, "PopupMenu1", RegisterGridHint}};
} // namespace

const TGridViewParams& TForm151::Parameters() {
  static const TGridViewParams params{
      .Top = RegisterGridTop("Iktatás adatok áttekintése - Táblázatos:", "Iktatas",
                             "Tárolt iktatások száma", "TForm181"),
      .Grids = Form151Grids,
      .RecordView = "TForm136"};
  return params;
}

TForm151::TForm151() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form151");
}

// Passes the grid's own table with ISZ as the column that picks the entry, just as TForm136 does.
void TForm151::Print() {
  PrintRecordOn("TQuickReport139", Head(), "ISZ");
}
