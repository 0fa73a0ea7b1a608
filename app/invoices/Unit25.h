// TForm25: entry of incoming invoices from suppliers with their items.
#pragma once

#include "InvoiceEntryForm.h"

#include <string_view>

class TForm25 : public TInvoiceEntryForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm25";
  TForm25();
};
