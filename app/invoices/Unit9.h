// TForm9: the deletion of a stored outgoing invoice with its items.
#pragma once

#include "InvoiceDeleteForm.h"

#include <string_view>

class TForm9 : public TInvoiceDeleteForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm9";
  TForm9();
};
