// TForm257: the result window of the range statistics of subcontractor performance by SUMAFA.
#pragma once

#include "RangeResultForm.h"

class TForm257 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm257";
  TForm257();
};
