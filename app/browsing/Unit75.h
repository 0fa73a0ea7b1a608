// TForm75: the search of subcontractor performances by invoice date.
#pragma once

#include "SearchForm.h"

class TForm75 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm75";
  static const TSearchSpec& Member();
  TForm75();
};
