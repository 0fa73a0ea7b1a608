// TForm239: the result window of the range statistics of payables by SZLAKELET.
#pragma once

#include "RangeResultForm.h"

class TForm239 : public TRangeResultForm {
public:
  static constexpr std::string_view FormId = "TForm239";
  TForm239();
};
