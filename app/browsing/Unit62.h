// TForm62: the search of incoming invoices by order number.
#pragma once

#include "SearchForm.h"

class TForm62 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm62";
  static const TSearchSpec& Member();
  TForm62();
};
