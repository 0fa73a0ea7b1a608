// TForm65: the search of outgoing invoices by customer.
#pragma once

#include "SearchForm.h"

class TForm65 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm65";
  static const TSearchSpec& Member();
  TForm65();
};
