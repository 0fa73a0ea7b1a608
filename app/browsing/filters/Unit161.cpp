/*
 * Supplies the parameters for filtering other claims and liabilities, where documents carry a
 * single value instead of net, tax and gross sums.
 */
#include "Unit161.h"

namespace {
// ERTEK is written in quotes, as text; the engine compares it with the float column as
// a number.
constexpr TFilterLabel Form161Labels[] = {
    {"Bizonylat szám", "BIZONYLAT", false},
    {"Kelt", "KELT", false},
    {"Megnevezés", "MEGNEV", false},
    {"Érték", "ERTEK", false},
    {"Címzett / kedvezményezett", "CIMZ_KEDV_NEV", false},
    {"Cím", "CIMZ_KEDV_CIM", false},
    {"Adószám", "CIMZ_KEDV_ADOSZ", false},
    {"Kiegyenlítve össz.", "KIEGY", true},
    {"Még fizetendő", "MEGFIZ", true},
};
// Egy_Kov_Kot is also the Table of the parameters; keep the two names in step.
constexpr std::string_view Form161Refreshed[] = {"Egy_Kov_Kot", "Egy_Kov_Kot_tet"};
constexpr std::string_view Form161CountViews[] = {"TForm120", "TForm123"};
} // namespace

const TFilterBuilderParams& TForm161::Parameters() {
  // Form161Labels has static storage, as params does, so anything in params that refers to the
  // list stays valid for the whole run.
  static const TFilterBuilderParams params{.Caption =
                                               "Egyéb követelés - kötelezettség adatok szűrése:",
                                           .Member = {Form161Labels},
                                           .Table = "Egy_Kov_Kot",
                                           .Refreshed = Form161Refreshed,
                                           .CountViews = Form161CountViews};
  return params;
}

TForm161::TForm161() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form161");
}
