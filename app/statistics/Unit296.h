// TForm296: the stock movement chart of one product's stock after each of its movements.
#pragma once

#include "StockMovementChartForm.h"

class TForm296 : public TStockMovementChartForm {
public:
  static constexpr std::string_view FormId = "TForm296";
  TForm296();
};
