// TForm74: the search of subcontractor performances by invoice number.
#pragma once

#include "SearchForm.h"

class TForm74 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm74";
  static const TSearchSpec& Member();
  TForm74();
};
