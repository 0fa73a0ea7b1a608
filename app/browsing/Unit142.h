// TForm142: the order of the receivables.
#pragma once

#include "SortOrderForm.h"

class TForm142 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm142";
  static const TSortOrderSpec& Member();
  TForm142();
};
