// TForm284: the result window of the range statistics of other claims and obligations by KELT.
#pragma once

#include "RangeResultForm.h"

class TForm284 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm284";
  TForm284();
};
