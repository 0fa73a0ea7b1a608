// TForm245: the result window of the range statistics of payables by SUMAFA.
#pragma once

#include "RangeResultForm.h"

class TForm245 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm245";
  TForm245();
};
