// TForm79: the search of other claims and liabilities by name.
#pragma once

#include "SearchForm.h"

class TForm79 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm79";
  static const TSearchSpec& Member();
  TForm79();
};
