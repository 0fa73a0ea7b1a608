// TForm348: the range statistics of low-value assets by BESZKELT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm348 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm348";
  TForm348();
};
