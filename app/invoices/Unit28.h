// TForm28: picks a stored incoming invoice for its deletion and opens TForm29 on it.
#pragma once

#include "InvoicePickerForm.h"

class TForm28 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm28";
  TForm28();

private:
  static const TInvoicePickerSpec& PickerSpec();
};
