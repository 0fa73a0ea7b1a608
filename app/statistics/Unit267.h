// TForm267: the value distribution of incoming invoices by payment method.
#pragma once

#include "ValueDistributionForm.h"

class TForm267 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm267";
  TForm267();
};
