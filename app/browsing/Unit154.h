// TForm154: the order of the stock movements.
#pragma once

#include "SortOrderForm.h"

class TForm154 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm154";
  static const TSortOrderSpec& Member();
  TForm154();
};
