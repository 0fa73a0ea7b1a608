// TForm234: the result window of the range statistics of receivables by MEGFIZ.
#pragma once

#include "RangeResultForm.h"

class TForm234 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm234";
  TForm234();
};
