/*
 * Fetches a chosen day's rates into one edit per currency and stores them as that day's row in the
 * rate table. BitBtn3Click clears the edits and starts a TRateFetch, whose handlers fill them one
 * by one and finish in FetchEnded. BitBtn2Click then checks the texts and posts them; what stands
 * in the edits is stored, not the answers themselves. FFetchedDay ties the two steps together, and
 * neither runs while a fetch is under way.
 */
#include "Unit359.h"

#include "ui_Unit359.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "NetworkState.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RateAnswer.h"
#include "RateService.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "UiModal.h"
#include "Unit360.h"

#include <QProgressBar>

TForm359::TForm359()
    : TOrmForm(QString::fromUtf8("Árfolyam lekérdezés:")), FUi(std::make_unique<Ui::TForm359Ui>()) {
  setObjectName("Form359");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->Memo1->setVisible(false);
  SetHint(FUi->BitBtn2, QString::fromUtf8("Árfolyamok tárolása !"));
  SetHint(FUi->BitBtn3,
          QString::fromUtf8("A megadott dátumra vonatkozó érfolyamok lekérdezése az MNB-től !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  for (int i = 0; i < RateCurrencyCount; ++i)
    EnterToNextControl(RateEdit(i));
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { BitBtn3Click(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TForm359::~TForm359() = default;

// Edit names count from 1, indexes from 0: index 0 (AUD) is "Edit1", index 34 (ZAR) is "Edit35".
// The layout must hold all 35 names, as the callers use the result directly.
QLineEdit* TForm359::RateEdit(int index) const {
  return findChild<QLineEdit*>(QString("Edit%1").arg(index + 1));
}

// FFetch is null before the first fetch and stays set after one has ended, so Running() decides.
bool TForm359::Fetching() const {
  return FFetch && FFetch->Running();
}

void TForm359::FormShow() {
  FUi->DateTimePicker1->setDate(AppClock::Now().date());
  for (int i = 0; i < RateCurrencyCount; ++i)
    RateEdit(i)->clear();
  // Without a fetch since this show the day is invalid, and BitBtn2Click refuses to store even if
  // rates were typed in.
  FFetchedDay = QDate();
}

// The window stays open while a fetch runs: the fetch ends with its own message.
bool TForm359::CanClose() {
  return !Fetching();
}

// FCursor holds its object just while the window is busy, so each SetBusy(true) needs the
// SetBusy(false) that FetchEnded gives. The rate edits are not among the disabled controls.
void TForm359::SetBusy(bool busy) {
  for (QWidget* control :
       {static_cast<QWidget*>(FUi->BitBtn1), static_cast<QWidget*>(FUi->BitBtn2),
        static_cast<QWidget*>(FUi->BitBtn3), static_cast<QWidget*>(FUi->DateTimePicker1)})
    control->setEnabled(!busy);
  if (busy)
    FCursor.emplace();
  else
    FCursor.reset();
}

void TForm359::BitBtn3Click() {
  if (Fetching()) return;
  if (!InternetConnectionAvailable()) {
    MessageDlg(QString::fromUtf8("Nincs Internet kapcsolat !!!"), QString::fromUtf8("Figyelem:"),
               mbOK);
    return;
  }
  FUi->Memo1->clear();
  for (int i = 0; i < RateCurrencyCount; ++i)
    RateEdit(i)->clear();
  TForm360& progress = Forms::Get<TForm360>();
  progress.ProgressBar1()->setValue(0);
  progress.show();
  SetBusy(true);
  // The day is fixed here; moving the date picker after the fetch does not change the day the
  // rates are stored under.
  FFetchedDay = FUi->DateTimePicker1->date();
  // Replaces the earlier fetch, which has ended, as the check at the top ensures. The settings are
  // read anew for each fetch.
  FFetch = std::make_unique<TRateFetch>(
      RateServiceSettings(),
      [this](int index, const QString& rate, const QString& answer) {
        // The hidden memo keeps only the latest answer, each one replacing the one before.
        FUi->Memo1->setPlainText(answer);
        RateEdit(index)->setText(rate);
        // The bar counts finished currencies: 1 after AUD, 35 after ZAR.
        Forms::Get<TForm360>().ProgressBar1()->setValue(index + 1);
      },
      [this](const QString& failure) { FetchEnded(failure); });
  FFetch->Start(FFetchedDay);
}

// Every way out of a fetch: the progress window closes, the buttons and the cursor come
// back, a failure is shown; the rates fetched before it stay in their edits.
void TForm359::FetchEnded(const QString& failure) {
  Forms::Get<TForm360>().hide();
  // The controls and cursor are restored before the message is shown, not after it is closed.
  SetBusy(false);
  if (!failure.isEmpty())
    Guarded(this, [&] { MessageDlg(failure, QString::fromUtf8("Hiba történt:"), mbOK); });
}

void TForm359::BitBtn2Click() {
  if (Fetching()) return;
  bool any = false;
  for (int i = 0; i < RateCurrencyCount; ++i)
    any = any || !RateEdit(i)->text().trimmed().isEmpty();
  if (!any || !FFetchedDay.isValid()) {
    MessageDlg(QString::fromUtf8("Nincs tárolható adat !"), QString::fromUtf8("Figyelem:"), mbOK);
    return;
  }
  // Every text is read before the table is touched: a text that is no rate stores nothing.
  std::array<std::optional<double>, RateCurrencyCount> values;
  for (int i = 0; i < RateCurrencyCount; ++i) {
    const QString text = RateEdit(i)->text();
    // An empty edit leaves its value unset, which later clears the field. An edit holding only
    // blanks is not empty here, so RateValue refuses it and nothing is stored.
    if (text.isEmpty()) continue;
    values[i] = RateValue(text);
    if (!values[i]) {
      MessageDlg(QString::fromUtf8("Hibás árfolyam adat (%1): %2")
                     .arg(QString::fromLatin1(RateCurrencies[i]), text),
                 QString::fromUtf8("Hiba történt:"), mbOK);
      return;
    }
  }
  // The rates belong to the day they were fetched for.
  FUi->DateTimePicker1->setDate(FFetchedDay);
  const QString day = DateText(FFetchedDay);
  TQvlTable& table = *DataModule2().tbl_MNB_Arf;
  // The table is re-read first, so that the search for the day, which decides between Edit and
  // Insert, works on current rows.
  table.Refresh();
  const bool found =
      GuardedFindKey(table, "DAT", day, QString::fromUtf8("Árfolyam adatok keresése:"));
  if (found) {
    // Any reply but yes leaves before Edit, with the stored row untouched and the window still
    // open.
    if (MessageDlg(QString::fromUtf8("Már szerepel erre a napra árfolyam az adatbázisban !   "
                                     "Biztosan tároljuk az adatokat ?"),
                   QString::fromUtf8("Figyelem:"), mbYesNo) != mrYes)
      return;
    table.Edit(); // the day keeps one row: its rates are replaced
  } else {
    table.Insert();
  }
  // All 35 fields are written, so replacing a row also removes old rates that have no new value.
  // If a fetch failed at CHF, index 4, and nothing was typed in, AUD, BGN, BRL and CAD get
  // whatever rates were fetched and the other 31 fields are cleared.
  PostRow(table, [&] {
    table.FieldByName("DAT")->SetAsString(day.toStdString());
    for (int i = 0; i < RateCurrencyCount; ++i) {
      TField* field = table.FieldByName(std::string(RateCurrencies[i]));
      if (values[i])
        field->SetAsFloat(*values[i]);
      else
        field->Clear();
    }
  });
  MessageDlg(QString::fromUtf8("Az adatok tárolása megtörtént !"), QString::fromUtf8("Figyelem:"),
             mbOK);
  Close();
}
