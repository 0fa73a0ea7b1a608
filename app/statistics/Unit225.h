// TForm225: the range statistics of receivables by FIZHI.
#pragma once

#include "RangeStatisticsForm.h"

class TForm225 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm225";
  TForm225();
};
