// TForm300: the range statistics of products by AKTK.
#pragma once

#include "RangeStatisticsForm.h"

class TForm300 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm300";
  TForm300();
};
