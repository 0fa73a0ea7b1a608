// TForm6: the change of a stored outgoing invoice with its items.
#pragma once

#include "InvoiceModifyForm.h"

#include <string_view>

class TForm6 : public TInvoiceModifyForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm6";
  TForm6();
};
