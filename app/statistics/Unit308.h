// TForm308: the value distribution of registry by type.
#pragma once

#include "ValueDistributionForm.h"

class TForm308 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm308";
  TForm308();
};
