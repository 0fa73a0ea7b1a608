// TForm81: the search of other claims and liabilities by date.
#pragma once

#include "SearchForm.h"

class TForm81 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm81";
  static const TSearchSpec& Member();
  TForm81();
};
