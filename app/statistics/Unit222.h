// TForm222: the range statistics of receivables by SZLAKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm222 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm222";
  TForm222();
};
