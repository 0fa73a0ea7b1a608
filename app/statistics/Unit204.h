// TForm204: the value distribution of outgoing invoices by payment method.
#pragma once

#include "ValueDistributionForm.h"

class TForm204 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm204";
  TForm204();
};
