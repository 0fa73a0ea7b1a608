#include "Unit164.h"

#include "RegisterLabels.h"

namespace {
constexpr auto Labels = InvoiceFilterLabels({"Szállító", "SZALL", false});
constexpr std::string_view Refreshed[] = {"In_Szamla", "In_Szamla_Tet"};
constexpr std::string_view CountViews[] = {"TForm146", "TForm148"};
} // namespace

const TFilterBuilderParams& TForm164::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Bejövő számla adatok szűrése:",
                                           .Member = {Labels},
                                           .Table = "In_Szamla",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm164::TForm164() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form164");
}
