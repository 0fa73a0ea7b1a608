// TForm226: the result window of the range statistics of receivables by FIZHI.
#pragma once

#include "RangeResultForm.h"

class TForm226 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm226";
  TForm226();
};
