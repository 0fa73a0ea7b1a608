// TForm202: the value distribution of partners by settlement.
#pragma once

#include "ValueDistributionForm.h"

class TForm202 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm202";
  TForm202();
};
