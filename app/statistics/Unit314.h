// TForm314: the value distribution of registry by way of forwarding.
#pragma once

#include "ValueDistributionForm.h"

class TForm314 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm314";
  TForm314();
};
