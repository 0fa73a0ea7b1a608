// TForm319: the result window of the range statistics of the document registry by TOVDAT.
#pragma once

#include "RangeResultForm.h"

class TForm319 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm319";
  TForm319();
};
