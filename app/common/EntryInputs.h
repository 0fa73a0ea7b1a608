// The character tests and the shading of the entry forms' inputs.
#pragma once

#include <QString>

class QColor;
class QWidget;

// A date typed through the "9999.99.99" mask: each of its first ten characters is a digit
// or a point (a blank left in a place fails; the calendar is not consulted, so 2015.13.45
// passes). A text shorter than ten characters fails.
bool IsDateCharacters(const QString& text);
// The "9999.99.99" mask's text when nothing is typed into it.
inline const QString EmptyDate = QStringLiteral("    .  .  ");
// Every character a digit "0" to "9" (the empty text passes).
bool IsDigitText(const QString& text);
// The background of an input: the info-tip colour marks a mandatory field, sky-blue one
// that the program fills.
void ShadeInput(QWidget& input, const QColor& colour);
