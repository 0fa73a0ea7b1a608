// TForm345: the order in which the low-value asset register is walked.
#pragma once

#include "SortOrderForm.h"

class TForm345 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm345";
  static const TSortOrderSpec& Member();
  TForm345();
};
