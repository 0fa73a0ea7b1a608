// TForm258: the range statistics of subcontractor performance by KIEGY.
#pragma once

#include "RangeStatisticsForm.h"

class TForm258 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm258";
  TForm258();
};
