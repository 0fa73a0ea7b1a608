// TForm327: the balance list of the outgoing invoices by customer, with its report TQuickReport328.
#pragma once

#include "BalanceListForm.h"

class TForm327 : public TBalanceListForm {
public:
  static constexpr std::string_view FormId = "TForm327";
  TForm327();
};
