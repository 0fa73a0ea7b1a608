/*
 * Supplies the field list, table and view names from which TFilterBuilderForm filters partners;
 * the constructor hands them over and then names the form.
 */
#include "Unit156.h"

namespace {
// The flag is false in every row, even for the postal code and house number, so their values are
// written in quotes as text. The bank account and postal code columns are BSZLA and IRSZAM here,
// but BANKSZLA and IRSZ in the invoice lists.
constexpr TFilterLabel Form156Labels[] = {
    {"Név", "NEV", false},
    {"Típus", "TIP", false},
    {"Ország", "ORSZ", false},
    {"Adószám", "ADOSZ", false},
    {"EU - Adószám", "EUADOSZ", false},
    {"Bankszámla szám", "BSZLA", false},
    {"Külföldi cím", "KCIM", false},
    {"Ir. szám", "IRSZAM", false},
    {"Település", "TELEP", false},
    {"Utca", "UTCA", false},
    {"Ház szám", "HAZSZ", false},
    {"Telefon", "TEL", false},
    {"Fax", "FAX", false},
    {"E-mail", "EMAIL", false},
    {"Internet", "WWW", false},
    {"Ügyintéző", "UINT", false},
    {"Egyéb-A", "EA", false},
    {"Egyéb-B", "EB", false},
    {"Egyéb-C", "EC", false},
};
constexpr std::string_view Form156Refreshed[] = {"Partner"};
// These strings must match the FormId of the views whose record count is rewritten.
constexpr std::string_view Form156CountViews[] = {"TForm95", "TForm97"};
} // namespace

const TFilterBuilderParams& TForm156::Parameters() {
  // The partner builder writes the two counts as soon as the filter is switched on or off,
  // before the refresh.
  static const TFilterBuilderParams params{.Caption = "Partner adatok szűrése:",
                                           .Member = {Form156Labels},
                                           .Table = "Partner",
                                           .Refreshed = Form156Refreshed,
                                           .CountViews = Form156CountViews,
                                           .CountsInsideGuard = true};
  return params;
}

TForm156::TForm156() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form156");
}
