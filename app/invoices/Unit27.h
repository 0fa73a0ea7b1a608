// TForm27: the change of a stored incoming invoice with its items.
#pragma once

#include "InvoiceModifyForm.h"

#include <string_view>

class TForm27 : public TInvoiceModifyForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm27";
  TForm27();
};
