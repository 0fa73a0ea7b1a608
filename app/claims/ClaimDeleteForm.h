// TClaimDeleteForm: the deletion of a stored claim of one register with all its
// settlement items. It shows the register's layout read-only, without the settlement
// inputs; the navigator browses and "Törlés" deletes the claim shown after the tables
// were read again, upon the member's question. The head is locked (put into edit state)
// first, so a claim another user is editing is not deleted; the settlement rows and then
// the head go in one transaction of the claim database, so a failure or a No to a retry
// question leaves the claim whole. A receivable or payable recorded from an invoice gives
// the invoice back to recording: its FELD is cleared (the invoice of the same number and
// partner).
//
// Finding the register empty shows the member's message and disables "Törlés" until the
// next showing.
#pragma once

#include "ClaimForm.h"
#include "DbNavigator.h"

#include <utility>
#include <vector>

class QPushButton;

class TClaimDeleteForm : public TClaimForm {
  Q_OBJECT

public:
  struct TDeleteSetup {
    TClaimKind Kind;
    QString EmptyMessage;
    // Labels whose text differs from the modification form's.
    std::vector<std::pair<const char*, const char*>> Labels = {};
    // The delete button's hint when it is not the register's noun + " törlése !".
    QString DeleteHint = {};
  };

  TClaimDeleteForm(const QString& caption, std::string_view formId, TDeleteSetup setup);
  ~TClaimDeleteForm() override;

  QPushButton* BitBtn2;
  // "Törlés", as the button runs it.
  void DeleteClaim();

protected:
  void FormShow() override;

private:
  void BeforeNavigate(TNavigateBtn button);
  // Settlement rows, then the head, in one transaction.
  void DeleteRows();

  TDeleteSetup FSetup;
};
