// TForm294: the stock movement chart of one product's issues.
#pragma once

#include "StockMovementChartForm.h"

class TForm294 : public TStockMovementChartForm {
public:
  static constexpr std::string_view FormId = "TForm294";
  TForm294();
};
