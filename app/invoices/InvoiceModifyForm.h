// TInvoiceModifyForm: the change of a stored incoming (TForm27) or outgoing (TForm6)
// invoice with its items, on the one form file InvoiceModify.ui. A modify picker shows it
// with the head table on the invoice and its row in edit mode.
//
// Showing copies the head into the inputs and the stored totals into the totals, and stages
// the items of the head's partner under the number (another partner's invoice of the same
// number keeps its items). The form remembers the invoice it loaded (partner and number):
// "Módosítás" checks the inputs before anything changes, refuses a partner and number
// another stored invoice has, then replaces exactly the loaded invoice, head and items, in
// one transaction of the invoice tables' connection; the new head keeps the old one's
// recorded-among-claims flag (FELD). A changed invoice due after today with no claim of its
// number is offered to the claim entry form. The partner lookup leaves the stored tax number
// and address while the combo still shows the partner loaded.
#pragma once

#include "InvoiceEditForm.h"

#include <array>
#include <cstdint>
#include <optional>

class TInvoiceModifyForm : public TInvoiceEditForm {
  Q_OBJECT

public:
  explicit TInvoiceModifyForm(const TInvoiceDirection& direction);

  // "Alaphelyzet".
  void Reset();
  // "Módosítás" of the top panel.
  void Store();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  // The head inputs from the head's current row, its partner's items staged, the counts.
  void LoadInvoice();
  // Deletes the loaded invoice (when found) and writes the inputs in one transaction.
  InvoiceHandOver ReplaceInvoice(const std::array<int32_t, 3>& totals);
  // Puts the loaded invoice's head row back into edit mode when a check ended it.
  void HoldLoaded();
  // Whether no claim has the number and none was lost to a database error.
  bool NoClaimOf(const QString& number);

  std::pair<QString, QString> FLoaded; // partner and number of the invoice shown
};
