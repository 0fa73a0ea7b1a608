// The check digits of tax numbers and bank accounts, over the mask texts as typed.
#include "CheckDigits.h"

#include <gtest/gtest.h>

namespace {

struct TDigitCase {
  const char* Text;
  bool Valid;
};

// The same text with the digit at index changed to another digit.
QString OneDigitChanged(const QString& text, int index) {
  QString changed = text;
  changed[index] = QChar(u'0' + (text[index].unicode() - u'0' + 1) % 10);
  return changed;
}

TEST(CheckDigitsTest, TaxNumbers) {
  const TDigitCase cases[] = {
      {"12345676-1-23", true},   // weighted sum 144, check digit 6
      {"12345675-1-23", false},  // wrong check digit
      {"00000000-0-00", true},   // a sum ending in 0 needs 0
      {"00000005-0-00", false},  // ... and nothing else
      {"12345676- -23", false},  // position 10 blank
      {"12345676-1- 3", false},  // position 12 blank
      {"1234567 -1-23", false},  // the check digit blank
      {"12345676-1-2", false},   // too short
      {"12345676-1-234", false}, // too long
      {"", false},
  };
  for (const TDigitCase& c : cases)
    EXPECT_EQ(CheckTaxNumber(QString::fromUtf8(c.Text)), c.Valid) << c.Text;
  const QString valid = "12345676-1-23";
  for (int i : {0, 3, 6, 7})
    EXPECT_FALSE(CheckTaxNumber(OneDigitChanged(valid, i))) << i;
}

TEST(CheckDigitsTest, BankAccounts) {
  const TDigitCase cases[] = {
      {"11773016-12345676-        ", true},  // 16 digits: group sums 74 and 144
      {"11773016-12345678-12345674", true},  // 24 digits: sum of the last 15 is 296
      {"11773016-12345678-12345   ", false}, // group 3 only in part
      {"11773016-12345678-1       ", false},
      {"        -12345676-12345674", false}, // group 1 blank
      {"11773016-        -12345674", false}, // group 2 blank
      {"11773016-1234567 -        ", false},
      {"11773017-12345676-        ", false}, // group 1 checked first
      {"11773016-12345676-       ", false},  // too short
      {"11773016 12345676         ", false}, // no dashes
  };
  for (const TDigitCase& c : cases)
    EXPECT_EQ(CheckBankAccountNumber(QString::fromUtf8(c.Text)), c.Valid) << c.Text;
  for (const char* text : {"11773016-12345676-        ", "11773016-12345678-12345674"}) {
    const QString valid = QString::fromLatin1(text);
    for (int i : {0, 7, 9, 16, 18, 25}) {
      if (valid[i] == u' ') continue;
      EXPECT_FALSE(CheckBankAccountNumber(OneDigitChanged(valid, i))) << text << " " << i;
    }
  }
}

} // namespace
