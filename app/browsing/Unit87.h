// TForm87: the search of strict-accounting forms by date of use.
#pragma once

#include "SearchForm.h"

class TForm87 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm87";
  static const TSearchSpec& Member();
  TForm87();
};
