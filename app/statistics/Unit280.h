// TForm280: the range statistics of incoming invoices by SUMBR.
#pragma once

#include "RangeStatisticsForm.h"

class TForm280 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm280";
  TForm280();
};
