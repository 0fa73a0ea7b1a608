// TForm297: the value distribution of products by type.
#pragma once

#include "ValueDistributionForm.h"

class TForm297 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm297";
  TForm297();
};
