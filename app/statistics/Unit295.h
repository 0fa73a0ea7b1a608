// TForm295: the stock movement chart of one product's receipts and issues, each in its own series.
#pragma once

#include "StockMovementChartForm.h"

class TForm295 : public TStockMovementChartForm {
public:
  static constexpr std::string_view FormId = "TForm295";
  TForm295();
};
