// TForm240: the range statistics of payables by FIZHI.
#pragma once

#include "RangeStatisticsForm.h"

class TForm240 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm240";
  TForm240();
};
