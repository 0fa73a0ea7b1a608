// TForm66: the search of outgoing invoices by order number.
#pragma once

#include "SearchForm.h"

class TForm66 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm66";
  static const TSearchSpec& Member();
  TForm66();
};
