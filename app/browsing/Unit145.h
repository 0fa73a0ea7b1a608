// TForm145: the order of the other claims and liabilities.
#pragma once

#include "SortOrderForm.h"

class TForm145 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm145";
  static const TSortOrderSpec& Member();
  TForm145();
};
