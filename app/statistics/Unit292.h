// TForm292: the summary of strict-accounting forms.
#pragma once

#include "SummaryForm.h"

class TForm292 : public TSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm292";
  TForm292();

protected:
  void Collect(TQvlTable& table) override;
};
