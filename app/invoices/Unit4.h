// TForm4: entry of outgoing invoices to customers with their items.
#pragma once

#include "InvoiceEntryForm.h"

#include <string_view>

class TForm4 : public TInvoiceEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm4";
  TForm4();
};
