// TForm283: the range statistics of other claims and obligations by KELT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm283 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm283";
  TForm283();
};
