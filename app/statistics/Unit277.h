// TForm277: the result window of the range statistics of incoming invoices by SUMNETT.
#pragma once

#include "RangeResultForm.h"

class TForm277 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm277";
  TForm277();
};
