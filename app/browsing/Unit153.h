// TForm153: the order of the products.
#pragma once

#include "SortOrderForm.h"

class TForm153 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm153";
  static const TSortOrderSpec& Member();
  TForm153();
};
