// TForm275: the result window of the range statistics of incoming invoices by FIZHI.
#pragma once

#include "RangeResultForm.h"

class TForm275 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm275";
  TForm275();
};
