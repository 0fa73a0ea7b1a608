// TForm67: the search of outgoing invoices by delivery note number.
#pragma once

#include "SearchForm.h"

class TForm67 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm67";
  static const TSearchSpec& Member();
  TForm67();
};
