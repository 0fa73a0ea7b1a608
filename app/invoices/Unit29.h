// TForm29: the deletion of a stored incoming invoice with its items.
#pragma once

#include "InvoiceDeleteForm.h"

#include <string_view>

class TForm29 : public TInvoiceDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm29";
  TForm29();
};
