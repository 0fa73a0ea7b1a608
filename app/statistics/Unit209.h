// TForm209: the result window of the range statistics of outgoing invoices by TKELET.
#pragma once

#include "RangeResultForm.h"

class TForm209 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm209";
  TForm209();
};
