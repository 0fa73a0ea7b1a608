// TForm214: the range statistics of outgoing invoices by SUMAFA.
#pragma once

#include "RangeStatisticsForm.h"

class TForm214 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm214";
  TForm214();
};
