// TForm347: the value distribution of low-value assets by place of use.
#pragma once

#include "ValueDistributionForm.h"

class TForm347 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm347";
  TForm347();
};
