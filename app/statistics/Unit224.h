// TForm224: the range bar chart of the claims and assets runs: count, VAT and gross sums,
// or the count and the one sum of a single-sum run.
#pragma once

#include "RangeBarChartForm.h"

class TForm224 : public TRangeBarChartForm {
public:
  static constexpr std::string_view FormId = "TForm224";
  TForm224();
};
