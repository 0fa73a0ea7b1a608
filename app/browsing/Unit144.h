// TForm144: the order of the subcontractor performances.
#pragma once

#include "SortOrderForm.h"

class TForm144 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm144";
  static const TSortOrderSpec& Member();
  TForm144();
};
