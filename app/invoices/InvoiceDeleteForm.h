// TInvoiceDeleteForm: a stored invoice shown read-only with its items, deleted on request.
// The picker leaves the head table on the invoice, its row in edit mode; showing copies
// the head into the edits and the totals, the item grid follows the data module's link.
// "Törlés" asks, then ends the edit mode, finds the invoice again by partner and number,
// and deletes the items of that partner under the number and the head in one transaction
// of the invoice tables' connection; closing without a delete ends the edit mode, so the
// row's lock goes at once. TForm29 (incoming) and TForm9 (outgoing) share InvoiceDelete.ui.
#pragma once

#include "UiForms.h"

#include <memory>

class QLineEdit;
class TQvlTable;
struct TInvoiceDirection;
namespace Ui {
class TInvoiceDeleteUi;
}

class TInvoiceDeleteForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TInvoiceDeleteForm(const TInvoiceDirection& direction);
  ~TInvoiceDeleteForm() override;

  // "Törlés".
  void Delete();

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TQvlTable& Head() const;
  TQvlTable& Items() const;
  void ShowCount();
  // Deletes the current head and its partner's items; everything or nothing.
  void DeleteInvoice(const std::string& partner);

  const TInvoiceDirection& FDirection;
  std::unique_ptr<Ui::TInvoiceDeleteUi> FUi;
  QLineEdit* FEdits[15];
  bool FBound = false;
};
