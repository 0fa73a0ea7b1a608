// TForm71: the search of payables by invoice number.
#pragma once

#include "SearchForm.h"

class TForm71 : public TSearchForm {
public:
  static constexpr std::string_view FormId = "TForm71";
  static const TSearchSpec& Member();
  TForm71();
};
