// TForm77: the search of subcontractor performances by contract number.
#pragma once

#include "SearchForm.h"

class TForm77 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm77";
  static const TSearchSpec& Member();
  TForm77();
};
