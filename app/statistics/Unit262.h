// TForm262: the settlement summary of subcontractor performance.
#pragma once

#include "SettlementSummaryForm.h"

class TForm262 : public TSettlementSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm262";
  TForm262();
};
