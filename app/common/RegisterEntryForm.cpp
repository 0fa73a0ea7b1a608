/*
 * Drives a register's entry window from one parameter set: showing the window empties the inputs,
 * and a store checks them, looks for a duplicate, inserts one row and empties them again. A member
 * must hand over its setup before the first showing or store, because both reach the head table
 * through FSetup. The head is held as a callback, so the table is asked for at each use instead of
 * being kept as a pointer. Members add their own steps through the virtual hooks, while the order
 * of the steps stays here.
 */
#include "RegisterEntryForm.h"

#include "DbControls.h"
#include "DbFields.h"
#include "MaskEdit.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "ViewGuards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <stdexcept>

TRegisterEntryForm::TRegisterEntryForm(const QString& caption, QWidget* parent)
    : TOrmForm(caption, parent) {}

TRegisterEntryForm::~TRegisterEntryForm() = default;

void TRegisterEntryForm::SetupEntry(TEntrySetup setup) {
  FSetup = std::move(setup);
}

// The casts are unchecked, so the conversion listed for an input must fit the control's real
// class; a wrong pair is undefined behaviour, not an exception.
QString TRegisterEntryForm::InputText(QWidget* control, TConversion conversion) {
  switch (conversion) {
  case TConversion::AsTyped:
    return static_cast<QLineEdit*>(control)->text();
  case TConversion::Trimmed:
    return static_cast<QLineEdit*>(control)->text().trimmed();
  case TConversion::MaskOrEmpty: {
    auto* mask = static_cast<TMaskEdit*>(control);
    return MaskIsEmpty(*mask) ? QString() : mask->Text();
  }
  case TConversion::MemoLines: {
    QString text = static_cast<QPlainTextEdit*>(control)->toPlainText();
    // Qt parts the lines with a single LF, so "a\nb" is stored as "a\r\nb".
    return text.replace(u'\n', QStringLiteral("\r\n"));
  }
  case TConversion::ComboText:
    return static_cast<QComboBox*>(control)->currentText();
  case TConversion::LookupText:
    return static_cast<TDBLookupComboBox*>(control)->Text();
  }
  throw std::logic_error("unknown input conversion");
}

void TRegisterEntryForm::ClearInput(QWidget* control) {
  // The order of the tests matters wherever one class derives from another: the special class has
  // to be asked before the general one, or its own way of clearing is passed over.
  if (auto* mask = qobject_cast<TMaskEdit*>(control))
    mask->Clear();
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->clear();
  else if (auto* lookup = qobject_cast<TDBLookupComboBox*>(control))
    lookup->SetKeyValue(Variant(""));
  else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->setCurrentIndex(-1);
    // Dropping the selection does not remove text typed into an editable box whose index was
    // already -1, so the text is emptied too.
    combo->setEditText(QString());
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
    memo->clear();
  else if (auto* check = qobject_cast<QCheckBox*>(control))
    check->setChecked(false);
  else
    throw std::logic_error("no way to clear " + control->objectName().toStdString());
}

void TRegisterEntryForm::ShowCount() {
  if (FSetup.CountLabel) FSetup.CountLabel->setText(ViewCountText(HeadTable()));
}

void TRegisterEntryForm::ClearEntry() {
  HeadTable().Refresh();
  ShowCount();
  for (QWidget* control : FSetup.ClearList)
    ClearInput(control);
}

void TRegisterEntryForm::FormShow() {
  ClearEntry();
}

void TRegisterEntryForm::Store() {
  for (const TEntryCheck& check : FSetup.Checks)
    if (!check.Passes()) {
      MessageDlg(check.Message, check.Title, mbOK);
      return;
    }
  TQvlTable& head = HeadTable();
  head.Refresh();
  if (const auto& unique = FSetup.Unique) {
    // The register's sort order stays: the look-up's index is its own.
    TIndexScope keep(head);
    if (GuardedFindKey(head, unique->Index, unique->Input->text(), unique->ErrorTitle)) {
      MessageDlg(unique->DuplicateMessage, unique->DuplicateTitle, mbOK);
      return;
    }
  }
  // The hook runs while no row is pending, so an exception from it leaves nothing half inserted in
  // the head table.
  BeforeInsert();
  head.Insert();
  PostRow(head, [&] {
    for (const TEntryInput& input : FSetup.Inputs)
      head.FieldByName(input.Field)
          ->SetAsString(InputText(input.Control, input.Conversion).toStdString());
    // Runs after the inputs, so a value the member sets for a field that an input also fills is
    // the one that stays.
    AssignFields(head);
  });
  AfterPost();
  head.Refresh();
  ShowCount();
  Stored();
  // Each early return above skips this loop, which is how the typed text survives a refused store.
  // Stored has already run, so a member's message can still read the inputs.
  for (QWidget* control : FSetup.ClearList)
    ClearInput(control);
}
