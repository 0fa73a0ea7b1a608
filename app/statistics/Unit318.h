// TForm318: the range statistics of the document registry by TOVDAT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm318 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm318";
  TForm318();
};
