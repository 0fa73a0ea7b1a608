// TForm211: the result window of the range statistics of outgoing invoices by FIZHI.
#pragma once

#include "RangeResultForm.h"

class TForm211 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm211";
  TForm211();
};
