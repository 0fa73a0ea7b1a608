/*
 * Checks the two steps from the service's answer text to a number: ParseRate takes the rate text
 * out of the XML, and RateValue converts such a text. Both run from tables of cases, without a
 * window or a network.
 */
#include "RateAnswer.h"

#include <gtest/gtest.h>

namespace {

// nullopt expected: no rate; error: ERateAnswer.
struct TParseCase {
  const char* answer;
  // nullopt and "" differ: nullopt is an answer with no day at all, "" a first day that holds no
  // rate, even when a later day has one.
  std::optional<const char*> rate;
  bool error;
};

TEST(RateAnswerTest, ParseRateReadsTheFirstRateOfTheFirstDay) {
  const TParseCase cases[] = {
      {"<MNBExchangeRates><Day date=\"2015-08-10\"><Rate unit=\"1\" curr=\"EUR\">310,98</Rate>"
       "</Day></MNBExchangeRates>",
       "310,98", false},
      {"<MNBExchangeRates>\r\n  <Day date=\"2015-08-10\">\r\n    <Rate curr=\"JPY\" "
       "unit=\"100\">225,17</Rate>\r\n    <Rate>1</Rate>\r\n  </Day>\r\n</MNBExchangeRates>",
       "225,17", false},
      {"<MNBExchangeRates />", std::nullopt, false},
      {"<MNBExchangeRates/>", std::nullopt, true},
      {"<MNBExchangeRates><Day date=\"2015-08-10\"/></MNBExchangeRates>", "", false},
      {"<MNBExchangeRates><Day><Other>1</Other></Day><Day><Rate>2</Rate></Day></MNBExchangeRates>",
       "", false},
      {"<!DOCTYPE MNBExchangeRates [<!ENTITY r \"999,99\">]>"
       "<MNBExchangeRates><Day><Rate>&r;</Rate></Day></MNBExchangeRates>",
       std::nullopt, true},
      {"<MNBExchangeRates><Day><Rate>1</Rate></Day>", std::nullopt, true},
      {"Server Error", std::nullopt, true},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.answer);
    if (c.error) {
      EXPECT_THROW(ParseRate(QString::fromUtf8(c.answer)), ERateAnswer);
      continue;
    }
    const std::optional<QString> rate = ParseRate(QString::fromUtf8(c.answer));
    // Fatal, because the lines below dereference c.rate whenever a rate was returned.
    ASSERT_EQ(rate.has_value(), c.rate.has_value());
    if (rate) {
      EXPECT_EQ(*rate, QString::fromUtf8(*c.rate));
    }
  }
}

// A comma or point needs digits on both sides; signs, exponents, blanks and a second separator
// give nullopt, so "1 000,5" is refused and not read as 1.
TEST(RateAnswerTest, RateTextsConvertWithCommaOrPointOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"310,98", 310.98},        {"310.98", 310.98},
      {"0,0345", 0.0345},        {"225", 225.0},
      {"1,2,3", std::nullopt},   {"", std::nullopt},
      {" 310,98", std::nullopt}, {"-1", std::nullopt},
      {"3e5", std::nullopt},     {",5", std::nullopt},
      {"5,", std::nullopt},      {"1 000,5", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RateValue(QString::fromUtf8(text)), value);
  }
}

} // namespace
