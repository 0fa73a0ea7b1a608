// TForm205: the value distribution of outgoing invoices by trader id.
#pragma once

#include "ValueDistributionForm.h"

class TForm205 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm205";
  TForm205();
};
