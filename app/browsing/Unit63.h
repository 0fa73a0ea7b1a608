// TForm63: the search of incoming invoices by delivery note number.
#pragma once

#include "SearchForm.h"

class TForm63 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm63";
  static const TSearchSpec& Member();
  TForm63();
};
