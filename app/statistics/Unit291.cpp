/*
 * Sets up the settlement summary of Egy_Kov_Kot from a constant spec and a layout callback, both
 * handed to the shared form.
 */
#include "Unit291.h"

#include "ui_Unit291.h"

namespace {
constexpr TSettlementSummarySpec Form291Spec{
    .Frame = {.FormId = "TForm291",
              .Caption = "E. követelés - kötelezettség adatok össz. információi:",
              .Table = "Egy_Kov_Kot",
              .Width = 640,
              .Height = 410},
    .Table = "Egy_kov_kot",
    .SettlementTable = "Egy_Kov_Kot_tet",
    .LinkField = "BIZONYLAT",
    .DateField = "KELT",
    .AmountField = "ERTEK",
    .Partners = {.Table = "Egy_kov_kot", .Field = "CIMZ_KEDV_NEV"},
    .PaymentMethods = false,
    .Kinds = true,
    .SettledCount = false,
};
} // namespace

// The Ui object is a temporary; the widgets setupUi creates are children of content and outlive
// it.
TForm291::TForm291()
    : TSettlementSummaryForm(Form291Spec,
                             [](QWidget* content) { Ui::Summary291().setupUi(content); }) {}
