// TForm140: the order of the incoming invoices.
#pragma once

#include "SortOrderForm.h"

class TForm140 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm140";
  static const TSortOrderSpec& Member();
  TForm140();
};
