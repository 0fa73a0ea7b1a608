// TForm352: the range statistics of low-value assets by KIVEZDAT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm352 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm352";
  TForm352();
};
