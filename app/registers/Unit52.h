// TForm52 and TForm54: the cancellation of a goods in and of a goods out, shown by the
// movement picker TForm51 on its current movement (see TStockCancelForm).
#pragma once

#include "StockCancelForm.h"

#include <string_view>

class TForm52 : public TStockCancelForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm52";
  TForm52();
};

class TForm54 : public TStockCancelForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm54";
  TForm54();
};
