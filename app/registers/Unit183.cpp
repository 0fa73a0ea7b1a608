/*
 * Builds three windows from one designed layout and hangs them on the same data source of
 * low-value assets, so they share its current row and edit state. The constructors arrange widgets
 * and pass the table on as a function; BindData connects the controls through BindAssetForm, where
 * a predicate decides which of them accept input. In the two editing forms a navigator click
 * passes through BeforeNavigate, which can stop it by Abort, and closing passes through CanClose.
 * The cancelling form hands a filled setup record to its base and keeps its controls read-only.
 */
#include "Unit183.h"

#include "ui_Unit183.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <tuple>

namespace {

// The constructors hand this function over without calling it, so the table is looked up only when
// a form needs it and the data module need not exist while the form is built.
TQvlTable& Assets() {
  return *DataModule2().tbl_TE_Kisert;
}

// The layout of the three forms: the count label's caption, the navigator's buttons,
// Befejezés.
void SetUpAssetForm(TOrmForm& form, Ui::TForm183Ui& ui, const QString& countCaption,
                    std::initializer_list<TNavigateBtn> buttons) {
  auto* content = new QWidget(&form);
  ui.setupUi(content);
  form.SetClientSize(content->width(), content->height());
  ui.DBMemo1->SetScrollBars(ssVertical);
  ui.Label1->setText(countCaption);
  ui.DBNavigator1->SetVisibleButtons(buttons);
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));
  On(ui.BitBtn1, &QPushButton::clicked, [&form] { form.Close(); });
}

// The row's controls and the navigator bound, writable only where editable says so.
void BindAssetForm(Ui::TForm183Ui& ui, const std::function<bool(QWidget*)>& editable) {
  TDataModule2& data = DataModule2();
  // BindFieldEdits asks which edits are read-only, the opposite of editable, hence the negation.
  BindFieldEdits(data.dsr_TE_Kisert,
                 {{ui.DBEdit1, "SORSZ"},
                  {ui.DBEdit2, "LELTSZ"},
                  {ui.DBEdit3, "MEGNEV"},
                  {ui.DBEdit4, "BESZBIZ"},
                  {ui.DBEdit5, "BESZKELT"},
                  {ui.DBEdit6, "BESZERT"},
                  {ui.DBEdit7, "HVETKELT"},
                  {ui.DBEdit8, "KIVEZDAT"},
                  {ui.DBEdit9, "KIVERT"},
                  {ui.DBEdit10, "KIVOK"}},
                 [&editable](TDBEdit* edit) { return !editable(edit); });
  // One name serves three times: "TIP" is the key column and the shown column of the type list and
  // also the field of the asset row, so the row stores the chosen text itself.
  const std::tuple<TDBLookupComboBox*, TDataSource*, const char*> lookups[] = {
      {ui.DBLookupComboBox1, data.dsr_TE_kisert_tip, "TIP"},
      {ui.DBLookupComboBox2, data.dsr_TE_Kisert_felhh, "FELHH"},
  };
  for (const auto& [lookup, list, field] : lookups) {
    lookup->SetListSource(list);
    lookup->SetKeyField(field);
    lookup->SetListField(field);
    lookup->SetDataSource(data.dsr_TE_Kisert);
    lookup->SetDataField(field);
    lookup->SetReadOnly(!editable(lookup));
    EnterToNextControl(lookup);
  }
  ui.DBMemo1->SetDataSource(data.dsr_TE_Kisert);
  ui.DBMemo1->SetDataField("EGYEB");
  ui.DBMemo1->SetReadOnly(!editable(ui.DBMemo1));
  ui.DBText1->SetDataSource(data.dsr_TE_Kisert);
  ui.DBText1->SetDataField("STORNVA");
  ui.DBNavigator1->SetDataSource(data.dsr_TE_Kisert);
}

void Hide(std::initializer_list<QWidget*> controls) {
  for (QWidget* control : controls)
    control->hide();
}

void RefuseWhileEditing() {
  MessageDlg(QStringLiteral("Az adatrekord szerkesztés alatt áll, előbb fejezze be azt (Tátol "
                            "vagy Elvet) !"),
             Attention, mbOK);
}

} // namespace

TAssetEditForm::TAssetEditForm(const QString& caption, bool retirementOnly)
    : TRecordEditForm(caption), FUi(std::make_unique<Ui::TForm183Ui>()),
      FRetirementOnly(retirementOnly) {
  Ui::TForm183Ui& ui = *FUi;
  SetUpAssetForm(*this, ui, QStringLiteral("Tárolt kisértékű eszközök száma"),
                 {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel});
  Hide({ui.BitBtn2});
  SetupRecordForm({Assets,
                   ui.DBNavigator1,
                   ui.Label2,
                   QStringLiteral("Üres a kisértékű tárgyi eszköz adattábla !!!"),
                   {},
                   {}});
}

TAssetEditForm::~TAssetEditForm() = default;

// Ends a refused click with Abort, which must not return: otherwise the loop would go on to the
// next message and the button would still take effect. Moves are refused in dsEdit, Cancel passes
// unchecked, and Post is tested for empty inputs first, then for the cancelled flag.
void TAssetEditForm::BeforeNavigate(TNavigateBtn button) {
  TRecordEditForm::BeforeNavigate(button);
  TQvlTable& assets = Table();
  if (button != nbPost && button != nbCancel) {
    if (assets.State() == dsEdit) {
      RefuseWhileEditing();
      Abort();
    }
    return;
  }
  if (button != nbPost) return;
  // The first empty input stops the post but leaves the row in edit mode, so that the user can
  // fill it in. TForm338 leaves FMandatory empty and so skips this check.
  for (const TMandatory& mandatory : FMandatory)
    if (mandatory.Input->text().isEmpty()) {
      MessageDlg(mandatory.Message, Attention, mbOK);
      Abort();
    }
  if (assets.FieldByName("STORNVA")->AsBoolean()) {
    MessageDlg(QStringLiteral("Az adatrekord sztornózva van, ezért nem módosítható !"), Attention,
               mbOK);
    // The change is dropped here, unlike after a missing input: a row left in edit mode would go
    // on blocking both moves and closing until the user cancels it.
    assets.Cancel();
    Abort();
  }
}

// Retirement-only mode opens KIVEZDAT, KIVERT, KIVOK and the EGYEB memo; otherwise everything
// bound except SORSZ and LELTSZ is writable, the retirement fields included.
void TAssetEditForm::BindData() {
  Ui::TForm183Ui& ui = *FUi;
  BindAssetForm(ui, [&ui, retirementOnly = FRetirementOnly](QWidget* control) {
    if (retirementOnly)
      return control == ui.DBEdit8 || control == ui.DBEdit9 || control == ui.DBEdit10 ||
             control == ui.DBMemo1;
    return control != ui.DBEdit1 && control != ui.DBEdit2;
  });
}

bool TAssetEditForm::CanClose() {
  if (Table().State() != dsEdit) return true;
  RefuseWhileEditing();
  return false;
}

void TAssetEditForm::FormShow() {
  Table().Refresh();
  TRecordEditForm::FormShow();
}

TForm183::TForm183()
    : TAssetEditForm(QStringLiteral("Kisértékű tárgyi eszközök adatainak módosítása:"), false) {
  setObjectName("Form183");
  Ui::TForm183Ui& ui = *FUi;
  Hide({ui.Label15, ui.DBText1});
  // The order decides the message: with both DBEdit4 and DBEdit6 empty, the post asks for the
  // document number and does not mention the value until the next try.
  FMandatory = {
      {ui.DBEdit3, QStringLiteral("A megnevezés megadása kötelező !")},
      {ui.DBEdit4, QStringLiteral("A beszerzési bizonylat számának megadása kötelező !")},
      {ui.DBEdit5, QStringLiteral("A beszerzés keltének megadása kötelező !")},
      {ui.DBEdit6, QStringLiteral("A beszerzési érték megadása kötelező !")},
      {ui.DBEdit7, QStringLiteral("A használatba vétel keltének megadása kötelező !")},
  };
  SetHint(ui.SpeedButton1,
          QStringLiteral("Típus adatok karbantartása|Típus adatok karbantartása !"));
  SetHint(ui.SpeedButton2, QStringLiteral("Felhasználási hely adatok karbantartása|"
                                          "Felhasználási hely adatok karbantartása !"));
  On(ui.SpeedButton1, &QToolButton::clicked, [] { Forms::ShowModal("TForm184"); });
  On(ui.SpeedButton2, &QToolButton::clicked, [] { Forms::ShowModal("TForm336"); });
}

TForm338::TForm338()
    : TAssetEditForm(QStringLiteral("Kisértékű tárgyi eszközök adatainak kivezetése:"), true) {
  setObjectName("Form338");
  Hide({FUi->SpeedButton1, FUi->SpeedButton2});
}

// Drops the colour registration that BindData made for DBText1 under the same FormId. This body
// runs before the form's widgets are destroyed; the check covers a data module that is already
// gone.
TForm338::~TForm338() {
  if (HasDataModule2()) DataModule2().UnregisterViews(FormId);
}

void TForm338::BindData() {
  TAssetEditForm::BindData();
  RegisterStornoColour(*FUi->DBText1, TViewEvent::TEKisertScroll, std::string(FormId));
}

void TForm338::FormShow() {
  TAssetEditForm::FormShow();
  // The registered colouring follows the scroll event, so the row already current at showing is
  // coloured directly. An empty table has no flag to read.
  if (!Table().IsEmpty()) StornoColour(*FUi->DBText1, Table().FieldByName("STORNVA")->AsBoolean());
}

TForm337::TForm337()
    : TStornoForm(QStringLiteral("Kisértékű tárgyi eszközök adatainak sztornózása:")),
      FUi(std::make_unique<Ui::TForm183Ui>()) {
  setObjectName("Form337");
  Ui::TForm183Ui& ui = *FUi;
  SetUpAssetForm(*this, ui, QStringLiteral("Sztornózható eszközök száma"),
                 {nbFirst, nbPrior, nbNext, nbLast});
  Hide({ui.SpeedButton1, ui.SpeedButton2, ui.Label15, ui.DBText1});
  SetHint(ui.BitBtn2, QStringLiteral("Tárgyi eszköz adatainak sztornózása !"));
  TStornoSetup setup;
  setup.FormId = FormId;
  setup.Table = Assets;
  setup.Navigator = ui.DBNavigator1;
  setup.CountLabel = ui.Label2;
  setup.StornoButton = ui.BitBtn2;
  setup.FlagField = "STORNVA";
  setup.Question = QStringLiteral("Biztosan sztornózhatók az adatok ?");
  // Evaluated only when called, so SORSZ comes from the row current at that moment.
  setup.SuccessMessage = [] {
    return QString::number(Assets().FieldByName("SORSZ")->AsInteger()) +
           QStringLiteral(". sorszámú eszköz adatainak sztornózása megtörtént !");
  };
  // Rows already cancelled are to stay out of this form, which is why it can do without the flag's
  // label and text.
  setup.OpenFilter = "STORNVA=false";
  SetupStorno(std::move(setup));
}

TForm337::~TForm337() = default;

void TForm337::BindData() {
  BindAssetForm(*FUi, [](QWidget*) { return false; });
}
