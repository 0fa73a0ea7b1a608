// TForm7: picks a stored outgoing invoice for its deletion and opens TForm9 on it.
#pragma once

#include "InvoicePickerForm.h"

class TForm7 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm7";
  TForm7();

private:
  static const TInvoicePickerSpec& PickerSpec();
};
