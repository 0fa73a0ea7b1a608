// The parameter sets of the invoice pickers that open an invoice for its modification
// (TForm26, TForm5) or its deletion (TForm28, TForm7): the two kinds differ in their
// texts and in the index, which only the modify pickers put back when they close.
#pragma once

#include "InvoicePickerForm.h"

#include <string_view>

TInvoicePickerSpec ModifyPickerSpec(std::string_view formId, const TInvoiceDirection& direction,
                                    std::string_view target);
TInvoicePickerSpec DeletePickerSpec(std::string_view formId, const TInvoiceDirection& direction,
                                    std::string_view target);
