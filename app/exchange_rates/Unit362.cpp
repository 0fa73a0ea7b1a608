/*
 * Turns the shared filter builder into the one for exchange rates by data alone: the labels with
 * their fields, the table to filter and the views to update go to the base class as one parameter
 * object, and no behaviour is added here.
 */
#include "Unit362.h"

namespace {
// Only the date is quoted (the field name DAT itself stands in double quotes); every other
// value, a rate or whatever follows a typed field text, is written bare.
constexpr TFilterLabel Labels[] = {
    {"Dátum", "\"DAT\"", false}, {"AUD", "AUD", true}, {"BGN", "BGN", true}, {"BRL", "BRL", true},
    {"CAD", "CAD", true},        {"CHF", "CHF", true}, {"CNY", "CNY", true}, {"CZK", "CZK", true},
    {"DKK", "DKK", true},        {"EUR", "EUR", true}, {"GBP", "GBP", true}, {"HKD", "HKD", true},
    {"HRK", "HRK", true},        {"IDR", "IDR", true}, {"ILS", "ILS", true}, {"INR", "INR", true},
    {"ISK", "ISK", true},        {"JPY", "JPY", true}, {"KRW", "KRW", true}, {"LTL", "LTL", true},
    {"MXN", "MXN", true},        {"MYR", "MYR", true}, {"NOK", "NOK", true}, {"NZD", "NZD", true},
    {"PHP", "PHP", true},        {"PLN", "PLN", true}, {"RON", "RON", true}, {"RSD", "RSD", true},
    {"RUB", "RUB", true},        {"SEK", "SEK", true}, {"SGD", "SGD", true}, {"THB", "THB", true},
    {"TRY", "TRY", true},        {"UAH", "UAH", true}, {"USD", "USD", true}, {"ZAR", "ZAR", true},
};
constexpr std::string_view Refreshed[] = {"MNB_Arf"};
constexpr std::string_view CountViews[] = {"TForm361"};
} // namespace

// The static is built on the first call and lives until the program ends, so the reference stays
// valid for as long as a form exists. As a static member the function can run before the form
// object is built, which the constructor below needs for its base class.
const TFilterBuilderParams& TForm362::Parameters() {
  static const TFilterBuilderParams params{.Caption = "MNB árfolyam adatok szűrése:",
                                           .Member = {Labels, true},
                                           .Table = "MNB_Arf",
                                           .Refreshed = Refreshed,
                                           .CountViews = CountViews};
  return params;
}

TForm362::TForm362() : TFilterBuilderForm(Parameters()) {
  setObjectName("Form362");
}
