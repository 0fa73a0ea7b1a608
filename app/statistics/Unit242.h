// TForm242: the range statistics of payables by SUMBR.
#pragma once

#include "RangeStatisticsForm.h"

class TForm242 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm242";
  TForm242();
};
