/*
 * Tests typed text one character at a time and tints inputs for the entry forms; no state is kept
 * between calls.
 */
#include "EntryInputs.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace {
bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}
} // namespace

bool IsDateCharacters(const QString& text) {
  if (text.size() < 10) return false;
  for (int i = 0; i < 10; ++i)
    if (!IsDigit(text[i]) && text[i] != u'.') return false;
  return true;
}

bool IsDigitText(const QString& text) {
  for (QChar c : text)
    if (!IsDigit(c)) return false;
  return true;
}

void ShadeInput(QWidget& input, const QColor& colour) {
  QPalette palette = input.palette();
  // Base is the background role of text entry widgets; the other palette colours stay as they
  // were.
  palette.setColor(QPalette::Base, colour);
  input.setPalette(palette);
}
