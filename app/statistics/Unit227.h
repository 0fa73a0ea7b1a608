// TForm227: the range statistics of receivables by SUMBR.
#pragma once

#include "RangeStatisticsForm.h"

class TForm227 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm227";
  TForm227();
};
