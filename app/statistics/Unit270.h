// TForm270: the result window of the range statistics of incoming invoices by SZLAKELET.
#pragma once

#include "RangeResultForm.h"

class TForm270 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm270";
  TForm270();
};
