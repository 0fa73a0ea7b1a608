// TForm241: the result window of the range statistics of payables by FIZHI.
#pragma once

#include "RangeResultForm.h"

class TForm241 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm241";
  TForm241();
};
