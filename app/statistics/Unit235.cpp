/*
 * Ties the receivables table, its settlement table and a Designer layout to the shared summary
 * form.
 */
#include "Unit235.h"

#include "ui_Unit235.h"

namespace {
constexpr TSettlementSummarySpec Form235Spec{
    .Frame = {.FormId = "TForm235",
              .Caption = "Vevőkkel szembeni követelés adatok össz. információi:",
              .Table = "Vev_sz_k",
              .Width = 640,
              .Height = 436},
    .Table = "Vev_sz_k",
    .SettlementTable = "Vev_sz_k_tet",
    .LinkField = "SZLASZ",
    .DateField = "SZLAKELET",
    .DueField = "FIZHI",
    .AmountField = "SUMBR",
    .Partners = {.Table = "Vev_sz_k", .Field = "VEVO"},
    .PaymentMethods = true,
    .Kinds = false,
    .SettledCount = true,
};
} // namespace

// The temporary Ui object may go at once: setupUi parents the widgets to content, which keeps them
// alive.
TForm235::TForm235()
    : TSettlementSummaryForm(Form235Spec,
                             [](QWidget* content) { Ui::Summary235().setupUi(content); }) {}
