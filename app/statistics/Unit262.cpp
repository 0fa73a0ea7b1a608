/*
 * Sets up a summary window over Alv_telj and its settlement table Alv_telj_tet, with SZLASZ as the
 * link field.
 */
#include "Unit262.h"

#include "ui_Unit262.h"

namespace {
constexpr TSettlementSummarySpec Form262Spec{
    .Frame = {.FormId = "TForm262",
              .Caption = "Alvállalkozói teljesítmény adatok össz. információi:",
              .Table = "Alv_telj",
              .Width = 640,
              .Height = 384},
    .Table = "Alv_telj",
    .SettlementTable = "Alv_telj_tet",
    .LinkField = "SZLASZ",
    .DateField = "SZLAKELET",
    .AmountField = "SUMBR",
    .Partners = {.Table = "Alv_telj", .Field = "PARTNER"},
    .PaymentMethods = false,
    .Kinds = false,
    .SettledCount = true,
};
} // namespace

// The Ui object is a temporary, but the widgets it creates remain, because setupUi places them
// under content, which owns them.
TForm262::TForm262()
    : TSettlementSummaryForm(Form262Spec,
                             [](QWidget* content) { Ui::Summary262().setupUi(content); }) {}
