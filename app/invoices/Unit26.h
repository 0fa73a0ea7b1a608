// TForm26: picks a stored incoming invoice for its modification and opens TForm27 on it.
#pragma once

#include "InvoicePickerForm.h"

class TForm26 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm26";
  TForm26();

private:
  static const TInvoicePickerSpec& PickerSpec();
};
