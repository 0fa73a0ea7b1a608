// TForm315: the value distribution of registry by file.
#pragma once

#include "ValueDistributionForm.h"

class TForm315 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm315";
  TForm315();
};
