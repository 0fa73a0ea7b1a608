/*
 * Supplies the parameters for filtering receivables from customers, on the field list shared with
 * debts to suppliers.
 */
#include "Unit158.h"

#include "RegisterLabels.h"

namespace {
// ClaimFilterLabels puts the buyer in seventh place of nine, after the six invoice fields and
// before KIEGY and MEGFIZ.
constexpr auto Form158Labels = ClaimFilterLabels({"Vevő", "VEVO", false});
constexpr std::string_view Form158Refreshed[] = {"Vev_sz_k", "Vev_sz_k_tet"};
constexpr std::string_view Form158CountViews[] = {"TForm105", "TForm108"};
} // namespace

const TFilterBuilderParams& TForm158::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Vevőkkel szembeni követelés adatok szűrése:",
                                           .Member = {Form158Labels},
                                           .Table = "Vev_sz_k",
                                           .Refreshed = Form158Refreshed,
                                           .CountViews = Form158CountViews};
  return params;
}

TForm158::TForm158() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form158");
}
