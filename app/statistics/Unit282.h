// TForm282: the summary of incoming invoices.
#pragma once

#include "SummaryForm.h"

class TForm282 : public TInvoiceSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm282";
  TForm282();
};
