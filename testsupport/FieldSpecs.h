// Column specifications of the flat interface, for tests: the name, type, parameter and
// option bits of a column, its select-or-link text and its range or formula, the texts
// given as UTF-8 and cut to their fields.
#pragma once

#include "AnsiCodePage.h"
#include "QvlInterface.h"

#include <algorithm>
#include <cstddef>
#include <string>

// A UTF-8 text as the interface's wide text.
inline std::u16string U(const std::string& text) {
  return Utf8ToWide(text);
}

template <size_t N> void FillSpecText(char16_t (&field)[N], const std::string& utf8) {
  const std::u16string text = Utf8ToWide(utf8);
  std::fill_n(field, N, char16_t(0));
  std::copy_n(text.data(), std::min(text.size(), N - 1), field);
}

inline TQvlFieldSpec MakeFieldSpec(const std::string& name, int16_t type, int32_t param,
                                   uint8_t options, const std::string& selectOrLink = "",
                                   const std::string& rangeOrFormula = "") {
  TQvlFieldSpec f{};
  FillSpecText(f.Name, name);
  f.FldType = type;
  f.Param = param;
  f.Options = options;
  FillSpecText(f.SelectOrLink, selectOrLink);
  FillSpecText(f.RangeOrFormula, rangeOrFormula);
  return f;
}
