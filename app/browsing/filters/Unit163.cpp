/*
 * Supplies the parameters for filtering products.
 */
#include "Unit163.h"

namespace {
// The flag is true for BAR, AKTK, RTTSZ and KERT; KERTDAT, the date of the stock value, stays
// false like the text fields.
constexpr TFilterLabel Form163Labels[] = {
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
constexpr std::string_view Form163Refreshed[] = {"Termek"};
constexpr std::string_view Form163CountViews[] = {"TForm129", "TForm133"};
} // namespace

const TFilterBuilderParams& TForm163::Parameters() {
  static const TFilterBuilderParams params{.Caption = "Termék adatok szűrése:",
                                           .Member = {Form163Labels},
                                           .Table = "Termek",
                                           .Refreshed = Form163Refreshed,
                                           .CountViews = Form163CountViews};
  return params;
}

TForm163::TForm163() : TFilterBuilderForm(Parameters()) {
  // The object name lacks the leading T of FormId, so the two strings are not interchangeable in
  // lookups.
  setObjectName("Form163");
}
