/*
 * Shows one reference table in a read-only grid and moves it to the nearest row while a key is
 * typed. The spec supplies what differs from table to table, and the constructor builds columns,
 * captions and handlers from it. Each showing notes the table's index, checks the spec's start key
 * and lets ChooseKey set index, label and length limit; from then on a change in Edit1 searches by
 * the checked key. Closing puts the noted index back. The spec is held by reference, so it must
 * outlive the form.
 */
#include "FinderForm.h"
#include "TableLookups.h"

#include "ui_FinderForm.h"

#include "DbGrid.h"
#include "DbNavigator.h"
#include "QvlTable.h"
#include "SearchForm.h"
#include "UiEvents.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

TFinderForm::TFinderForm(const TFinderSpec& spec)
    : TOrmForm(QString::fromUtf8(spec.Caption)), FSpec(spec),
      FUi(std::make_unique<Ui::TFinderFormUi>()) {
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(500, 420);
  FUi->RadioButton1->setText(QString::fromUtf8(spec.Key1.Caption));
  FUi->RadioButton2->setText(QString::fromUtf8(spec.Key2.Caption));
  FUi->Edit1->setMaxLength((spec.ShowKey == 1 ? spec.Key1 : spec.Key2).MaxLength);
  FUi->Edit1->clear();
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  FUi->DBNavigator1->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  FUi->DBGrid1->SetReadOnly(true);
  for (const TFinderColumn& column : spec.Columns) {
    const Qt::Alignment alignment = column.Centred ? Qt::AlignHCenter : Qt::AlignLeft;
    FUi->DBGrid1->AddColumn(TColumn(std::string(column.Field), QString::fromUtf8(column.Title),
                                    column.Width, alignment, alignment));
  }
  On(FUi->RadioButton1, &QRadioButton::clicked, [this] { ChooseKey(1); });
  On(FUi->RadioButton2, &QRadioButton::clicked, [this] { ChooseKey(2); });
  On(FUi->Edit1, &QLineEdit::textChanged, [this] { Edit1Change(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TFinderForm::~TFinderForm() = default;

const TFinderKey& TFinderForm::CheckedKey() const {
  return FUi->RadioButton1->isChecked() ? FSpec.Key1 : FSpec.Key2;
}

// The key's index, its label and its length limit; the text of the other key goes.
void TFinderForm::ChooseKey(int number) {
  const TFinderKey& key = number == 1 ? FSpec.Key1 : FSpec.Key2;
  TableOf(FSpec.ShortName).SetIndexName(std::string(key.Index));
  FUi->Label3->setText(QString::fromUtf8(key.Label3));
  FUi->Edit1->setMaxLength(key.MaxLength);
  // Emptying a filled edit emits textChanged, so a search with the empty text runs at once under
  // the checked key.
  FUi->Edit1->clear();
}

void TFinderForm::FormShow() {
  if (!FBound) {
    TDataSource& source = DataSourceOf(FSpec.ShortName);
    FUi->DBNavigator1->SetDataSource(&source);
    FUi->DBGrid1->SetDataSource(&source);
    FBound = true;
  }
  TQvlTable& table = TableOf(FSpec.ShortName);
  FUi->Label2->setText(QString::number(ViewCount(table)));
  // Read before ChooseKey sets the finder's own index; FormClose can give back only what is kept
  // here.
  FSavedIndexName = table.IndexName();
  FUi->Edit1->clear();
  {
    // setChecked does not emit clicked, so the radio buttons' handlers do not run from here and
    // ChooseKey is called directly below.
    const QSignalBlocker blocker1(FUi->RadioButton1), blocker2(FUi->RadioButton2);
    (FSpec.ShowKey == 1 ? FUi->RadioButton1 : FUi->RadioButton2)->setChecked(true);
  }
  // The limit follows the key checked now, not the one chosen at the last showing.
  ChooseKey(FSpec.ShowKey);
  // Comes after the index is set, so the grid opens at the first row in the order of the key on
  // show.
  table.First();
}

void TFinderForm::FormClose() {
  TableOf(FSpec.ShortName).SetIndexName(FSavedIndexName);
}

void TFinderForm::Edit1Change() {
  SearchNearest(TableOf(FSpec.ShortName), CheckedKey().Index, FUi->Edit1->text(),
                QString::fromUtf8(FSpec.ErrorTitle));
}
