// TForm15: picks a stored invoice that is not yet recorded and records it as a payable from an
// incoming invoice in TForm14.
#pragma once

#include "InvoicePickerForm.h"

class TForm15 : public TInvoicePickerForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm15";
  TForm15();
};
