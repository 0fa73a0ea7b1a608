/*
 * Registers a document under a newly drawn number and lets the combo box lists grow from what
 * users type. On a store, BeforeInsert draws the number into FNumber, AssignFields adds it to the
 * row with both dates, and Stored extends the list tables and resets the dates. ListCombos is the
 * one description of the five combos, used both for filling them and for learning from them. The
 * hourglass in FWait spans these steps, and the antecedent arrives through SetAntecedent while the
 * picker is open.
 */
#include "Unit45.h"

#include "ui_Unit45.h"

#include "MessageTitles.h"
#include "Unit46.h"

#include "AppDates.h"
#include "ConfigCounter.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbTypes.h"
#include "EntryInputs.h"
#include "ListTables.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QScopeGuard>

namespace {

// A combo box and the list table that feeds it, with the title of its lookup errors.
struct TListCombo {
  // Table is a function and not a reference, so an entry can be built without touching the data
  // module.
  TComboBoxEx* Combo;
  TQvlTable& (*Table)();
  const char* Field;
  const char* ErrorTitle;
};

TQvlTable& Types() {
  return *DataModule2().tbl_T_I_tip;
}
TQvlTable& Partners() {
  return *DataModule2().tbl_T_I_partner;
}
TQvlTable& DirectionTable() {
  return *DataModule2().tbl_T_I_irany;
}
// Feeds both the arrival and the forwarding combo, so a mode learned from either one is offered by
// both.
TQvlTable& Modes() {
  return *DataModule2().tbl_T_I_erkmod;
}

// The lists in the order the store extends them; both modes come from one table.
std::vector<TListCombo> ListCombos(Ui::TForm45Ui& ui) {
  const char* modeTitle = "Iktatás érkezés módja állomány:";
  return {{ui.ComboBox1, Types, "TIP", "Iktatás típus állomány:"},
          {ui.ComboBox2, Partners, "PARTNER", "Iktatás partner állomány:"},
          {ui.ComboBox3, DirectionTable, "IRANY", "Iktatás irány állomány:"},
          {ui.ComboBox4, Modes, "ERKMOD", modeTitle},
          {ui.ComboBox5, Modes, "ERKMOD", modeTitle}};
}

// The combo's list emptied and read again from its table; the typed text stays.
void RefillCombo(const TListCombo& list) {
  // Clearing an editable combo also drops its edit text, so the text is saved first and put back
  // after the list is filled.
  const QString text = list.Combo->currentText();
  list.Combo->clear();
  FillComboFromTable(*list.Combo, list.Table(), list.Field);
  list.Combo->setEditText(text);
}

} // namespace

TForm45::TForm45()
    : TRegisterEntryForm(QStringLiteral("Iktatás adatok felvétele:")),
      FUi(std::make_unique<Ui::TForm45Ui>()) {
  setObjectName("Form45");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm45Ui& ui = *FUi;

  // Each edit is paired with the longest text it accepts, so 60 for Edit2 stops typing after 60
  // characters.
  const std::pair<QLineEdit*, int> edits[] = {{ui.Edit1, 15}, {ui.Edit2, 60}, {ui.Edit3, 60},
                                              {ui.Edit4, 25}, {ui.Edit5, 40}, {ui.Edit6, 15},
                                              {ui.Edit7, 25}, {ui.Edit8, 10}, {ui.Edit9, 10}};
  for (const auto& [edit, length] : edits) {
    edit->setMaxLength(length);
    EnterToNextControl(edit);
  }
  // The number and the antecedent are the program's to fill.
  for (QLineEdit* filled : {ui.Edit1, ui.Edit6}) {
    // Read-only stops typing but not setText, through which BeforeInsert and SetAntecedent fill
    // these two.
    filled->setReadOnly(true);
    ShadeInput(*filled, Colors::SkyBlue);
  }
  ShadeInput(*ui.Edit2, Colors::InfoBk);
  const std::pair<TComboBoxEx*, int> combos[] = {{ui.ComboBox1, 25},
                                                 {ui.ComboBox2, 40},
                                                 {ui.ComboBox3, 25},
                                                 {ui.ComboBox4, 25},
                                                 {ui.ComboBox5, 25}};
  for (const auto& [combo, length] : combos) {
    combo->SetMaxLength(length);
    EnterToNextControl(combo);
  }
  SetHint(ui.SpeedButton1, QStringLiteral("Előirat kiválasztása|Előirat kiválasztása !"));
  SetHint(ui.BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  using C = TConversion;
  // The map leaves out ISZ, ERKDAT, TOVDAT and STORNO, which AssignFields sets. The title in Edit2
  // is the only required input, and one made of blanks alone counts as missing. The list at the
  // end does not include the date pickers, so Reload and Stored set those themselves.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_Iktatas; },
      ui.Label2,
      {
          {ui.Edit2, "CIM", C::AsTyped},
          {ui.Edit4, "HIVSZ", C::AsTyped},
          {ui.ComboBox2, "PARTNER", C::ComboText},
          {ui.ComboBox1, "TIP", C::ComboText},
          {ui.ComboBox3, "IRANY", C::ComboText},
          {ui.ComboBox4, "ERKMOD", C::ComboText},
          {ui.Edit3, "TARGY", C::AsTyped},
          {ui.Edit5, "KMEG", C::AsTyped},
          {ui.Edit7, "KSZO", C::AsTyped},
          {ui.Edit6, "ELOZMENY", C::AsTyped},
          {ui.Edit8, "MIDO", C::AsTyped},
          {ui.ComboBox5, "TOVMOD", C::ComboText},
          {ui.Edit9, "DOSSZ", C::AsTyped},
          {ui.Memo1, "EGYEB", C::MemoLines},
      },
      {
          {[&ui] { return !ui.Edit2->text().trimmed().isEmpty(); },
           QStringLiteral("A cím megadása kötelező !"), Attention},
      },
      std::nullopt,
      {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit5, ui.Edit6, ui.Edit7, ui.Edit8, ui.Edit9,
       ui.Memo1, ui.ComboBox1, ui.ComboBox2, ui.ComboBox3, ui.ComboBox4, ui.ComboBox5},
  });
  On(ui.BitBtn2, &QPushButton::clicked, [this] {
    // The hourglass a store puts up goes however the store ends.
    const auto normalCursor = qScopeGuard([this] { FWait.reset(); });
    Store();
  });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { Reload(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(ui.SpeedButton1, &QToolButton::clicked, [this] { PickAntecedent(); });
}

// The header only declares the layout class and HourglassCursor; their full types are known here,
// as the unique_ptr members need for deletion.
TForm45::~TForm45() = default;

// Called by TForm46 when a document is chosen; the text goes into the row as ELOZMENY at the next
// store.
void TForm45::SetAntecedent(const QString& registryNumber) {
  FUi->Edit6->setText(registryNumber);
}

void TForm45::Reload() {
  ClearEntry();
  // The date is read once, so both pickers show the same day even if midnight passes between the
  // two calls.
  const QDate today = AppClock::Now().date();
  FUi->DateTimePicker1->SetDate(today);
  FUi->DateTimePicker2->SetDate(today);
}

void TForm45::FillLists() {
  for (const TListCombo& list : ListCombos(*FUi))
    RefillCombo(list);
}

void TForm45::FormShow() {
  // Reload comes first: the filling keeps whatever text a combo holds, and by then the texts of
  // the previous showing have been cleared.
  Reload();
  FillLists();
}

void TForm45::BeforeInsert() {
  // Put up before the counter is drawn, so that the wait for the counter is covered too. If the
  // draw fails, the guard in the button handler takes it down.
  FWait = std::make_unique<HourglassCursor>();
  TCounterStep step;
  step.Form = TCounterForm::Registry;
  const std::optional<double> value =
      NextConfigCounter(QStringLiteral("IKTSZ"), QStringLiteral("Config állomány:"), step);
  // FNumber is left as it was when no value was drawn, and the lines below rely on Abort() not
  // returning.
  if (!value) Abort();
  // The year is taken as the first four characters of TodayText(), so that text has to begin with
  // a four-digit year.
  FNumber = FormatRegistryNumber(*value, TodayText().left(4));
  FUi->Edit1->setText(FNumber);
}

void TForm45::AssignFields(TQvlTable& head) {
  // The number comes from FNumber and not from Edit1, which makes the row independent of what the
  // form displays.
  head.FieldByName("ISZ")->SetAsString(FNumber.toStdString());
  head.FieldByName("ERKDAT")->SetAsString(DateText(FUi->DateTimePicker1->Date()).toStdString());
  head.FieldByName("TOVDAT")->SetAsString(DateText(FUi->DateTimePicker2->Date()).toStdString());
  head.FieldByName("STORNO")->SetAsBoolean(false);
}

void TForm45::Stored() {
  // Each list learns its typed value, then is read again: a new forwarding mode shows in
  // its own list at once and in the arrival list at the next filling.
  for (const TListCombo& list : ListCombos(*FUi)) {
    const QString text = list.Combo->currentText();
    // An empty or blank combo adds nothing to its list table, but its list is still re-read below.
    if (!text.trimmed().isEmpty())
      AppendIfMissing(list.Table(), list.Field, text, QString::fromUtf8(list.ErrorTitle));
    RefillCombo(list);
  }
  // Taken down before the message, so the user does not answer a dialog under an hourglass. The
  // guard in the button handler then finds an empty pointer, which is harmless.
  FWait.reset();
  MessageDlg(QStringLiteral("Az adatok tárolása megtörtént !"), QStringLiteral("Eljárás:"), mbOK);
  const QDate today = AppClock::Now().date();
  FUi->DateTimePicker1->SetDate(today);
  FUi->DateTimePicker2->SetDate(today);
}

void TForm45::PickAntecedent() {
  TQvlTable& registry = *DataModule2().tbl_Iktatas;
  // The picker does not re-read the registry when it is shown, so it is done here, before the test
  // for emptiness.
  registry.Refresh();
  if (ViewIsEmpty(registry)) {
    MessageDlg(QStringLiteral("Nincs tárolt iktatás adat !"), Attention, mbOK);
    return;
  }
  TForm46& picker = Forms::Get<TForm46>();
  // The target has to be set before the modal showing, because the picker's Choose does nothing
  // without one.
  picker.SetTarget(this);
  picker.ShowModal();
}
