// TForm236: the value distribution of payables by supplier.
#pragma once

#include "ValueDistributionForm.h"

class TForm236 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm236";
  TForm236();
};
