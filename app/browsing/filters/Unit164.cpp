/*
 * Supplies the incoming-invoice settings for the shared filter builder form: the constructor hands
 * the static parameters to the base class, which works from them, and adds only an object name.
 */
#include "Unit164.h"

#include "RegisterLabels.h"

namespace {
constexpr auto Form164Labels = InvoiceFilterLabels({"Szállító", "SZALL", false});
// The refresh follows this order; the first entry is also the table that gets the filter.
constexpr std::string_view Form164Refreshed[] = {"In_Szamla", "In_Szamla_Tet"};
constexpr std::string_view Form164CountViews[] = {"TForm146", "TForm148"};
} // namespace

const TFilterBuilderParams& TForm164::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Bejövő számla adatok szűrése:",
                                           .Member = {Form164Labels},
                                           .Table = "In_Szamla",
                                           .Refreshed = Form164Refreshed,
                                           .CountViews = Form164CountViews};
  return params;
}

TForm164::TForm164() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form164");
}
