// TForm238: the range statistics of payables by SZLAKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm238 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm238";
  TForm238();
};
