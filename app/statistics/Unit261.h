// TForm261: the result window of the range statistics of subcontractor performance by MEGFIZ.
#pragma once

#include "RangeResultForm.h"

class TForm261 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm261";
  TForm261();
};
