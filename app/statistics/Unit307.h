// TForm307: the value distribution of registry by partner.
#pragma once

#include "ValueDistributionForm.h"

class TForm307 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm307";
  TForm307();
};
