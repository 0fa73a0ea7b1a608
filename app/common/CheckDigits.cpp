/*
 * Validates tax and bank account numbers by their layout first and their check digits second. That
 * order matters: the digit arithmetic assumes that each place it reads exists and holds a digit.
 */
#include "CheckDigits.h"

#include <initializer_list>
#include <utility>

namespace {

bool IsDigitAt(const QString& text, int index) {
  const QChar c = text[index];
  return c >= u'0' && c <= u'9';
}

// The check digit of the digits at positions (0-based), weighted 9, 7, 3, 1 over and over.
int CheckDigitOf(const QString& text, std::initializer_list<std::pair<int, int>> runs) {
  static constexpr int Weights[] = {9, 7, 3, 1};
  int sum = 0, n = 0;
  // The weight counter n runs on across the runs; it does not restart at each one.
  for (const auto& [from, to] : runs)
    for (int i = from; i <= to; ++i)
      sum += (text[i].unicode() - u'0') * Weights[n++ % 4];
  // For 1234567 the weighted sum is 144, so the check digit is 6. The outer remainder turns 10
  // into 0 when the sum ends in 0.
  return (10 - sum % 10) % 10;
}

int DigitAt(const QString& text, int index) {
  return text[index].unicode() - u'0';
}

// Counts the places of [from, to] that are blank; false when one holds neither a digit nor
// a blank.
bool CountBlanks(const QString& text, int from, int to, int& blanks) {
  blanks = 0;
  for (int i = from; i <= to; ++i) {
    if (text[i] == u' ')
      ++blanks;
    else if (!IsDigitAt(text, i))
      return false;
  }
  return true;
}

} // namespace

bool CheckTaxNumber(const QString& text) {
  if (text.size() != 13 || text[8] != u'-' || text[10] != u'-') return false;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12})
    if (!IsDigitAt(text, i)) return false;
  return DigitAt(text, 7) == CheckDigitOf(text, {{0, 6}});
}

bool CheckBankAccountNumber(const QString& text) {
  if (text.size() != 26 || text[8] != u'-' || text[17] != u'-') return false;
  int blanks1 = 0, blanks2 = 0, blanks3 = 0;
  if (!CountBlanks(text, 0, 7, blanks1) || !CountBlanks(text, 9, 16, blanks2) ||
      !CountBlanks(text, 18, 25, blanks3))
    return false;
  // A third group with 1 to 7 blanks is half filled and belongs to neither account length.
  if (blanks1 != 0 || blanks2 != 0 || (blanks3 > 0 && blanks3 < 8)) return false;
  if (DigitAt(text, 7) != CheckDigitOf(text, {{0, 6}})) return false;
  if (blanks3 == 8) return DigitAt(text, 16) == CheckDigitOf(text, {{9, 15}});
  return DigitAt(text, 25) == CheckDigitOf(text, {{9, 16}, {18, 24}});
}
