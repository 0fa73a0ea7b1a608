// TForm90: the search of registry entries by keyword.
#pragma once

#include "SearchForm.h"

class TForm90 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm90";
  static const TSearchSpec& Member();
  TForm90();
};
