// TForm253: the result window of the range statistics of subcontractor performance by SZLAKELET.
#pragma once

#include "RangeResultForm.h"

class TForm253 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm253";
  TForm253();
};
