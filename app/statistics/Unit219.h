// TForm219: the value distribution of receivables by customer.
#pragma once

#include "ValueDistributionForm.h"

class TForm219 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm219";
  TForm219();
};
