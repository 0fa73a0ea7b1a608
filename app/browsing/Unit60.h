// TForm60: the search of incoming invoices by invoice number.
#pragma once

#include "SearchForm.h"

class TForm60 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm60";
  static const TSearchSpec& Member();
  TForm60();
};
