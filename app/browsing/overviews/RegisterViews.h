// What the record and grid views of the single-table registers (strict-accounting forms,
// products, the document registry, low-value assets) share: the grid views' top panel,
// hint and rules (the count in Label3, showing goes to the first record), the record
// views' count labels.
#pragma once

#include "GridViewForm.h"
#include "RecordViewForm.h"

inline constexpr const char* RegisterGridHint =
    "Dupla klikk: Normál  -  Jobb klikk: Oszlopok|Dupla klikk: Váltás normál nézetre !  -  Jobb "
    "klikk: Oszlopok megjelenítése / elrejtése !";

// The record view's top panel: the count caption Label1 over the count Label2.
struct TRegisterRecordTop {
  const char* Caption;
  std::string_view Table;
  const char* CountCaption;
  std::string_view FilterBuilder;
  const char* FilterButton;
  const char* FilterHint;
  const char* PrintButton;
  const char* PrintHint;
  const char* CancelledField = nullptr;
  bool RefreshOnShow = false;
};

inline constexpr TOverviewTop RegisterRecordTop(const TRegisterRecordTop& top) {
  return {.Caption = top.Caption,
          .Table = top.Table,
          .Detail = "",
          .CountCaptionName = "Label1",
          .CountCaption = top.CountCaption,
          .CountName = "Label2",
          .FilterBuilder = top.FilterBuilder,
          .FilterButton = top.FilterButton,
          .FilterHint = top.FilterHint,
          .PrintButton = top.PrintButton,
          .PrintHint = top.PrintHint,
          .RefreshOnShow = top.RefreshOnShow,
          .CancelledField = top.CancelledField};
}

// The grid view's top panel: the count caption Label2 over the count Label3, the filter
// button SpeedButton5 and the print button SpeedButton4; showing goes to the first record.
inline constexpr TOverviewTop RegisterGridTop(const char* caption, std::string_view table,
                                              const char* countCaption,
                                              std::string_view filterBuilder) {
  return {.Caption = caption,
          .Table = table,
          .Detail = "",
          .CountCaptionName = "Label2",
          .CountCaption = countCaption,
          .CountName = "Label3",
          .FilterBuilder = filterBuilder,
          .FilterButton = "SpeedButton5",
          .FilterHint = "Adatok szűrése|Adatrekordok körének szűrése !",
          .PrintButton = "SpeedButton4",
          .PrintHint = "Nyomtatás|Aktuális adatrekord adatainak nyomtatása !",
          .FirstOnShow = true};
}
