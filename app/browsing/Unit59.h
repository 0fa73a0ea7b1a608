// TForm59: the search of partners by name.
#pragma once

#include "SearchForm.h"

class TForm59 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm59";
  static const TSearchSpec& Member();
  TForm59();
};
