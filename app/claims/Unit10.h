// TForm10: picks a stored invoice that is not yet recorded and records it as a receivable from an
// outgoing invoice in TForm8.
#pragma once

#include "InvoicePickerForm.h"

class TForm10 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm10";
  TForm10();
};
