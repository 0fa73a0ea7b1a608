// TForm293: the stock movement chart of one product's receipts.
#pragma once

#include "StockMovementChartForm.h"

class TForm293 : public TStockMovementChartForm {
public:
  static constexpr std::string_view FormId = "TForm293";
  TForm293();
};
