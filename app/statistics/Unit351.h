// TForm351: the result window of the range statistics of low-value assets by HVETKELT.
#pragma once

#include "RangeResultForm.h"

class TForm351 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm351";
  TForm351();
};
