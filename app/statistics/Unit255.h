// TForm255: the result window of the range statistics of subcontractor performance by SUMBR.
#pragma once

#include "RangeResultForm.h"

class TForm255 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm255";
  TForm255();
};
