// TForm5: picks a stored outgoing invoice for its modification and opens TForm6 on it.
#pragma once

#include "InvoicePickerForm.h"

class TForm5 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm5";
  TForm5();

private:
  static const TInvoicePickerSpec& PickerSpec();
};
