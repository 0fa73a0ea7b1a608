// TForm252: the range statistics of subcontractor performance by SZLAKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm252 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm252";
  TForm252();
};
