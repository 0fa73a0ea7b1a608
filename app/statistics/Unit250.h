// TForm250: the settlement summary of payables.
#pragma once

#include "SettlementSummaryForm.h"

class TForm250 : public TSettlementSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm250";
  TForm250();
};
