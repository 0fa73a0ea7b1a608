// TForm355: the result window of the range statistics of low-value assets by BESZERT.
#pragma once

#include "RangeResultForm.h"

class TForm355 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm355";
  TForm355();
};
