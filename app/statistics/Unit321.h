// TForm321: the balance list of the receivables by customer, with its report TQuickReport322.
#pragma once

#include "BalanceListForm.h"

class TForm321 : public TBalanceListForm {
public:
  static constexpr std::string_view FormId = "TForm321";
  TForm321();
};
