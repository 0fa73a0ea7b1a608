// TForm249: the result window of the range statistics of payables by MEGFIZ.
#pragma once

#include "RangeResultForm.h"

class TForm249 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm249";
  TForm249();
};
