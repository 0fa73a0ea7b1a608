// TForm237: the value distribution of payables by payment method.
#pragma once

#include "ValueDistributionForm.h"

class TForm237 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm237";
  TForm237();
};
