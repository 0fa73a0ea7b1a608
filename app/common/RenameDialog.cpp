/*
 * Replaces the key text of a table's current row, once a lookup has found no other row with the
 * new text. Showing the dialog copies the key into FSaved, which fills the input, serves the
 * restore button and leads back to the row after a duplicate. The table must therefore stand on
 * the row to rename before the dialog shows.
 */
#include "RenameDialog.h"

#include "ui_RenameDialog.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

TRenameDialog::TRenameDialog(const QString& caption, TRenameSetup setup)
    : TOrmForm(caption), FUi(std::make_unique<Ui::TRenameDialogUi>()), FSetup(std::move(setup)) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->Label1->setText(FSetup.Label);
  FUi->Edit1->setMaxLength(FSetup.MaxLength);
  FUi->BitBtn3->setText(FSetup.ResetCaption);
  if (!FSetup.ApplyHint.isEmpty()) SetHint(FUi->BitBtn2, FSetup.ApplyHint);
  if (!FSetup.ResetHint.isEmpty()) SetHint(FUi->BitBtn3, FSetup.ResetHint);
  if (!FSetup.CloseHint.isEmpty()) SetHint(FUi->BitBtn1, FSetup.CloseHint);
  EnterToNextControl(FUi->Edit1);
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Apply(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { FUi->Edit1->setText(FSaved); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TRenameDialog::~TRenameDialog() = default;

void TRenameDialog::FormShow() {
  FSaved = QString::fromStdString(FSetup.Table().FieldByName(FSetup.KeyField)->AsString());
  FUi->Edit1->setText(FSaved);
}

void TRenameDialog::Apply() {
  const QString typed = FUi->Edit1->text();
  // Trimming serves this test only: " Beta" passes and is looked up and stored with its leading
  // blank.
  if (typed.trimmed().isEmpty()) {
    MessageDlg(FSetup.EmptyMessage, FSetup.EmptyTitle, mbOK);
    return;
  }
  TQvlTable& table = FSetup.Table();
  if (GuardedFindKey(table, FSetup.Index, typed, FSetup.ErrorTitle)) {
    MessageDlg(FSetup.DuplicateMessage, FSetup.DuplicateTitle, mbOK);
    // If "Alfa" is renamed to an existing "Beta", the lookup leaves the table on Beta's row.
    // Without the way back, the next accepted name would be written over Beta.
    GuardedFindKey(table, FSetup.Index, FSaved, FSetup.ErrorTitle);
    return;
  }
  table.Edit();
  auto assign = [&] { table.FieldByName(FSetup.KeyField)->SetAsString(typed.toStdString()); };
  if (FSetup.Post) {
    PostRow(table, assign);
    // Without KeepNewName, the restore button goes on offering the name read at showing, even
    // after a posted rename.
    if (FSetup.KeepNewName) FSaved = typed;
  } else
    assign(); // the member's own form posts the row
}
