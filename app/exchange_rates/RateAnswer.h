// The exchange rates of the central bank: the 35 currencies in their fixed order (the
// order of the requests, of the query window's rows and of MNB_Arfolyam's rate fields),
// reading one rate out of the service's answer, and a rate text as a number.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

inline constexpr int RateCurrencyCount = 35;
inline constexpr std::array<std::string_view, RateCurrencyCount> RateCurrencies = {
    "AUD", "BGN", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "GBP", "HKD", "HRK",
    "IDR", "ILS", "INR", "ISK", "JPY", "KRW", "LTL", "MXN", "MYR", "NOK", "NZD", "PHP",
    "PLN", "RON", "RSD", "RUB", "SEK", "SGD", "THB", "TRY", "UAH", "USD", "ZAR"};

// An answer the rate cannot be read from.
class ERateAnswer : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The rate text of one answer of GetExchangeRates for one day and one currency. Exactly
// "<MNBExchangeRates />" means the service has no rate: nullopt. Otherwise the text of the
// first "Rate" element under the document element's first child element, taken as it is;
// a first child without "Rate" gives an empty text. An answer that is no readable XML, has
// a document type declaration, or whose document element has no child element throws
// ERateAnswer.
std::optional<QString> ParseRate(const QString& answerText);

// A stored rate from its text: digits with either a decimal comma or a decimal point,
// whatever the user's number format; nullopt for anything else (blanks included).
std::optional<double> RateValue(const QString& text);
