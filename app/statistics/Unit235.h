// TForm235: the settlement summary of receivables.
#pragma once

#include "SettlementSummaryForm.h"

class TForm235 : public TSettlementSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm235";
  TForm235();
};
