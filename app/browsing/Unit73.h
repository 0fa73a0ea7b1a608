// TForm73: the search of payables by supplier.
#pragma once

#include "SearchForm.h"

class TForm73 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm73";
  static const TSearchSpec& Member();
  TForm73();
};
