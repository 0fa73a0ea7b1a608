/*
 * Supplies the parameters for filtering debts to suppliers; only the partner row sets its field
 * list apart from that of receivables.
 */
#include "Unit159.h"

#include "RegisterLabels.h"

namespace {
// SZALL takes the seventh place, where the receivables have VEVO; a change in ClaimFilterLabels
// reaches both builders.
constexpr auto Form159Labels = ClaimFilterLabels({"Szállító", "SZALL", false});
constexpr std::string_view Form159Refreshed[] = {"Szall_sz_t", "Szall_sz_t_tet"};
constexpr std::string_view Form159CountViews[] = {"TForm110", "TForm114"};
} // namespace

const TFilterBuilderParams& TForm159::Parameters() {
  static const TFilterBuilderParams params{.Caption =
                                               "Szállítókkal szembeni tartozás adatok szűrése:",
                                           .Member = {Form159Labels},
                                           .Table = "Szall_sz_t",
                                           .Refreshed = Form159Refreshed,
                                           .CountViews = Form159CountViews};
  return params;
}

TForm159::TForm159() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form159");
}
