// TForm64: the search of outgoing invoices by invoice number.
#pragma once

#include "SearchForm.h"

class TForm64 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm64";
  static const TSearchSpec& Member();
  TForm64();
};
