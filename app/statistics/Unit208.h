// TForm208: the range statistics of outgoing invoices by TKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm208 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm208";
  TForm208();
};
