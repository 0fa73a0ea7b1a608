// TForm301: the result window of the range statistics of products by AKTK.
#pragma once

#include "RangeResultForm.h"

class TForm301 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm301";
  TForm301();
};
