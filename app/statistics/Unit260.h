// TForm260: the range statistics of subcontractor performance by MEGFIZ.
#pragma once

#include "RangeStatisticsForm.h"

class TForm260 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm260";
  TForm260();
};
