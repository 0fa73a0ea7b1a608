// TForm243: the result window of the range statistics of payables by SUMBR.
#pragma once

#include "RangeResultForm.h"

class TForm243 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm243";
  TForm243();
};
