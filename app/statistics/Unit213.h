// TForm213: the result window of the range statistics of outgoing invoices by SUMNETT.
#pragma once

#include "RangeResultForm.h"

class TForm213 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm213";
  TForm213();
};
