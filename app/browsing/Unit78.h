// TForm78: the search of other claims and liabilities by document number.
#pragma once

#include "SearchForm.h"

class TForm78 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm78";
  static const TSearchSpec& Member();
  TForm78();
};
