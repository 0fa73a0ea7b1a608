// TForm273: the result window of the range statistics of incoming invoices by TKELET.
#pragma once

#include "RangeResultForm.h"

class TForm273 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm273";
  TForm273();
};
