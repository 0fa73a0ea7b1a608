/*
 * Supplies the address-book settings for the shared filter builder form: the constructor hands the
 * static parameters to the base class, which works from them, and adds only an object name.
 */
#include "Unit193.h"

namespace {
constexpr TFilterLabel Form193Labels[] = {
    {"Név", "NEV", false},         {"Típus", "TIP", false},    {"Ir. szám", "IRSZ", false},
    {"Település", "TELEP", false}, {"Utca", "UTCA", false},    {"Ház szám", "HAZSZ", false},
    {"Telefon", "TEL", false},     {"Fax", "FAX", false},      {"E-mail", "EMAIL", false},
    {"Internet", "WWW", false},    {"Egyéb - A", "EA", false}, {"Egyéb - B", "EB", false},
    {"Egyéb - C", "EC", false},
};
constexpr std::string_view Form193Refreshed[] = {"Cimtar"};
constexpr std::string_view Form193CountViews[] = {"TForm192", "TForm194"};
} // namespace

const TFilterBuilderParams& TForm193::Parameters() {
  // The blank that opens the caption is part of the text: the window title is compared with it
  // character by character.
  static const TFilterBuilderParams params{.Caption = " Címtár adatok szűrése:",
                                           .Member = {Form193Labels},
                                           .Table = "Cimtar",
                                           .Refreshed = Form193Refreshed,
                                           .CountViews = Form193CountViews};
  return params;
}

TForm193::TForm193() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form193");
}
