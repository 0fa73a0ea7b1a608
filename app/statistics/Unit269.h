// TForm269: the range statistics of incoming invoices by SZLAKELET.
#pragma once

#include "RangeStatisticsForm.h"

class TForm269 : public TRangeStatisticsForm {
public:
  static constexpr std::string_view FormId = "TForm269";
  TForm269();
};
