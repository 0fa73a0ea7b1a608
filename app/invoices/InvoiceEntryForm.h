// TInvoiceEntryForm: the entry of an incoming (TForm25) or outgoing (TForm4) invoice, on
// the one form file InvoiceEntry.ui. Each showing starts with empty inputs, no staged item
// and the totals "0"; "Alaphelyzet" asks, then does the same under a new key.
#pragma once

#include "InvoiceEditForm.h"

class TInvoiceEntryForm : public TInvoiceEditForm {
  Q_OBJECT

public:
  explicit TInvoiceEntryForm(const TInvoiceDirection& direction);

  // "Alaphelyzet".
  void Reset();

protected:
  void FormShow() override;

private:
  // Empty inputs, the counts, the totals "0", item change left.
  void ShowEmpty();
};
