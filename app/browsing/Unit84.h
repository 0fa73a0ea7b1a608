// TForm84: the search of strict-accounting forms by form code.
#pragma once

#include "SearchForm.h"

class TForm84 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm84";
  static const TSearchSpec& Member();
  TForm84();
};
