// TForm288: the result window of the range statistics of other claims and obligations by KIEGY.
#pragma once

#include "RangeResultForm.h"

class TForm288 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm288";
  TForm288();
};
