// TForm94: the search of registry entries by antecedent.
#pragma once

#include "SearchForm.h"

class TForm94 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm94";
  static const TSearchSpec& Member();
  TForm94();
};
