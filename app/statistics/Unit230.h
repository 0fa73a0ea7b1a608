// TForm230: the result window of the range statistics of receivables by SUMAFA.
#pragma once

#include "RangeResultForm.h"

class TForm230 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm230";
  TForm230();
};
