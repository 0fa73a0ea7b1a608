// TForm212: the range statistics of outgoing invoices by SUMNETT.
#pragma once

#include "RangeStatisticsForm.h"

class TForm212 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm212";
  TForm212();
};
