// TForm244: the range statistics of payables by SUMAFA.
#pragma once

#include "RangeStatisticsForm.h"

class TForm244 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm244";
  TForm244();
};
