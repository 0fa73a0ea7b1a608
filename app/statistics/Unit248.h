// TForm248: the range statistics of payables by MEGFIZ.
#pragma once

#include "RangeStatisticsForm.h"

class TForm248 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm248";
  TForm248();
};
