// TForm218: the summary of outgoing invoices.
#pragma once

#include "SummaryForm.h"

class TForm218 : public TInvoiceSummaryForm {
public:
  static constexpr std::string_view FormId = "TForm218";
  TForm218();
};
