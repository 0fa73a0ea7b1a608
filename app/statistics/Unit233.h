// TForm233: the range statistics of receivables by MEGFIZ.
#pragma once

#include "RangeStatisticsForm.h"

class TForm233 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm233";
  TForm233();
};
