// TForm265: the value distribution of incoming invoices by supplier.
#pragma once

#include "ValueDistributionForm.h"

class TForm265 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm265";
  TForm265();
};
