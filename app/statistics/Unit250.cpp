/*
 * Ties the payables table, its settlement table and a Designer layout to the shared summary form.
 */
#include "Unit250.h"

#include "ui_Unit250.h"

namespace {
// Szall_sz_t stands in Frame, Table and Partners alike; a renamed table has to be changed in all
// three.
constexpr TSettlementSummarySpec Form250Spec{
    .Frame = {.FormId = "TForm250",
              .Caption = "Szállítókkal szembeni tartozás adatok össz. információi:",
              .Table = "Szall_sz_t",
              .Width = 640,
              .Height = 436},
    .Table = "Szall_sz_t",
    .SettlementTable = "Szall_sz_t_tet",
    .LinkField = "SZLASZ",
    .DateField = "SZLAKELET",
    .DueField = "FIZHI",
    .AmountField = "SUMBR",
    .Partners = {.Table = "Szall_sz_t", .Field = "SZALL"},
    .PaymentMethods = true,
    .Kinds = false,
    .SettledCount = true,
};
} // namespace

TForm250::TForm250()
    : TSettlementSummaryForm(Form250Spec,
                             [](QWidget* content) { Ui::Summary250().setupUi(content); }) {}
