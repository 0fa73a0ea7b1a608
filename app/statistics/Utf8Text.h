#pragma once

#include <QString>

#include <string_view>

// A form parameter table's UTF-8 text (a caption, a title, a field label) as a QString.
inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
