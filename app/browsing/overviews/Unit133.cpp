/*
 * Lists the products in one grid and prints with the same report and MEGNEV key as TForm129.
 */
#include "Unit133.h"

#include "OverviewPrints.h"
#include "RegisterViews.h"

namespace {
// The order reads across each line, not down: MEGNEV, TIP, GYARTO, EGYEB and so on. TIP and GYARTO
// are plain columns here, without the list tables that TForm129 gives them.
constexpr TGridColumn Form133Columns[] = {
    {"MEGNEV", "Megnevezés"},     {"TIP", "Típus"},
    {"GYARTO", "Gyártó"},         {"EGYEB", "Egyéb"},
    {"BAR", "Ut. besz.-i ár"},    {"AKTK", "Akt. készlet", "Aktuális készlet"},
    {"RTTSZ", "Ut. r.-i t. sz."}, {"KERT", "Készlet érték"},
    {"KERTDAT", "K. ért. sz. d."}};
const TGridSpec Form133Grids[] = {
    {"DBGrid1", "Termek", "", Form133Columns, {}, "PopupMenu1", RegisterGridHint}};
} // namespace

const TGridViewParams& TForm133::Parameters() {
  static const TGridViewParams params{
      .Top = RegisterGridTop("Termék adatok áttekintése - Táblázatos:", "Termek",
                             "Tárolt termékek száma", "TForm163"),
      .Grids = Form133Grids,
      .RecordView = "TForm129"};
  return params;
}

TForm133::TForm133() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form133");
}

void TForm133::Print() {
  PrintRecordOn("TQuickReport130", Head(), "MEGNEV");
}
