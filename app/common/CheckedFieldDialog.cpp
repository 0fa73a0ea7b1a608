/*
 * Edits one field of a table's current row through a mask. FormShow loads the field into FSaved
 * and the mask, and Apply checks the mask and writes it back. The table is asked for anew on each
 * use, so the row current at that moment is the one changed.
 */
#include "CheckedFieldDialog.h"

#include "ui_CheckedFieldDialog.h"

#include "DbFields.h"
#include "MaskEdit.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

TCheckedFieldDialog::TCheckedFieldDialog(const QString& caption, TCheckedFieldSetup setup)
    : TOrmForm(caption), FUi(std::make_unique<Ui::TCheckedFieldDialogUi>()),
      FSetup(std::move(setup)) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->Label1->setText(FSetup.Label);
  FUi->MaskEdit->setObjectName(FSetup.ControlName);
  FUi->MaskEdit->SetEditMask(FSetup.Mask);
  EnterToNextControl(FUi->MaskEdit);
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Apply(); });
  // Touches only the mask, not the table. FSaved is taken at showing, so a store in between does
  // not change what comes back.
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { FUi->MaskEdit->SetText(FSaved); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TCheckedFieldDialog::~TCheckedFieldDialog() = default;

void TCheckedFieldDialog::FormShow() {
  FSaved = QString::fromStdString(FSetup.Table().FieldByName(FSetup.Field)->AsString());
  FUi->MaskEdit->SetText(FSaved);
}

void TCheckedFieldDialog::Apply() {
  TMaskEdit& mask = *FUi->MaskEdit;
  // An empty mask skips the check, which lets the user clear the field.
  const bool empty = MaskIsEmpty(mask);
  if (!empty && !FSetup.Check(mask.Text())) {
    MessageDlg(FSetup.Message, QStringLiteral("Hiba történt:"), mbOK);
    return;
  }
  TQvlTable& table = FSetup.Table();
  table.Edit();
  PostRow(table, [&] {
    table.FieldByName(FSetup.Field)->SetAsString(empty ? std::string() : mask.Text().toStdString());
  });
}
