// TForm271: the range bar chart of the invoice runs: count, net, VAT and gross sums.
#pragma once

#include "RangeBarChartForm.h"

class TForm271 : public TRangeBarChartForm {
public:
  static constexpr std::string_view FormId = "TForm271";
  TForm271();
};
