/*
 * Joins the Out_Szamla summary's spec to its own label grid; the base keeps a reference to the
 * spec, which therefore has static storage.
 */
#include "Unit218.h"

#include "ui_Unit218.h"

namespace {
constexpr TInvoiceSummarySpec Form218Spec{
    .Frame = {.FormId = "TForm218",
              .Caption = "Kimenő számla adatok összesített információi:",
              .Table = "Out_Szamla",
              .Width = 560,
              .Height = 306},
    .Table = "Out_Szamla",
    .PartnerField = "VEVO",
};
} // namespace

TForm218::TForm218()
    : TInvoiceSummaryForm(Form218Spec,
                          [](QWidget* content) { Ui::Summary218().setupUi(content); }) {}
