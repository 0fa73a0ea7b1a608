// TForm309: the value distribution of registry by direction.
#pragma once

#include "ValueDistributionForm.h"

class TForm309 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm309";
  TForm309();
};
