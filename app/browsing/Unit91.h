// TForm91: the search of registry entries by title.
#pragma once

#include "SearchForm.h"

class TForm91 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm91";
  static const TSearchSpec& Member();
  TForm91();
};
