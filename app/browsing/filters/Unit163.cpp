#include "Unit163.h"

namespace {
constexpr TFilterLabel Labels[] = {
    {"Megnevezés", "MEGNEV", false},
    {"Típus", "TIP", false},
    {"Gyártó", "GYARTO", false},
    {"Egyéb", "EGYEB", false},
    {"Utolsó beszerzési ár", "BAR", true},
    {"Aktuális készlet", "AKTK", true},
    {"Utolsó rakt.-i tét. szám", "RTTSZ", true},
    {"Készlet érték", "KERT", true},
    {"Készl. ért. számítás dátuma", "KERTDAT", false},
};
constexpr std::string_view Refreshed[] = {"Termek"};
constexpr std::string_view CountViews[] = {"TForm129", "TForm133"};
} // namespace

const TFilterBuilderParams& TForm163::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Termék adatok szűrése:",
                                           .Member = {Labels},
                                           .Table = "Termek",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm163::TForm163() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form163");
}
