/*
 * Works in two separate steps: an answer's XML becomes a rate text, and a rate text becomes a
 * number only when it is to be stored.
 */
#include "RateAnswer.h"

#include "SafeXml.h"

#include <charconv>

std::optional<QString> ParseRate(const QString& answerText) {
  if (answerText == u"<MNBExchangeRates />") return std::nullopt;
  std::unique_ptr<TXmlElement> root;
  try {
    root = ReadXmlDocument(answerText);
  } catch (const EXmlError& e) {
    throw ERateAnswer(e.what());
  }
  const TXmlElement* day = root->FirstChild();
  if (!day) throw ERateAnswer("A válasz dokumentumeleme üres.");
  const TXmlElement* rate = day->Child(u"Rate");
  return rate ? rate->Text : QString();
}

std::optional<double> RateValue(const QString& text) {
  std::string digits = text.toStdString();
  int separators = 0;
  for (char& c : digits) {
    if (c == ',' || c == '.') {
      // from_chars knows only the decimal point, whatever the locale, so a comma is rewritten
      // before the conversion.
      c = '.';
      ++separators;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  // "345,67" passes as 345.67, while ",5", "5." and "1.234,5" give nullopt: there is no thousands
  // separator.
  if (digits.empty() || separators > 1 || digits.front() == '.' || digits.back() == '.')
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}
