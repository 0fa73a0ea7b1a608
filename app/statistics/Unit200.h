// TForm200: the value distribution of partners by country.
#pragma once

#include "ValueDistributionForm.h"

class TForm200 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm200";
  TForm200();
};
