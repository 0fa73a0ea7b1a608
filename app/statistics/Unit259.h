// TForm259: the result window of the range statistics of subcontractor performance by KIEGY.
#pragma once

#include "RangeResultForm.h"

class TForm259 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm259";
  TForm259();
};
