// TForm266: the share pie of the invoice windows: count, net, VAT and gross sums.
#pragma once

#include "ShareChartForm.h"

class TForm266 : public TShareChartForm {
public:
  static constexpr std::string_view FormId = "TForm266";
  TForm266();
};
