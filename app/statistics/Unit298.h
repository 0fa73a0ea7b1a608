// TForm298: the bare share pie of the product and registry windows.
#pragma once

#include "ShareChartForm.h"

class TForm298 : public TShareChartForm {
public:
  static constexpr std::string_view FormId = "TForm298";
  TForm298();
};
