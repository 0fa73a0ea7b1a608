/*
 * Supplies the parameters for filtering strict-accounting forms, which involve a single table.
 */
#include "Unit162.h"

namespace {
// Only SORSZ has the flag set. The range bounds NY_SORSZ_TOL and NY_SORSZ_IG are also serial
// numbers but go in as quoted text, like the dates.
constexpr TFilterLabel Form162Labels[] = {
    {"Sorszám", "SORSZ", true},
    {"Nyomtatvány neve", "NY_NEV", false},
    {"Számjel", "NY_SZAMJEL", false},
    {"Sorszám - tól", "NY_SORSZ_TOL", false},
    {"Sorszám - ig", "NY_SORSZ_IG", false},
    {"Beszerzés kelte", "BESZKELT", false},
    {"Beszerzési bizonylat", "BESZBIZSZ", false},
    {"Használatba vétel kelte", "HVETKELT", false},
    {"Felhasználás kelte", "FELHKELT", false},
    {"Kiselejtezés kelte", "KISKELT", false},
};
// One name is enough, as for partners and products; the invoice and claim builders list a second
// table.
constexpr std::string_view Form162Refreshed[] = {"Szig_sz_ny"};
constexpr std::string_view Form162CountViews[] = {"TForm125", "TForm128"};
} // namespace

const TFilterBuilderParams& TForm162::Parameters() {
  static const TFilterBuilderParams params{.Caption =
                                               "Szigorú számadású nyomtatvány adatok szűrése:",
                                           .Member = {Form162Labels},
                                           .Table = "Szig_sz_ny",
                                           .Refreshed = Form162Refreshed,
                                           .CountViews = Form162CountViews};
  return params;
}

TForm162::TForm162() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form162");
}
