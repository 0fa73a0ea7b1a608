// TForm217: the result window of the range statistics of outgoing invoices by SUMBR.
#pragma once

#include "RangeResultForm.h"

class TForm217 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm217";
  TForm217();
};
