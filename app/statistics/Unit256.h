// TForm256: the range statistics of subcontractor performance by SUMAFA.
#pragma once

#include "RangeStatisticsForm.h"

class TForm256 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm256";
  TForm256();
};
