// TForm201: the share pie of the partner distributions: the count alone.
#pragma once

#include "ShareChartForm.h"

class TForm201 : public TShareChartForm {
public:
  static constexpr std::string_view FormId = "TForm201";
  TForm201();
};
