// TForm72: the search of payables by invoice date.
#pragma once

#include "SearchForm.h"

class TForm72 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm72";
  static const TSearchSpec& Member();
  TForm72();
};
