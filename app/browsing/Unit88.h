// TForm88: the search of strict-accounting forms by scrapping date.
#pragma once

#include "SearchForm.h"

class TForm88 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm88";
  static const TSearchSpec& Member();
  TForm88();
};
