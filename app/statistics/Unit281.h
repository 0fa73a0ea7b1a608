// TForm281: the result window of the range statistics of incoming invoices by SUMBR.
#pragma once

#include "RangeResultForm.h"

class TForm281 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm281";
  TForm281();
};
