// TForm317: the result window of the range statistics of the document registry by ERKDAT.
#pragma once

#include "RangeResultForm.h"

class TForm317 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm317";
  TForm317();
};
