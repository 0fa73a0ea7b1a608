// TForm215: the result window of the range statistics of outgoing invoices by SUMAFA.
#pragma once

#include "RangeResultForm.h"

class TForm215 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm215";
  TForm215();
};
