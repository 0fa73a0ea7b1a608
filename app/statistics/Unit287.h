// TForm287: the range statistics of other claims and obligations by KIEGY.
#pragma once

#include "RangeStatisticsForm.h"

class TForm287 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm287";
  TForm287();
};
