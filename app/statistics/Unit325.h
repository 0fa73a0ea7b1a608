// TForm325: the balance list of the incoming invoices by supplier, with its report TQuickReport326.
#pragma once

#include "BalanceListForm.h"

class TForm325 : public TBalanceListForm {
public:
  static constexpr std::string_view FormId = "TForm325";
  TForm325();
};
