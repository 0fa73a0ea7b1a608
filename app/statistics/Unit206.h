// TForm206: the range statistics of outgoing invoices by SZLAKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm206 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm206";
  TForm206();
};
