// TForm316: the range statistics of the document registry by ERKDAT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm316 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm316";
  TForm316();
};
