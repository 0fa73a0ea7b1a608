// TForm251: the value distribution of subcontractor performance by partner.
#pragma once

#include "ValueDistributionForm.h"

class TForm251 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm251";
  TForm251();
};
