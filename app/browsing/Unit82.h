// TForm82: the search of strict-accounting forms by serial number.
#pragma once

#include "SearchForm.h"

class TForm82 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm82";
  static const TSearchSpec& Member();
  TForm82();
};
