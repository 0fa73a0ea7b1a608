// TForm85: the search of strict-accounting forms by purchase date.
#pragma once

#include "SearchForm.h"

class TForm85 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm85";
  static const TSearchSpec& Member();
  TForm85();
};
