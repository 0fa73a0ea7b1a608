/*
 * Supplies the document-registry settings for the shared filter builder form: the constructor
 * hands the static parameters to the base class, which works from them, and adds only an object
 * name.
 */
#include "Unit181.h"

namespace {
// The entries stand in the order the field lists show them. The flag is false throughout, so even
// a number is written between quotes: Iktatószám, =, 125 gives ISZ = '125'.
constexpr TFilterLabel Form181Labels[] = {
    {"Iktatószám", "ISZ", false},
    {"Cím", "CIM", false},
    {"Tárgy", "TARGY", false},
    {"Típus", "TIP", false},
    {"Hivatkozási szám", "HIVSZ", false},
    {"Partner", "PARTNER", false},
    {"Kapja még", "KMEG", false},
    {"Irány", "IRANY", false},
    {"Érkezés módja", "ERKMOD", false},
    {"Érkezés dátuma", "ERKDAT", false},
    {"Előzmény", "ELOZMENY", false},
    {"Továbbítás módja", "TOVMOD", false},
    {"Továbbítás dátuma", "TOVDAT", false},
    {"Keresőszó", "KSZO", false},
    {"Megőrzési idő", "MIDO", false},
    {"Dosszié", "DOSSZ", false},
};
constexpr std::string_view Form181Refreshed[] = {"Iktatas"};
constexpr std::string_view Form181CountViews[] = {"TForm136", "TForm151"};
} // namespace

const TFilterBuilderParams& TForm181::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Iktatás adatok szűrése:",
                                           .Member = {Form181Labels},
                                           .Table = "Iktatas",
                                           .Refreshed = Form181Refreshed,
                                           .CountViews = Form181CountViews};
  return params;
}

TForm181::TForm181() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form181");
}
