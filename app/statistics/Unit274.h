// TForm274: the range statistics of incoming invoices by FIZHI.
#pragma once

#include "RangeStatisticsForm.h"

class TForm274 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm274";
  TForm274();
};
