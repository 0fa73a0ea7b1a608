// TForm313: the value distribution of registry by keeping time.
#pragma once

#include "ValueDistributionForm.h"

class TForm313 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm313";
  TForm313();
};
