#include "Unit291.h"

#include "ui_Unit291.h"

namespace {
constexpr TSettlementSummarySpec Member{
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

TForm291::TForm291()
    : TSettlementSummaryForm(Member, [](QWidget* content) { Ui::Summary291().setupUi(content); }) {}
