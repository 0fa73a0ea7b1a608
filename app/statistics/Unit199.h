// TForm199: the value distribution of partners by type.
#pragma once

#include "ValueDistributionForm.h"

class TForm199 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm199";
  TForm199();
};
