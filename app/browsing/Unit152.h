// TForm152: the order of the strict-accounting forms.
#pragma once

#include "SortOrderForm.h"

class TForm152 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm152";
  static const TSortOrderSpec& Member();
  TForm152();
};
