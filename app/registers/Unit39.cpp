/*
 * Builds the editing form and the cancelling form of a batch from one generated layout, with
 * shared helpers for arranging and binding it. What differs is passed in as arguments: the
 * navigator buttons and whether the edits are read-only. Both constructors arrange the widgets and
 * register their setup with the base form, while the data sources are attached later, in BindData.
 */
#include "Unit39.h"

#include "ui_Unit39.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiControls.h"
#include "UiEvents.h"

namespace {

// The layout of both forms: the count label, the navigator's buttons, Befejezés.
void SetUpBatchForm(TOrmForm& form, Ui::TForm39Ui& ui,
                    std::initializer_list<TNavigateBtn> buttons) {
  // The content widget is a child of the form, so Qt deletes it together with the form.
  auto* content = new QWidget(&form);
  ui.setupUi(content);
  form.SetClientSize(content->width(), content->height());
  ui.Label1->setText(QStringLiteral("Tárolt nyomtatványok száma"));
  ui.DBNavigator1->SetVisibleButtons(buttons);
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  On(ui.BitBtn1, &QPushButton::clicked, [&form] { form.Close(); });
}

// The row's edits and the navigator bound (all edits but SORSZ writable unless readOnly).
void BindBatchForm(Ui::TForm39Ui& ui, bool readOnly) {
  TDataSource* batches = DataModule2().dsr_Szig_sz_ny;
  // With readOnly false the test holds for DBEdit1 alone, which protects the row number; with
  // readOnly true it holds for all ten edits.
  BindFieldEdits(batches,
                 {{ui.DBEdit1, "SORSZ"},
                  {ui.DBEdit2, "NY_NEV"},
                  {ui.DBEdit3, "NY_SZAMJEL"},
                  {ui.DBEdit4, "NY_SORSZ_TOL"},
                  {ui.DBEdit5, "NY_SORSZ_IG"},
                  {ui.DBEdit6, "BESZKELT"},
                  {ui.DBEdit7, "BESZBIZSZ"},
                  {ui.DBEdit8, "HVETKELT"},
                  {ui.DBEdit9, "FELHKELT"},
                  {ui.DBEdit10, "KISKELT"}},
                 [&ui, readOnly](TDBEdit* edit) { return readOnly || edit == ui.DBEdit1; });
  ui.DBNavigator1->SetDataSource(batches);
}

// Passed to both base forms as a function, so the table is looked up at each call and not during
// construction.
TQvlTable& Batches() {
  return *DataModule2().tbl_Szig_sz_ny;
}

} // namespace

TForm39::TForm39()
    : TRecordEditForm(QStringLiteral("Szigorú számadású nyomtatvány adatok módosítása:")),
      FUi(std::make_unique<Ui::TForm39Ui>()) {
  setObjectName("Form39");
  SetUpBatchForm(*this, *FUi, {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});
  // The shared layout also contains the cancellation controls, which have no use when editing.
  for (QWidget* storno : {static_cast<QWidget*>(FUi->BitBtn2), static_cast<QWidget*>(FUi->Label13),
                          static_cast<QWidget*>(FUi->DBText1)})
    storno->hide();
  SetupRecordForm({Batches, FUi->DBNavigator1, FUi->Label2, {}, {}, {}});
}

TForm39::~TForm39() = default;

void TForm39::BindData() {
  BindBatchForm(*FUi, false);
}

void TForm39::FormShow() {
  // The rows are re-read first, so the base form's own showing steps start from fresh data.
  Table().Refresh();
  TRecordEditForm::FormShow();
}

TForm40::TForm40()
    : TStornoForm(QStringLiteral("Szigorú számadású nyomtatvány adatok sztornózása:")),
      FUi(std::make_unique<Ui::TForm39Ui>()) {
  setObjectName("Form40");
  // Post and cancel are left out here because this form binds every edit read-only.
  SetUpBatchForm(*this, *FUi, {nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  SetHint(FUi->BitBtn2, QStringLiteral("Nyomtatvány megjelölése sztornózottként !"));
  TStornoSetup setup;
  setup.FormId = FormId;
  setup.Table = Batches;
  setup.Navigator = FUi->DBNavigator1;
  setup.CountLabel = FUi->Label2;
  setup.StornoButton = FUi->BitBtn2;
  // FlagField and the DBText1 binding in BindData name the same column, so the label shows the
  // flag that the button is set up to change.
  setup.FlagField = "STORNVA";
  setup.FlagText = FUi->DBText1;
  setup.ScrollEvent = TViewEvent::SzigSzNyScroll;
  setup.AlreadyMessage = QStringLiteral("A nyomtatvány már meg van jelölve sztornózottként !");
  setup.SuccessMessage = [] { return QStringLiteral("Nyomtatvány sztornózottként megjelölve !"); };
  SetupStorno(std::move(setup));
}

TForm40::~TForm40() = default;

void TForm40::BindData() {
  BindBatchForm(*FUi, true);
  // Bound here and not in the shared helper, since TForm39 keeps this text hidden.
  FUi->DBText1->SetDataSource(DataModule2().dsr_Szig_sz_ny);
  FUi->DBText1->SetDataField("STORNVA");
}
