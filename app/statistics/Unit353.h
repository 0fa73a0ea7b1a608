// TForm353: the result window of the range statistics of low-value assets by KIVEZDAT.
#pragma once

#include "RangeResultForm.h"

class TForm353 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm353";
  TForm353();
};
