// TForm216: the range statistics of outgoing invoices by SUMBR.
#pragma once

#include "RangeStatisticsForm.h"

class TForm216 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm216";
  TForm216();
};
