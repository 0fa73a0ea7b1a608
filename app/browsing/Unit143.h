// TForm143: the order of the payables.
#pragma once

#include "SortOrderForm.h"

class TForm143 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm143";
  static const TSortOrderSpec& Member();
  TForm143();
};
