// TForm69: the search of receivables by invoice date.
#pragma once

#include "SearchForm.h"

class TForm69 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm69";
  static const TSearchSpec& Member();
  TForm69();
};
