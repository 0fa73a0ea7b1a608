/*
 * Supplies the low-value-asset settings for the shared filter builder form: the constructor hands
 * the static parameters to the base class, which works from them, and adds only an object name.
 */
#include "Unit341.h"

namespace {
// A true flag writes the value bare, as SORSZ = 7; false puts it between quotes, as STORNVA =
// 'true'. The flag follows the label picked, not the text typed.
constexpr TFilterLabel Form341Labels[] = {
    {"Sorszám", "SORSZ", true},
    {"Leltári szám", "LELTSZ", false},
    {"Megnevezés", "MEGNEV", false},
    {"Típus", "TIP", false},
    {"Beszerzési bizonylat", "BESZBIZ", false},
    {"Beszerzés kelte", "BESZKELT", false},
    {"Beszerzési érték", "BESZERT", true},
    {"Felhasználás helye", "FELHH", false},
    {"Használatba vétel kelte", "HVETKELT", false},
    {"Kivezetés dátuma", "KIVEZDAT", false},
    {"Kivezetéskori érték", "KIVERT", true},
    {"Kivezetés oka", "KIVOK", false},
    {"Sztornózva", "STORNVA", false},
};
constexpr std::string_view Form341Refreshed[] = {"TE_Kisert"};
constexpr std::string_view Form341CountViews[] = {"TForm339", "TForm344"};
} // namespace

const TFilterBuilderParams& TForm341::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Kisértékű tárgyi eszköz adatok szűrése:",
                                           .Member = {Form341Labels},
                                           .Table = "TE_Kisert",
                                           .Refreshed = Form341Refreshed,
                                           .CountViews = Form341CountViews};
  return params;
}

TForm341::TForm341() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form341");
}
