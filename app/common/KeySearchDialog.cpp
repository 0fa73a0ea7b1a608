/*
 * Moves a data module table to the nearest key while the user types. Both typing and the clearing
 * in FormShow reach Search through the edit's textChanged signal, so no separate first search is
 * needed. The spec is kept by reference and must outlive the window.
 */
#include "KeySearchDialog.h"

#include "ui_KeySearchDialog.h"

#include "SearchForm.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QStyle>

TKeySearchDialog::TKeySearchDialog(const TKeySearchSpec& spec)
    : TOrmForm(QString::fromUtf8(spec.Caption)), FSpec(spec),
      FUi(std::make_unique<Ui::TKeySearchDialogUi>()) {
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  // These pointers give access to controls that setupUi created; they are usable only from here
  // on.
  Edit1 = FUi->Edit1;
  Label1 = FUi->Label1;
  BitBtn1 = FUi->BitBtn1;
  Label1->setText(QString::fromUtf8(spec.Label1));
  Edit1->setMaxLength(spec.MaxLength);
  BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogOkButton));
  BitBtn1->setDefault(true);
  SetHint(BitBtn1, QStringLiteral("Befejezés !"));
  On(Edit1, &QLineEdit::textChanged, [this] { Search(); });
  On(BitBtn1, &QPushButton::clicked, [this] { SetModalResult(mrOk); });
}

TKeySearchDialog::~TKeySearchDialog() = default;

TQvlTable& TKeySearchDialog::Table() const {
  return TableOf(FSpec.Table);
}

// Search asks for the name at each run, so an override may change its answer between two searches.
std::string TKeySearchDialog::IndexName() const {
  return FSpec.Index;
}

void TKeySearchDialog::Search() {
  SearchNearest(Table(), IndexName(), Edit1->text(), QString::fromUtf8(FSpec.ErrorTitle));
}

// Emptying a filled edit is a change and searches; an edit already empty searches
// nothing, as a change that did not happen would not.
void TKeySearchDialog::FormShow() {
  Edit1->clear();
  Edit1->setFocus();
}
