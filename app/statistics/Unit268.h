// TForm268: the value distribution of incoming invoices by trader id.
#pragma once

#include "ValueDistributionForm.h"

class TForm268 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm268";
  TForm268();
};

// The name the menu spells in lower case.
using Tform268 = TForm268;
