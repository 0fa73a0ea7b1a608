// TForm207: the result window of the range statistics of outgoing invoices by SZLAKELET.
#pragma once

#include "RangeResultForm.h"

class TForm207 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm207";
  TForm207();
};
