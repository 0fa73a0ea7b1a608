// TForm285: the range statistics of other claims and obligations by ERTEK.
#pragma once

#include "RangeStatisticsForm.h"

class TForm285 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm285";
  TForm285();
};
