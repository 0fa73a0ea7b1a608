// TInvoiceEntryForm: the entry of an incoming (TForm25) or outgoing (TForm4) invoice, on
// the one form file InvoiceEntry.ui. Each showing starts with empty inputs, no staged item
// and the totals "0"; "Alaphelyzet" asks, then does the same under a new key.
#pragma once

#include "InvoiceEditForm.h"

#include <array>
#include <cstdint>

class TInvoiceEntryForm : public TInvoiceEditForm {
  Q_OBJECT

public:
  explicit TInvoiceEntryForm(const TInvoiceDirection& direction);

  // "Alaphelyzet".
  void Reset();
  // "Tárol": the head checked, the totals compared with the staged items, head and items
  // written in one transaction, the claim offered for an invoice due after today, then
  // the form emptied under a new key.
  void Store();

protected:
  void FormShow() override;

private:
  // Head and items in one transaction; answers the head as posted.
  InvoiceHandOver WriteInvoice(const std::array<int32_t, 3>& totals);
  // Empty inputs, the counts, the totals "0", item change left.
  void ShowEmpty();
};
