// TForm86: the search of strict-accounting forms by date taken into use.
#pragma once

#include "SearchForm.h"

class TForm86 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm86";
  static const TSearchSpec& Member();
  TForm86();
};
