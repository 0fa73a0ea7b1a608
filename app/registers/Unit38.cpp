/*
 * Turns typed batch data into a stored row by giving the base entry form a table, a field map,
 * input checks and a list of inputs, and then filling in what the map leaves out. The number
 * passes through FValue: BeforeInsert draws it, AssignFields writes it to the row and Stored
 * derives the next forecast from it, so the three have to run in that order. Edit1 only displays a
 * number; the row never takes its number from that text.
 */
#include "Unit38.h"

#include "ui_Unit38.h"

#include "ConfigCounter.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "EntryInputs.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

namespace {
// Reload and BeforeInsert must use the same key, or the forecast in Edit1 would come from another
// counter than the stored number.
const QString CounterKey = QStringLiteral("SZSZNYSORSZ");
const QString CounterTitle = QStringLiteral("Config keresés:");
} // namespace

TForm38::TForm38()
    : TRegisterEntryForm(QStringLiteral("Szigorú számadású nyomtatvány adatok felvétele:")),
      FUi(std::make_unique<Ui::TForm38Ui>()) {
  setObjectName("Form38");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  // Edit1 shows the forecast; the tab key passes it by.
  FUi->Edit1->setFocusPolicy(Qt::ClickFocus);
  ShadeInput(*FUi->Edit1, Colors::SkyBlue);
  // A braced list in a range-for needs a single element type, so the mask edit is cast to
  // QLineEdit* to match the plain edits.
  for (QWidget* mandatory : {FUi->Edit2, FUi->Edit3, FUi->Edit4, FUi->Edit5, FUi->Edit6,
                             static_cast<QLineEdit*>(FUi->MaskEdit1)})
    ShadeInput(*mandatory, Colors::InfoBk);
  // The 1 in the mask keeps the literal dots in the text and the last part makes a space the blank
  // character; the date checks below depend on both.
  for (TMaskEdit* date : {FUi->MaskEdit1, FUi->MaskEdit2, FUi->MaskEdit3, FUi->MaskEdit4})
    date->SetEditMask(QStringLiteral("9999.99.99;1; "));
  for (QWidget* input :
       {static_cast<QWidget*>(FUi->Edit1), static_cast<QWidget*>(FUi->Edit2),
        static_cast<QWidget*>(FUi->Edit3), static_cast<QWidget*>(FUi->Edit4),
        static_cast<QWidget*>(FUi->Edit5), static_cast<QWidget*>(FUi->MaskEdit1),
        static_cast<QWidget*>(FUi->Edit6), static_cast<QWidget*>(FUi->MaskEdit2),
        static_cast<QWidget*>(FUi->MaskEdit3), static_cast<QWidget*>(FUi->MaskEdit4)})
    EnterToNextControl(input);

  SetHint(FUi->BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));

  // Each of these helpers returns a check that holds the widget pointer, so the text is read when
  // the check runs and not while the form is being built.
  auto filled = [](QLineEdit* edit) {
    return [edit] { return !edit->text().trimmed().isEmpty(); };
  };
  // An untouched mask reads as four blanks, a dot, two blanks, a dot and two blanks. Trimming
  // removes the outer blanks and leaves a dot, two blanks and a dot, which is the text compared
  // here; any typed digit makes it differ.
  auto dateGiven = [](TMaskEdit* date) {
    return [date] { return date->Text().trimmed() != ".  ."; };
  };
  auto dateValid = [](TMaskEdit* date) {
    return [date] { return IsDateCharacters(date->Text()); };
  };
  // The untouched mask is accepted as it is, so these dates may stay empty, but anything typed has
  // to pass the same character check as the purchase date.
  auto optionalDateValid = [](TMaskEdit* date) {
    return [date] { return date->Text() == EmptyDate || IsDateCharacters(date->Text()); };
  };
  using C = TConversion;
  // The table is given as a function, so the data module is not needed until the entry uses it.
  // The purchase date has two checks, with separate messages for a missing and for a wrong date.
  // The last list leaves out Edit1, whose text is set by Reload, BeforeInsert and Stored.
  SetupEntry({
      []() -> TQvlTable& { return *DataModule2().tbl_Szig_sz_ny; },
      FUi->Label2,
      {
          {FUi->Edit2, "NY_NEV", C::AsTyped},
          {FUi->Edit3, "NY_SZAMJEL", C::AsTyped},
          {FUi->Edit4, "NY_SORSZ_TOL", C::AsTyped},
          {FUi->Edit5, "NY_SORSZ_IG", C::AsTyped},
          {FUi->Edit6, "BESZBIZSZ", C::AsTyped},
      },
      {
          {filled(FUi->Edit1), QStringLiteral("Nincs megadva a sorszám !"), Attention},
          {filled(FUi->Edit2), QStringLiteral("Nincs megadva a nyomtatvány neve !"), Attention},
          {filled(FUi->Edit3), QStringLiteral("Nincs megadva a nyomtatvány számjele !"), Attention},
          {filled(FUi->Edit4), QStringLiteral("Nincs megadva a nyomtatvány kezdő sorszáma !"),
           Attention},
          {filled(FUi->Edit5), QStringLiteral("Nincs megadva a nyomtatvány záró sorszáma !"),
           Attention},
          {filled(FUi->Edit6), QStringLiteral("Nincs megadva a beszerzési bizonylat száma !"),
           Attention},
          {dateGiven(FUi->MaskEdit1), QStringLiteral("Nincs megadva a beszerzés kelte !"),
           Attention},
          {dateValid(FUi->MaskEdit1), QStringLiteral("Hibás a beszerzés kelte !"), Attention},
          {optionalDateValid(FUi->MaskEdit2), QStringLiteral("Hibás a használatba vétel kelte !"),
           Attention},
          {optionalDateValid(FUi->MaskEdit3), QStringLiteral("Hibás a felhasználás kelte !"),
           Attention},
          {optionalDateValid(FUi->MaskEdit4), QStringLiteral("Hibás a kiselejtezés kelte !"),
           Attention},
      },
      std::nullopt,
      {FUi->Edit2, FUi->Edit3, FUi->Edit4, FUi->Edit5, FUi->Edit6, FUi->MaskEdit1, FUi->MaskEdit2,
       FUi->MaskEdit3, FUi->MaskEdit4},
  });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { Reload(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defined here because the header only declares Ui::TForm38Ui, and unique_ptr needs the full type
// to delete it.
TForm38::~TForm38() = default;

void TForm38::Reload() {
  ClearEntry();
  FUi->Edit1->setText(CounterText(PeekConfigCounter(CounterKey, CounterTitle)));
}

void TForm38::FormShow() {
  Reload();
}

void TForm38::BeforeInsert() {
  // The forecast may be out of date by now, so step.Show puts the number being drawn into Edit1.
  TCounterStep step;
  step.Form = TCounterForm::Serial;
  step.Show = [this](double value) { FUi->Edit1->setText(CounterText(value)); };
  const std::optional<double> value = NextConfigCounter(CounterKey, CounterTitle, step);
  // The dereference below relies on Abort() not returning; FValue changes only when a number was
  // drawn.
  if (!value) Abort();
  FValue = *value;
}

void TForm38::AssignFields(TQvlTable& head) {
  // The counter works in doubles while the field is an integer, so the cast would cut off a
  // fraction.
  head.FieldByName("SORSZ")->SetAsInteger(static_cast<int>(FValue));
  // Dates as the mask shows them: an empty one is its literals and blanks.
  const std::pair<const char*, TMaskEdit*> dates[] = {{"BESZKELT", FUi->MaskEdit1},
                                                      {"HVETKELT", FUi->MaskEdit2},
                                                      {"FELHKELT", FUi->MaskEdit3},
                                                      {"KISKELT", FUi->MaskEdit4}};
  for (const auto& [field, date] : dates)
    head.FieldByName(field)->SetAsString(date->Text().toStdString());
  // A new batch starts as not cancelled; TForm40 uses this same field as its cancellation flag.
  head.FieldByName("STORNVA")->SetAsBoolean(false);
}

void TForm38::Stored() {
  MessageDlg(QStringLiteral("Az adatok tárolása megtörtént !"), QStringLiteral("Eljárás:"), mbOK);
  // The forecast is computed without reading the counter again: after storing number 41, Edit1
  // shows 42.
  FUi->Edit1->setText(CounterText(FValue + 1));
}
