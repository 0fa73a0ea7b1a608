// TForm155: the order of the registry entries.
#pragma once

#include "SortOrderForm.h"

class TForm155 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm155";
  static const TSortOrderSpec& Member();
  TForm155();
};
