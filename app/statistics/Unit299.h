// TForm299: the value distribution of products by maker.
#pragma once

#include "ValueDistributionForm.h"

class TForm299 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm299";
  TForm299();
};
