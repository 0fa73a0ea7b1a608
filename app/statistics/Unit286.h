// TForm286: the result window of the range statistics of other claims and obligations by ERTEK.
#pragma once

#include "RangeResultForm.h"

class TForm286 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm286";
  TForm286();
};
