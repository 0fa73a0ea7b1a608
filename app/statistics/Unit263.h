// TForm263: the value distribution of other claims and obligations by kind (claim or obligation).
#pragma once

#include "ValueDistributionForm.h"

class TForm263 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm263";
  TForm263();
};
