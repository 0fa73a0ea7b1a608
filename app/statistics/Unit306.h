// TForm306: the summary of products.
#pragma once

#include "SummaryForm.h"

class TForm306 : public TSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm306";
  TForm306();

protected:
  void Collect(TQvlTable& table) override;
};
