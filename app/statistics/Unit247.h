// TForm247: the result window of the range statistics of payables by KIEGY.
#pragma once

#include "RangeResultForm.h"

class TForm247 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm247";
  TForm247();
};
