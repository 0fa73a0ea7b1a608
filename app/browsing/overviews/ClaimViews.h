// What the claim registers' overviews share: the settlement grid of the record views, the
// top panel's names (count, print SpeedButton4, filter SpeedButton5) and the grid's hint.
#pragma once

#include "GridViewForm.h"
#include "RecordViewForm.h"

#include <array>

inline constexpr TGridColumn SettlementColumns[] = {{"FIZMOD", "Kiegyenlítés módja"},
                                                    {"DAT", "Dátum"},
                                                    {"OSSZEG", "Összeg"},
                                                    {"MEGJ", "Megjegyzés"}};

inline constexpr const char* ClaimGridHint =
    "Dupla klikk: Normál  -  Jobb klikk: Oszlopok|Dupla klikk: Váltás normál nézetre !  -  Jobb "
    "klikk: Oszlopok megjelenítése / elrejtése !";

// A claim record view's top (count Label2 under Label1) or grid view's (Label3 under
// Label2, the head's first record on show).
inline constexpr TOverviewTop ClaimTop(bool grid, const char* caption, std::string_view table,
                                       std::string_view detail, const char* countCaption,
                                       std::string_view builder, const char* filterHint,
                                       const char* printHint) {
  return {.Caption = caption,
          .Table = table,
          .Detail = detail,
          .CountCaptionName = grid ? "Label2" : "Label1",
          .CountCaption = countCaption,
          .CountName = grid ? "Label3" : "Label2",
          .FilterBuilder = builder,
          .FilterButton = "SpeedButton5",
          .FilterHint = filterHint,
          .PrintButton = "SpeedButton4",
          .PrintHint = printHint,
          .FirstOnShow = grid};
}

// The settlement grid and count of a claim record view.
inline constexpr TRecordViewParams ClaimRecordView(TOverviewTop top,
                                                   std::span<const TDataControl> controls,
                                                   TViewEvent scrollEvent,
                                                   const char* partnerField = nullptr) {
  return {.Top = top,
          .Controls = controls,
          .LookupTable = "Partner",
          .LookupField = "NEV",
          .DetailGroup = "Kiegyenlítés tételei:",
          .DetailInGroupBox = false,
          .DetailColumns = SettlementColumns,
          .ItemsCount = true,
          .ScrollEvent = scrollEvent,
          .PartnerField = partnerField,
          .LiveLookups = true};
}

// The data controls of the receivable and payable record views, which differ only in the
// partner's field and label.
inline constexpr std::array<TDataControl, 10> InvoiceClaimControls(const char* partnerField,
                                                                   const char* partnerLabel) {
  return {{
      {"DBEdit1", TDataKind::Edit, "SZLASZ", "Számla száma", ""},
      {"DBEdit2", TDataKind::Edit, "SZLAKELET", "Számla kelte", "", 10},
      {"DBEdit3", TDataKind::Edit, "FIZHI", "Fiz.-i hat. idő", "", 10},
      {"DBEdit4", TDataKind::Edit, "FIZMOD", "Fizetés módja", ""},
      {"DBEdit5", TDataKind::Edit, "SUMBR", "Bruttó végö.", ""},
      {"DBEdit6", TDataKind::Edit, "SUMAFA", "ÁFA végössz.", ""},
      {"DBLookupComboBox1", TDataKind::Lookup, partnerField, partnerLabel, ""},
      {"DBEdit7", TDataKind::Edit, "KIEGY", "Kiegyenlítve össz.", ""},
      {"Edit3", TDataKind::Address, "", "Cím", ""},
      {"DBCheckBox1", TDataKind::Check, "ERT", "Értesítés lejáratkor kiegyenlítetlenség esetén",
       ""},
  }};
}

// The columns of the receivable and payable grid views, likewise.
inline constexpr std::array<TGridColumn, 10> InvoiceClaimColumns(const char* partnerField,
                                                                 const char* partnerTitle) {
  return {{
      {"SZLASZ", "Számla szám"},
      {"SZLAKELET", "Számla kelte"},
      {"FIZHI", "Fiz.-i határidő", "Fizetési határidő"},
      {"FIZMOD", "Fizetési mód"},
      {"SUMBR", "Bruttó össz.", "Bruttó végösszeg"},
      {"SUMAFA", "ÁFA összesen", "ÁFA végösszeg"},
      {partnerField, partnerTitle},
      {"SUMKIEGY", "Kiegyenlítve"},
      {"MEGFIZ", "Még fizetendő"},
      {"KIEGY", "Fizetve"},
  }};
}
