// TForm304: the range statistics of products by KERT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm304 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm304";
  TForm304();
};
