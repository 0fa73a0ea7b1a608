// TForm246: the range statistics of payables by KIEGY.
#pragma once

#include "RangeStatisticsForm.h"

class TForm246 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm246";
  TForm246();
};
