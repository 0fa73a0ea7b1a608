// TForm350: the range statistics of low-value assets by HVETKELT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm350 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm350";
  TForm350();
};
