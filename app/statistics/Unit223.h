// TForm223: the result window of the range statistics of receivables by SZLAKELET.
#pragma once

#include "RangeResultForm.h"

class TForm223 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm223";
  TForm223();
};
