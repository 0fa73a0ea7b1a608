// TForm349: the result window of the range statistics of low-value assets by BESZKELT.
#pragma once

#include "RangeResultForm.h"

class TForm349 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm349";
  TForm349();
};
