// TForm61: the search of incoming invoices by supplier.
#pragma once

#include "SearchForm.h"

class TForm61 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm61";
  static const TSearchSpec& Member();
  TForm61();
};
