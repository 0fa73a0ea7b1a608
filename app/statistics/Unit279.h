// TForm279: the result window of the range statistics of incoming invoices by SUMAFA.
#pragma once

#include "RangeResultForm.h"

class TForm279 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm279";
  TForm279();
};
