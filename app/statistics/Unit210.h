// TForm210: the range statistics of outgoing invoices by FIZHI.
#pragma once

#include "RangeStatisticsForm.h"

class TForm210 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm210";
  TForm210();
};
