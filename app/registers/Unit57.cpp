/*
 * Two forms over the same registry row share one generated layout: TForm57 edits it, TForm58 shows
 * it locked and marks it as cancelled. The constructors set up what needs no data, and the first
 * FormShow binds the controls to the data module. After that the table's current row drives both
 * forms, and the flag text is coloured by its STORNO field.
 */
#include "Unit57.h"

#include "ui_Unit57.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbTypes.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <utility>

namespace {

TQvlTable& RegistryTable() {
  return *DataModule2().tbl_Iktatas;
}

// The layout of both forms without its data: captions, hints, Befejezés.
void SetUpRegistryForm(TOrmForm& form, Ui::TForm57Ui& ui,
                       std::initializer_list<TNavigateBtn> buttons) {
  auto* content = new QWidget(&form);
  ui.setupUi(content);
  form.SetClientSize(content->width(), content->height());
  ui.DBNavigator1->SetVisibleButtons(buttons);
  ui.DBMemo1->SetScrollBars(ssVertical);
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  On(ui.BitBtn1, &QPushButton::clicked, [&form] { form.Close(); });
}

// The data module is created after the forms: the controls meet the registry and its lists
// at the first showing. Number and antecedent are never typed; readOnly locks the rest.
void BindRegistryControls(Ui::TForm57Ui& ui, bool readOnly) {
  TDataModule2& data = DataModule2();
  BindFieldEdits(data.dsr_Iktatas,
                 {{ui.DBEdit1, "ISZ"},
                  {ui.DBEdit2, "CIM"},
                  {ui.DBEdit3, "TARGY"},
                  {ui.DBEdit4, "HIVSZ"},
                  {ui.DBEdit5, "KMEG"},
                  {ui.DBEdit6, "ERKDAT"},
                  {ui.DBEdit7, "ELOZMENY"},
                  {ui.DBEdit8, "TOVDAT"},
                  {ui.DBEdit9, "KSZO"},
                  {ui.DBEdit10, "MIDO"},
                  {ui.DBEdit11, "DOSSZ"}},
                 [&ui, readOnly](TDBEdit* edit) {
                   return readOnly || edit == ui.DBEdit1 || edit == ui.DBEdit7;
                 });
  // Each entry holds the combo, the list it offers, the registry field it writes and the list's
  // key field. DBLookupComboBox5 reuses the ERKMOD list for another field, TOVMOD, so its field
  // and key names differ.
  const std::tuple<TDBLookupComboBox*, TDataSource*, const char*, const char*> lookups[] = {
      {ui.DBLookupComboBox1, data.dsr_T_I_tip, "TIP", "TIP"},
      {ui.DBLookupComboBox2, data.dsr_T_I_partner, "PARTNER", "PARTNER"},
      {ui.DBLookupComboBox3, data.dsr_T_I_irany, "IRANY", "IRANY"},
      {ui.DBLookupComboBox4, data.dsr_T_I_erkmod, "ERKMOD", "ERKMOD"},
      {ui.DBLookupComboBox5, data.dsr_T_I_erkmod, "TOVMOD", "ERKMOD"}};
  for (const auto& [combo, list, field, key] : lookups) {
    // The list first, so that the bound value finds its row when it is first shown.
    combo->SetListSource(list);
    combo->SetKeyField(key);
    combo->SetListField(key);
    combo->SetDataSource(data.dsr_Iktatas);
    combo->SetDataField(field);
    combo->SetReadOnly(readOnly);
    EnterToNextControl(combo);
  }
  ui.DBMemo1->SetDataSource(data.dsr_Iktatas);
  ui.DBMemo1->SetDataField("EGYEB");
  ui.DBMemo1->SetReadOnly(readOnly);
  ui.DBText1->SetDataSource(data.dsr_Iktatas);
  ui.DBText1->SetDataField("STORNO");
  ui.DBNavigator1->SetDataSource(data.dsr_Iktatas);
}

void ColourFlag(Ui::TForm57Ui& ui) {
  // An empty view has no row to read the flag from, so the text keeps its colour.
  if (!ViewIsEmpty(RegistryTable()))
    StornoColour(*ui.DBText1, RegistryTable().FieldByName("STORNO")->AsBoolean());
}

} // namespace

TForm57::TForm57()
    : TRecordEditForm(QStringLiteral("Iktatás adatok módosítása:")),
      FUi(std::make_unique<Ui::TForm57Ui>()) {
  setObjectName("Form57");
  // nbPost and nbCancel are offered here and left out in TForm58, where the controls are bound
  // read-only.
  SetUpRegistryForm(*this, *FUi, {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel, nbRefresh});
  FUi->BitBtn2->hide();
  SetHint(FUi->SpeedButton2, QStringLiteral("Szűrés|Iktatások körének szűrése !"));
  // A click does nothing when no TForm181 is registered.
  On(FUi->SpeedButton2, &QToolButton::clicked, [] {
    if (Forms::IsRegistered("TForm181")) Forms::ShowModal("TForm181");
  });
  SetupRecordForm({Registry, FUi->DBNavigator1, FUi->Label2, {}, {}, {}});
}

TForm57::~TForm57() {
  // The colouring was registered at the first showing under FormId, so a form that was not shown
  // has nothing to withdraw. The data module is asked for first, as it may no longer exist at this
  // point.
  if (FBound && HasDataModule2()) DataModule2().UnregisterViews(FormId);
}

void TForm57::BeforeNavigate(TNavigateBtn button) {
  if (button == nbRefresh) {
    // Refreshed before the count is shown, so that the count belongs to the new rows.
    Table().Refresh();
    ShowCount();
  }
  if (button != nbPost) return;
  const QString number = QString::fromStdString(Table().FieldByName("ISZ")->AsString());
  // A number that differs from the v_isz held by the data module needs a confirmation. Any answer
  // but yes, closing the question included, ends in Abort() instead of a normal return.
  if (number != DataModule2().v_isz &&
      MessageDlg(QStringLiteral("Megváltozott az iktató szám !  Biztosan tároljuk a "
                                "módosításokat ?"),
                 Attention, mbYesNo) != mrYes)
    Abort();
}

bool TForm57::CanClose() {
  // A row being edited or inserted keeps the form open until it is posted or cancelled. The form
  // does neither on its own, so no change is stored or lost just by closing.
  const TDataSetState state = Table().State();
  if (state != dsEdit && state != dsInsert) return true;
  MessageDlg(QStringLiteral("Az adatrekord szerkesztés alatt áll, előbb fejezze be azt "
                            "(módosít vagy elvet) !"),
             Attention, mbOK);
  return false;
}

void TForm57::FormShow() {
  // exchange() sets the flag and returns its old value, so binding and registration run at the
  // first showing and are skipped later.
  if (!std::exchange(FBound, true)) {
    BindRegistryControls(*FUi, false);
    RegisterStornoColour(*FUi->DBText1, TViewEvent::IktatasScroll, std::string(FormId));
  }
  ShowCount();
  // The registered colouring follows scroll events. The row that is already current at showing is
  // coloured here directly.
  ColourFlag(*FUi);
}

TForm58::TForm58()
    : TStornoForm(QStringLiteral("Iktatás adatok sztornózása:")),
      FUi(std::make_unique<Ui::TForm57Ui>()) {
  setObjectName("Form58");
  SetUpRegistryForm(*this, *FUi, {nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  FUi->SpeedButton2->hide();
  SetHint(FUi->BitBtn2, QStringLiteral("Iktatás megjelölése sztornózottként !"));
}

// Defined here because the header only declares Ui::TForm57Ui, and unique_ptr needs the complete
// type to delete it.
TForm58::~TForm58() = default;

void TForm58::FormShow() {
  if (!std::exchange(FBound, true)) {
    BindRegistryControls(*FUi, true);
    TStornoSetup setup;
    setup.FormId = FormId;
    setup.Table = Registry;
    setup.Navigator = FUi->DBNavigator1;
    setup.CountLabel = FUi->Label2;
    setup.StornoButton = FUi->BitBtn2;
    setup.FlagField = "STORNO";
    setup.FlagText = FUi->DBText1;
    setup.ScrollEvent = TViewEvent::IktatasScroll;
    setup.AlreadyMessage = QStringLiteral("Az iktatás már meg van jelölve sztornózottként !");
    setup.SuccessMessage = [] { return QStringLiteral("Sztornózottként megjelölve !"); };
    SetupStorno(std::move(setup));
  }
  // Runs after the block above, so that the base already has its setup and bound controls at the
  // first showing.
  TStornoForm::FormShow();
}
