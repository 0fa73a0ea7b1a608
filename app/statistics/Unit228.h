// TForm228: the result window of the range statistics of receivables by SUMBR.
#pragma once

#include "RangeResultForm.h"

class TForm228 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm228";
  TForm228();
};
