// TForm264: the value distribution of other claims and obligations by addressee.
#pragma once

#include "ValueDistributionForm.h"

class TForm264 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm264";
  TForm264();
};
