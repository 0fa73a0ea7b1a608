// TForm290: the result window of the range statistics of other claims and obligations by MEGFIZ.
#pragma once

#include "RangeResultForm.h"

class TForm290 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm290";
  TForm290();
};
