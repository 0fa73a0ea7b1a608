// TForm89: the search of registry entries by registry number.
#pragma once

#include "SearchForm.h"

class TForm89 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm89";
  static const TSearchSpec& Member();
  TForm89();
};
