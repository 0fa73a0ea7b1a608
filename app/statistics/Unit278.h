// TForm278: the range statistics of incoming invoices by SUMAFA.
#pragma once

#include "RangeStatisticsForm.h"

class TForm278 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm278";
  TForm278();
};
