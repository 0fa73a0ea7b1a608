// TForm231: the range statistics of receivables by KIEGY.
#pragma once

#include "RangeStatisticsForm.h"

class TForm231 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm231";
  TForm231();
};
