// TForm346: the value distribution of low-value assets by type.
#pragma once

#include "ValueDistributionForm.h"

class TForm346 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm346";
  TForm346();
};
