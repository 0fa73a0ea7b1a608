/*
 * Sets up the summary window over In_Szamla, with SZALL as the partner field.
 */
#include "Unit282.h"

#include "ui_Unit282.h"

namespace {
constexpr TInvoiceSummarySpec Form282Spec{
    .Frame = {.FormId = "TForm282",
              .Caption = "Bejövő számla adatok összesített információi:",
              .Table = "In_Szamla",
              .Width = 560,
              .Height = 306},
    .Table = "In_Szamla",
    .PartnerField = "SZALL",
};
} // namespace

// The temporary Ui object may go once setupUi returns, since content owns the widgets.
TForm282::TForm282()
    : TInvoiceSummaryForm(Form282Spec,
                          [](QWidget* content) { Ui::Summary282().setupUi(content); }) {}
