// TForm68: the search of receivables by invoice number.
#pragma once

#include "SearchForm.h"

class TForm68 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm68";
  static const TSearchSpec& Member();
  TForm68();
};
