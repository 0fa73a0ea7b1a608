// TForm221: the value distribution of receivables by payment method.
#pragma once

#include "ValueDistributionForm.h"

class TForm221 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm221";
  TForm221();
};
