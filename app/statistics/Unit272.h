// TForm272: the range statistics of incoming invoices by TKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm272 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm272";
  TForm272();
};
