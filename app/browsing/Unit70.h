// TForm70: the search of receivables by customer.
#pragma once

#include "SearchForm.h"

class TForm70 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm70";
  static const TSearchSpec& Member();
  TForm70();
};
