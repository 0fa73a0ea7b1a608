#include "Unit158.h"

#include "RegisterLabels.h"

namespace {
constexpr auto Labels = ClaimFilterLabels({"Vevő", "VEVO", false});
constexpr std::string_view Refreshed[] = {"Vev_sz_k", "Vev_sz_k_tet"};
constexpr std::string_view CountViews[] = {"TForm105", "TForm108"};
} // namespace

const TFilterBuilderParams& TForm158::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Vevőkkel szembeni követelés adatok szűrése:",
                                           .Member = {Labels},
                                           .Table = "Vev_sz_k",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm158::TForm158() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form158");
}
