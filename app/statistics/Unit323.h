// TForm323: the balance list of the payables by supplier, with its report TQuickReport324.
#pragma once

#include "BalanceListForm.h"

class TForm323 : public TBalanceListForm {
public:
  static constexpr std::string_view FormId = "TForm323";
  TForm323();
};
