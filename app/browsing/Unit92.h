// TForm92: the search of registry entries by subject.
#pragma once

#include "SearchForm.h"

class TForm92 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm92";
  static const TSearchSpec& Member();
  TForm92();
};
