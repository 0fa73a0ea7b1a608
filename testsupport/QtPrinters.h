// How GoogleTest shows Qt's values in a failed expectation: a QString as its text in
// quotes. For tests with and without the GUI test kit alike.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
