#include "Unit157.h"

#include "RegisterLabels.h"

namespace {
constexpr auto Labels = InvoiceFilterLabels({"Vevő", "VEVO", false});
constexpr std::string_view Refreshed[] = {"Out_Szamla", "Out_Szamla_Tet"};
constexpr std::string_view CountViews[] = {"TForm100", "TForm102"};
} // namespace

const TFilterBuilderParams& TForm157::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Kimenő számla adatok szűrése:",
                                           .Member = {Labels},
                                           .Table = "Out_Szamla",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm157::TForm157() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form157");
}
