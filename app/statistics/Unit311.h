// TForm311: the value distribution of registry by subject.
#pragma once

#include "ValueDistributionForm.h"

class TForm311 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm311";
  TForm311();
};
