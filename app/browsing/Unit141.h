// TForm141: the order of the outgoing invoices.
#pragma once

#include "SortOrderForm.h"

class TForm141 : public TSortOrderForm {
public:
  static constexpr std::string_view FormId = "TForm141";
  static const TSortOrderSpec& Member();
  TForm141();
};
