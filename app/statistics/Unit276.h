// TForm276: the range statistics of incoming invoices by SUMNETT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm276 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm276";
  TForm276();
};
