// TForm354: the range statistics of low-value assets by BESZERT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm354 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm354";
  TForm354();
};
