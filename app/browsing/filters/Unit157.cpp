/*
 * Supplies the parameters for filtering outgoing invoices, taking the field list from the one
 * shared with incoming invoices.
 */
#include "Unit157.h"

#include "RegisterLabels.h"

namespace {
// The buyer row becomes the first of 18; the other 17 are fixed by InvoiceFilterLabels.
constexpr auto Form157Labels = InvoiceFilterLabels({"Vevő", "VEVO", false});
// The filtered table comes first, then its companion table.
constexpr std::string_view Form157Refreshed[] = {"Out_Szamla", "Out_Szamla_Tet"};
constexpr std::string_view Form157CountViews[] = {"TForm100", "TForm102"};
} // namespace

const TFilterBuilderParams& TForm157::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Kimenő számla adatok szűrése:",
                                           .Member = {Form157Labels},
                                           .Table = "Out_Szamla",
                                           .Refreshed = Form157Refreshed,
                                           .CountViews = Form157CountViews};
  return params;
}

TForm157::TForm157() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form157");
}
