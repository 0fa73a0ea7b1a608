// TForm232: the result window of the range statistics of receivables by KIEGY.
#pragma once

#include "RangeResultForm.h"

class TForm232 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm232";
  TForm232();
};
