/*
 * Supplies the parameters for filtering subcontractors' work, with a field list of its own.
 */
#include "Unit160.h"

namespace {
// ClaimFilterLabels does not fit here: this list adds the contract number and the partner's
// address and tax number, and has no due date or payment method. The flag is true for the four
// amounts SUMBR, SUMAFA, KIEGY and MEGFIZ, and false for the rest.
constexpr TFilterLabel Form160Labels[] = {
    {"Számla száma", "SZLASZ", false},      {"Számla kelte", "SZLAKELET", false},
    {"Szerződés szám", "SZERZSZAM", false}, {"Bruttó végösszeg", "SUMBR", true},
    {"ÁFA végösszeg", "SUMAFA", true},      {"Partner", "PARTNER", false},
    {"Partner címe", "PARTNER_CIM", false}, {"Partner adószáma", "PARTNER_ADOSZ", false},
    {"Kiegyenlítve össz.", "KIEGY", true},  {"Még fizetendő", "MEGFIZ", true},
};
constexpr std::string_view Form160Refreshed[] = {"Alv_telj", "Alv_telj_tet"};
constexpr std::string_view Form160CountViews[] = {"TForm115", "TForm119"};
} // namespace

const TFilterBuilderParams& TForm160::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Alvállalkozói teljesítmény adatok szűrése:",
                                           .Member = {Form160Labels},
                                           .Table = "Alv_telj",
                                           .Refreshed = Form160Refreshed,
                                           .CountViews = Form160CountViews};
  return params;
}

TForm160::TForm160() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form160");
}
