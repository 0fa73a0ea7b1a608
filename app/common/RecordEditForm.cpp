/*
 * Runs a form from the setup its member hands over: the navigator's hook leads to the virtual
 * BeforeNavigate, which refuses a button by raising EAbort. SetupRecordForm has to run before the
 * first showing, because Table() and the count label come from FSetup. Closing uses the same rules
 * by asking for nbPost itself.
 */
#include "RecordEditForm.h"

#include "DbControls.h"
#include "DbTypes.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QAbstractButton>
#include <QLabel>

void BindFieldEdits(TDataSource* source, const std::vector<TFieldEdit>& edits,
                    const std::function<bool(TDBEdit*)>& readOnly) {
  for (const TFieldEdit& edit : edits) {
    edit.Edit->SetDataSource(source);
    edit.Edit->SetDataField(edit.Field);
    edit.Edit->SetReadOnly(readOnly(edit.Edit));
    EnterToNextControl(edit.Edit);
  }
}

TRecordEditForm::TRecordEditForm(const QString& caption, QWidget* parent)
    : TOrmForm(caption, parent) {}

TRecordEditForm::~TRecordEditForm() = default;

void TRecordEditForm::SetupRecordForm(TRecordSetup setup) {
  FSetup = std::move(setup);
  FSetup.Navigator->BeforeAction = [this](TNavigateBtn button) { BeforeNavigate(button); };
  // The click handler keeps a view of the form id, not a copy, so the text behind it must outlive
  // the form, as a literal does.
  for (const TDialogButton& dialog : FSetup.Dialogs)
    On(dialog.Button, &QAbstractButton::clicked, [this, id = dialog.FormId] {
      if (ViewIsEmpty(Table())) {
        MessageDlg(FSetup.DialogEmptyMessage, QStringLiteral("Figyelem:"), mbOK);
        FSetup.CountLabel->setText(QStringLiteral("0"));
        return;
      }
      Forms::ShowModal(id);
    });
}

void TRecordEditForm::ShowCount() {
  FSetup.CountLabel->setText(ViewCountText(Table()));
}

void TRecordEditForm::GuardEmpty(const QString& message, bool cancelPending) {
  TQvlTable& table = Table();
  if (!ViewIsEmpty(table)) return;
  FSetup.CountLabel->setText(QStringLiteral("0"));
  MessageDlg(message, QStringLiteral("Figyelem:"), mbOK);
  if (cancelPending) table.Cancel();
  Abort();
}

void TRecordEditForm::BeforeNavigate(TNavigateBtn button) {
  if (button == nbRefresh) {
    Table().Refresh();
    ShowCount();
  }
  GuardEmpty(FSetup.EmptyMessage, true);
}

void TRecordEditForm::FormShow() {
  if (!FBound) {
    BindData();
    FBound = true;
  }
  ShowCount();
}

void TRecordEditForm::FormClose() {
  TQvlTable& table = Table();
  if (table.State() != dsEdit && table.State() != dsInsert) return;
  // Brings text still standing in a control into the row first; otherwise Modified could miss a
  // value typed just before closing.
  table.UpdateRecord();
  if (!table.Modified()) {
    table.Cancel();
    return;
  }
  try {
    BeforeNavigate(nbPost);
  } catch (const EAbort&) {
    // An empty view's refusal has cancelled the change already: nothing holds the form.
    if (table.State() == dsBrowse) return;
    throw;
  }
  table.Post();
}

void TRecordDeleteForm::BeforeNavigate(TNavigateBtn button) {
  // The base rules are not called: the other buttons pass without a refresh or an empty check,
  // even on an empty view.
  if (button != nbRefresh && button != nbDelete) return;
  Table().Refresh();
  ShowCount();
  // The check follows the refresh, so a table emptied by another user meanwhile is noticed before
  // the delete.
  if (button == nbDelete) GuardEmpty(RecordSetup().EmptyMessage, false);
}
