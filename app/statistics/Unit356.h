// TForm356: the summary of low-value assets.
#pragma once

#include "SummaryForm.h"

class TForm356 : public TSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm356";
  TForm356();

protected:
  void Collect(TQvlTable& table) override;
};
