// TForm310: the value distribution of registry by way of arrival.
#pragma once

#include "ValueDistributionForm.h"

class TForm310 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm310";
  TForm310();
};
