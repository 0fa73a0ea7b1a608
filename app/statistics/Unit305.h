// TForm305: the result window of the range statistics of products by KERT.
#pragma once

#include "RangeResultForm.h"

class TForm305 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm305";
  TForm305();
};
