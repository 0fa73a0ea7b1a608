// TForm80: the search of other claims and liabilities by addressee.
#pragma once

#include "SearchForm.h"

class TForm80 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm80";
  static const TSearchSpec& Member();
  TForm80();
};
