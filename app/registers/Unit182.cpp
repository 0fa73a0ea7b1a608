/*
 * Enters a low-value asset into its register. The constructor sets the masks and gives the base
 * form the table, the checks with their messages, and the inputs of the entry. The overrides
 * supply the steps particular to this register: BeforeInsert draws the serial number into Edit1,
 * AssignFields copies the inputs to the row, and AfterPost adds new types and places of use to
 * their lists. AssignFields reads the number from Edit1, so BeforeInsert must have run before it.
 */
#include "Unit182.h"

#include "ui_Unit182.h"

#include "ConfigCounter.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "EntryInputs.h"
#include "ListTables.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QPlainTextEdit>

#include <charconv>

namespace {

// A value typed through the nine-digit mask, as a whole number (leading zeros read away).
double MaskValue(const QString& trimmed) {
  const std::string text = trimmed.toStdString();
  // Stays 0 when from_chars finds no number, so an empty text gives 0 and "000001500" gives 1500.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}
} // namespace

TForm182::TForm182()
    : TRegisterEntryForm(QStringLiteral("Kisértékű tárgyi eszközök nyilvántartásba vétele:")),
      FUi(std::make_unique<Ui::TForm182Ui>()) {
  setObjectName("Form182");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  Ui::TForm182Ui& ui = *FUi;

  // The number comes from the counter in BeforeInsert and is not typed.
  ui.Edit1->setReadOnly(true);
  ShadeInput(*ui.Edit1, Colors::SkyBlue);
  // These are the same six inputs that have a "must be given" check in SetupEntry below; keep the
  // shading and the checks in step.
  for (QWidget* mandatory :
       {static_cast<QWidget*>(ui.Edit2), static_cast<QWidget*>(ui.Edit3),
        static_cast<QWidget*>(ui.Edit4), static_cast<QWidget*>(ui.MaskEdit1),
        static_cast<QWidget*>(ui.MaskEdit2), static_cast<QWidget*>(ui.MaskEdit3)})
    ShadeInput(*mandatory, Colors::InfoBk);
  // The 1 in the mask keeps the dots in the text, so even an untouched date is not an empty
  // string. The tests for a missing date rest on this.
  for (TMaskEdit* date : {ui.MaskEdit1, ui.MaskEdit3, ui.MaskEdit4})
    date->SetEditMask(QStringLiteral("9999.99.99;1;_"));
  for (TMaskEdit* value : {ui.MaskEdit2, ui.MaskEdit5})
    value->SetEditMask(QStringLiteral("999999999;1;_"));
  ui.ComboBox1->setEditable(true);
  ui.ComboBox2->setEditable(true);
  ui.ComboBox1->SetMaxLength(25);
  ui.ComboBox2->SetMaxLength(30);
  // Memo1 is left out, so that Enter can still begin a new line there.
  for (QWidget* input : {static_cast<QWidget*>(ui.Edit1), static_cast<QWidget*>(ui.Edit2),
                         static_cast<QWidget*>(ui.Edit3), static_cast<QWidget*>(ui.ComboBox1),
                         static_cast<QWidget*>(ui.Edit4), static_cast<QWidget*>(ui.MaskEdit1),
                         static_cast<QWidget*>(ui.MaskEdit2), static_cast<QWidget*>(ui.ComboBox2),
                         static_cast<QWidget*>(ui.MaskEdit3), static_cast<QWidget*>(ui.MaskEdit4),
                         static_cast<QWidget*>(ui.MaskEdit5), static_cast<QWidget*>(ui.Edit5)})
    EnterToNextControl(input);
  ui.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  SetHint(ui.BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(ui.BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  // Each helper returns a test that holds a copy of the widget pointer. The tests can therefore
  // run after the constructor has ended, as the widgets live with the form.
  auto filled = [](QLineEdit* edit) {
    return [edit] { return !edit->text().trimmed().isEmpty(); };
  };
  // An untouched mask reads as four blanks, a dot, two blanks, a dot and two blanks; trimmed, that
  // leaves ".  .".
  auto dateGiven = [](TMaskEdit* date) {
    return [date] { return date->Text().trimmed() != ".  ."; };
  };
  // An empty date passes here, so its absence is reported by dateGiven alone and not as a wrong
  // date.
  auto dateValid = [](TMaskEdit* date) {
    return [date] { return date->Text() == EmptyDate || IsDateCharacters(date->Text()); };
  };
  auto maskFilled = [](TMaskEdit* mask) {
    return [mask] { return !mask->Text().trimmed().isEmpty(); };
  };
  auto valueValid = [](TMaskEdit* value) {
    return [value] { return IsDigitText(value->Text().trimmed()); };
  };
  // The table is given as a function, so the data module is looked up when that is called. The
  // checks for missing values are listed before those for wrong ones; keep that order when adding
  // a check, so that a user is told first what is missing.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_TE_Kisert; },
      ui.Label2,
      {},
      {
          {filled(ui.Edit2), QStringLiteral("A leltári szám megadása kötelező !!!"), Attention},
          {filled(ui.Edit3), QStringLiteral("A megnevezés megadása kötelező !!!"), Attention},
          {filled(ui.Edit4), QStringLiteral("A beszerzési bizonylat szám megadása kötelező !!!"),
           Attention},
          {dateGiven(ui.MaskEdit1), QStringLiteral("A beszerzés keltének megadása kötelező !!!"),
           Attention},
          {maskFilled(ui.MaskEdit2), QStringLiteral("A beszerzési érték megadása kötelező !!!"),
           Attention},
          {dateGiven(ui.MaskEdit3),
           QStringLiteral("A használatba vétel keltének megadása kötelező !!!"), Attention},
          {dateValid(ui.MaskEdit1), QStringLiteral("Hibás a beszerzés kelte adat !!!"), Attention},
          {dateValid(ui.MaskEdit3), QStringLiteral("Hibás a használatba vétel kelte adat !!!"),
           Attention},
          {valueValid(ui.MaskEdit2), QStringLiteral("Hibás a beszerzési érték adat !!!"),
           Attention},
          {valueValid(ui.MaskEdit5), QStringLiteral("Hibás a kivezetéskori érték adat !!!"),
           Attention},
      },
      std::nullopt,
      {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit5, ui.ComboBox1, ui.ComboBox2, ui.MaskEdit1,
       ui.MaskEdit2, ui.MaskEdit3, ui.MaskEdit4, ui.MaskEdit5, ui.Memo1},
  });
  On(ui.BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(ui.BitBtn3, &QPushButton::clicked, [this] { Reload(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm182::~TForm182() = default;

void TForm182::FillLists() {
  TDataModule2& data = DataModule2();
  FillComboFromTable(*FUi->ComboBox1, *data.tbl_TE_kisert_tip, "TIP");
  FillComboFromTable(*FUi->ComboBox2, *data.tbl_TE_Kisert_felhh, "FELHH");
}

void TForm182::Reload() {
  HourglassCursor wait;
  // ClearEntry also covers Edit1, so no serial number shows until the next one is drawn.
  ClearEntry();
  FillLists();
  // Qt makes the first item added to an empty combo box current. Resetting the index after filling
  // keeps the form from proposing a type or place nobody chose.
  FUi->ComboBox1->setCurrentIndex(-1);
  FUi->ComboBox2->setCurrentIndex(-1);
}

void TForm182::FormShow() {
  Reload();
}

void TForm182::BeforeInsert() {
  // The number is drawn here and not in Reload, so opening the form or discarding an entry uses
  // none up.
  TCounterStep step;
  step.Form = TCounterForm::Serial;
  // Edit1 is the sole carrier of the number: this callback writes it and AssignFields reads it
  // back.
  step.Show = [this](double value) { FUi->Edit1->setText(CounterText(value)); };
  if (!NextConfigCounter(QStringLiteral("TEKISERTSSZ"), QStringLiteral("Config keresés:"), step))
    Abort();
  // An empty text would become 0 through toInt in AssignFields, so storing stops here.
  if (FUi->Edit1->text().trimmed().isEmpty()) {
    MessageDlg(QStringLiteral("A sorszám nem elérhető !!!"), Attention, mbOK);
    Abort();
  }
}

void TForm182::AssignFields(TQvlTable& head) {
  Ui::TForm182Ui& ui = *FUi;
  auto set = [&head](const char* field, const QString& text) {
    head.FieldByName(field)->SetAsString(text.toStdString());
  };
  head.FieldByName("SORSZ")->SetAsInteger(ui.Edit1->text().trimmed().toInt());
  set("LELTSZ", ui.Edit2->text().trimmed());
  set("MEGNEV", ui.Edit3->text().trimmed());
  set("TIP", ui.ComboBox1->currentText().trimmed());
  set("BESZBIZ", ui.Edit4->text().trimmed());
  set("BESZKELT", ui.MaskEdit1->Text().trimmed());
  head.FieldByName("BESZERT")->SetAsFloat(MaskValue(ui.MaskEdit2->Text().trimmed()));
  set("FELHH", ui.ComboBox2->currentText().trimmed());
  set("HVETKELT", ui.MaskEdit3->Text().trimmed());
  // An untouched mask is stored as empty text, not as its bare dots. The mandatory dates need no
  // such step, since dateGiven checks them.
  const QString retired = ui.MaskEdit4->Text().trimmed();
  set("KIVEZDAT", retired == QStringLiteral(".  .") ? QString() : retired);
  head.FieldByName("KIVERT")->SetAsFloat(MaskValue(ui.MaskEdit5->Text().trimmed()));
  set("KIVOK", ui.Edit5->text().trimmed());
  // The memo's lines, each ended by a line break.
  QString remarks;
  const QString memo = ui.Memo1->toPlainText();
  // "a\nb" is stored as "a\r\nb\r\n". The test keeps an empty memo empty; split would return one
  // empty line and a lone break would be stored.
  if (!memo.isEmpty())
    for (const QString& line : memo.split(u'\n'))
      remarks += line + QStringLiteral("\r\n");
  set("EGYEB", remarks);
  // Written explicitly, so a new row holds false and not a missing value.
  head.FieldByName("STORNVA")->SetAsBoolean(false);
}

// A type or place of use typed anew joins its list and its combo box.
void TForm182::AfterPost() {
  TDataModule2& data = DataModule2();
  // Ties each list table to its key field, its combo box and the title for search errors, so both
  // lists go through the same loop.
  const struct {
    TQvlTable& List;
    const char* Field;
    TComboBoxEx* Combo;
    const char* ErrorTitle;
  } lists[] = {
      {*data.tbl_TE_kisert_tip, "TIP", FUi->ComboBox1, "Típus keresés:"},
      {*data.tbl_TE_Kisert_felhh, "FELHH", FUi->ComboBox2, "Felhasználási hely keresés:"},
  };
  for (const auto& list : lists) {
    // The combo box is filled again only when AppendIfMissing returns true; a value already in the
    // list leaves it as it is.
    if (AppendIfMissing(list.List, list.Field, list.Combo->currentText().trimmed(),
                        QString::fromUtf8(list.ErrorTitle)))
      FillComboFromTable(*list.Combo, list.List, list.Field);
    // Runs in either case, whether or not a value was added.
    list.List.Refresh();
  }
}

void TForm182::Stored() {
  MessageDlg(QStringLiteral("Az adatok tárolása megtörtént !"), QStringLiteral("Eljárás"), mbOK);
}
