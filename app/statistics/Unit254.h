// TForm254: the range statistics of subcontractor performance by SUMBR.
#pragma once

#include "RangeStatisticsForm.h"

class TForm254 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm254";
  TForm254();
};
