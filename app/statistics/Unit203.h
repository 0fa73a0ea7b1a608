// TForm203: the value distribution of outgoing invoices by customer.
#pragma once

#include "ValueDistributionForm.h"

class TForm203 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm203";
  TForm203();
};
