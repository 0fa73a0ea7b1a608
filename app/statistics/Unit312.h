// TForm312: the value distribution of registry by further recipient.
#pragma once

#include "ValueDistributionForm.h"

class TForm312 : public TValueDistributionForm {
public:
  static constexpr std::string_view FormId = "TForm312";
  TForm312();
};
