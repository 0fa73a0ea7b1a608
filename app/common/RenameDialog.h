// TRenameDialog: the dialogs that change the key text of a register's current row (a
// partner's or a product's name) under the rule that the new text must not be present.
//
// Showing saves the row's key and shows it; "Elvet" (or the member's caption of that
// button) shows the saved key again.
// "Beállít":
//   a blank input shows the empty message (titled "Figyelem:" unless the member names one);
//   the input, as typed, is looked up on the member's index (GuardedFindKey: a database
//   error shows "Hiba történt !!!" under the member's title and counts as not found);
//   found (an unchanged key too): the duplicate message (titled "Hiba történt:" unless the
//   member names a title), and the
//   saved key is looked up again to return to the row being renamed;
//   not found: Edit, key := the input, and Post unless the member leaves the row unposted
//   (its own form posts it). A post given up at the retry question cancels the change.
// Only this row changes: rows of other tables that name the old key keep it.
#pragma once

#include "UiForms.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TRenameDialogUi;
}
class TQvlTable;

class TRenameDialog : public TOrmForm {
  Q_OBJECT

public:
  struct TRenameSetup {
    std::function<TQvlTable&()> Table;
    std::string Index;
    std::string KeyField;
    int MaxLength = 0;
    QString Label;
    QString EmptyMessage;
    QString ErrorTitle;
    QString DuplicateMessage;
    bool Post = true;
    // The titles of the empty and the duplicate message.
    QString EmptyTitle = QStringLiteral("Figyelem:");
    QString DuplicateTitle = QStringLiteral("Hiba történt:");
    // After a posted rename the new name is the one "Elvet" shows again.
    bool KeepNewName = false;
    // The restore button's caption, and the hints of "Beállít", of the restore button and
    // of "Befejezés" (none when empty).
    QString ResetCaption = QStringLiteral("Elvet");
    QString ApplyHint{};
    QString ResetHint{};
    QString CloseHint{};
  };

  TRenameDialog(const QString& caption, TRenameSetup setup);
  ~TRenameDialog() override;

  void Apply();

protected:
  void FormShow() override;

private:
  std::unique_ptr<Ui::TRenameDialogUi> FUi;
  TRenameSetup FSetup;
  QString FSaved;
};
