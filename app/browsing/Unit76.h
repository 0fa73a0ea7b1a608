// TForm76: the search of subcontractor performances by partner.
#pragma once

#include "SearchForm.h"

class TForm76 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm76";
  static const TSearchSpec& Member();
  TForm76();
};
