// TForm229: the range statistics of receivables by SUMAFA.
#pragma once

#include "RangeStatisticsForm.h"

class TForm229 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm229";
  TForm229();
};
