// TForm291: the settlement summary of other claims and obligations.
#pragma once

#include "SettlementSummaryForm.h"

class TForm291 : public TSettlementSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm291";
  TForm291();
};
