// The columns of an incoming invoice's items, as the record view's and the grid view's item
// grids show them.
#pragma once

#include "RecordViewForm.h"

inline constexpr TGridColumn IncomingItemColumns[] = {
    {"TETSZ", "Tétel szám"}, {"CIKKSZ", "Cikkszám"},  {"MEGNEV", "Megnevezés"},
    {"MENNY", "Mennyiség"},  {"EGYSAR", "Egység ár"}, {"NETTAR", "Nettó ár"},
    {"AFASZ", "ÁFA %"},      {"AFA", "ÁFA"},          {"BRAR", "Bruttó ár"},
    {"MEGJ", "Megjegyzés"}};

inline constexpr TOverviewTop IncomingTop(const char* caption) {
  return {.Caption = caption,
          .Table = "In_Szamla",
          .Detail = "In_Szamla_Tet",
          .CountCaptionName = "Label1",
          .CountCaption = "Tárolt számla adatok száma",
          .CountName = "Label2",
          .FilterBuilder = "TForm164",
          .FilterButton = "SpeedButton1",
          .FilterHint = "Szűrés|Számla adatrekordok körének szűrése !",
          .PrintButton = "SpeedButton2",
          .PrintHint = "Nyomtatás|Nyomtatás !"};
}
