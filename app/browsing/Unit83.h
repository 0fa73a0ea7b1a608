// TForm83: the search of strict-accounting forms by form name.
#pragma once

#include "SearchForm.h"

class TForm83 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm83";
  static const TSearchSpec& Member();
  TForm83();
};
