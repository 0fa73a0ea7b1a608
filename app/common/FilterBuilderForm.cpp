#include "FilterBuilderForm.h"

#include "ui_FilterBuilder.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableActions.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {
const QString SwitchedOn = QStringLiteral("Bekapcsolva");
const QString SwitchedOff = QStringLiteral("Kikapcsolva");
} // namespace

TFilterBuilderForm::TFilterBuilderForm(const TFilterBuilderParams& params)
    : TOrmForm(QString::fromUtf8(params.Caption)), FParams(params),
      FUi(std::make_unique<Ui::TFilterBuilderUi>()) {
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  SetHint(FUi->BitBtn2, QStringLiteral("Megadott szűrési feltétel beállítása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Szűrési beállítások elvetése !"));

  QStringList labels;
  for (const TFilterLabel& label : params.Member.Labels)
    labels.push_back(QString::fromUtf8(label.Label.data(), qsizetype(label.Label.size())));
  for (QComboBox* combo : {FUi->ComboBox1, FUi->ComboBox4, FUi->ComboBox7})
    combo->addItems(labels);
  for (QComboBox* combo : {FUi->ComboBox2, FUi->ComboBox5, FUi->ComboBox8})
    combo->addItems(FilterOperators());
  for (QComboBox* combo : {FUi->ComboBox3, FUi->ComboBox6, FUi->ComboBox9})
    combo->addItems(FilterConnectives());

  // The twelve row controls start empty; entering or leaving any of them rebuilds the
  // preview, and Enter moves on to the next.
  for (QWidget* control : std::initializer_list<QWidget*>{
           FUi->ComboBox1, FUi->ComboBox2, FUi->Edit1, FUi->ComboBox3, FUi->ComboBox4,
           FUi->ComboBox5, FUi->Edit2, FUi->ComboBox6, FUi->ComboBox7, FUi->ComboBox8, FUi->Edit3,
           FUi->ComboBox9}) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(-1);
    OnEnter(control, [this] { BuildFilterText(); });
    OnExit(control, [this] { BuildFilterText(); });
    EnterToNextControl(control);
  }

  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { BitBtn3Click(); });
}

TFilterBuilderForm::~TFilterBuilderForm() = default;

TQvlTable& TFilterBuilderForm::Table() const {
  TQvlTable* table = DataModule2().TableByShortName(FParams.Table);
  if (!table) throw Exception("no table component " + std::string(FParams.Table));
  return *table;
}

void TFilterBuilderForm::FormShow() {
  ShowState(Table().Filtered());
}

void TFilterBuilderForm::ShowState(bool filtered) {
  FUi->Label2->setText(filtered ? SwitchedOn : SwitchedOff);
}

void TFilterBuilderForm::BuildFilterText() {
  const std::array<TFilterRow, 3> rows{{
      {FUi->ComboBox1->currentText(), FUi->ComboBox2->currentText(), FUi->Edit1->text(),
       FUi->ComboBox3->currentText()},
      {FUi->ComboBox4->currentText(), FUi->ComboBox5->currentText(), FUi->Edit2->text(),
       FUi->ComboBox6->currentText()},
      {FUi->ComboBox7->currentText(), FUi->ComboBox8->currentText(), FUi->Edit3->text(),
       FUi->ComboBox9->currentText()},
  }};
  FUi->Memo1->setPlainText(BuildFilterLines(FParams.Member, rows).join('\n'));
}

// "Beállít". A text the table refuses gives the table back the filter text and flag it
// had before, so no later window (a print or a chart that saves and restores the filter)
// applies a refused text again; the refresh and the counts still run. The text is tried
// even when it is stored switched off ("Kikapcsolva"): a switched-off text is applied the
// moment anyone switches filtering on.
void TFilterBuilderForm::BitBtn2Click() {
  TQvlTable& table = Table();
  TFilterGuard previous(table);
  table.SetFiltered(false);
  const QString text = JoinFilterLines(FUi->Memo1->toPlainText().split('\n'));
  try {
    table.SetFilter(text.toStdString());
    const bool on = FUi->RadioButton1->isChecked();
    table.SetFiltered(true);
    if (!on) table.SetFiltered(false);
    ShowState(on);
    if (FParams.CountsInsideGuard) WriteCounts();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("Hibás a szűrési feltétel !!!"), QStringLiteral("Szűrő beállítása:"),
               mbOK);
    previous.Restore();
  }
  for (std::string_view shortName : FParams.Refreshed)
    if (TQvlTable* refreshed = DataModule2().TableByShortName(shortName)) refreshed->Refresh();
  if (!FParams.CountsInsideGuard) WriteCounts();
}

void TFilterBuilderForm::WriteCounts() {
  const TViewUpdate update{std::nullopt, QString::number(Table().RecordCount()), std::nullopt};
  for (std::string_view formId : FParams.CountViews)
    DataModule2().UpdateView(TViewEvent::FilterCount, formId, update);
}

// "Alaphelyzet": the rows and the preview are emptied and "Kikapcsolva" chosen; the
// table's filter and Label2 stay as they are until "Beállít".
void TFilterBuilderForm::BitBtn3Click() {
  for (QComboBox* combo :
       {FUi->ComboBox1, FUi->ComboBox2, FUi->ComboBox3, FUi->ComboBox4, FUi->ComboBox5,
        FUi->ComboBox6, FUi->ComboBox7, FUi->ComboBox8, FUi->ComboBox9}) {
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
  }
  for (QLineEdit* edit : {FUi->Edit1, FUi->Edit2, FUi->Edit3})
    edit->clear();
  FUi->Memo1->clear();
  FUi->RadioButton2->setChecked(true);
}
