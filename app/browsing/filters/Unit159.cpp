#include "Unit159.h"

#include "RegisterLabels.h"

namespace {
constexpr auto Labels = ClaimFilterLabels({"Szállító", "SZALL", false});
constexpr std::string_view Refreshed[] = {"Szall_sz_t", "Szall_sz_t_tet"};
constexpr std::string_view CountViews[] = {"TForm110", "TForm114"};
} // namespace

const TFilterBuilderParams& TForm159::Parameters() {
  static const TFilterBuilderParams params{.Caption =
                                               "Szállítókkal szembeni tartozás adatok szűrése:",
                                           .Member = {Labels},
                                           .Table = "Szall_sz_t",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm159::TForm159() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form159");
}
