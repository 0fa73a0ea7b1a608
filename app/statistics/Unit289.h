// TForm289: the range statistics of other claims and obligations by MEGFIZ.
#pragma once

#include "RangeStatisticsForm.h"

class TForm289 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm289";
  TForm289();
};
