/*
 * Maintains the diary one day at a time. Choosing a day runs DayStep, which sets the date label,
 * looks up the name day and filters the diary on that date; the buttons for change, deletion and
 * ticking off then act on the current row of that view. FormShow puts both tables' filters aside
 * and FormClose gives them back, so the two calls belong together.
 */
#include "Unit176.h"

#include "ui_Unit176.h"

#include "AppDates.h"
#include "DataSource.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "MonthCalendar.h"
#include "OverviewForm.h"
#include "QvlTable.h"
#include "SearchForm.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QPushButton>

namespace {
const QString Unknown = QStringLiteral("Nem ismert");
} // namespace

TForm176::TForm176()
    : TOrmForm(QStringLiteral("Határidő napló karbantartás:")),
      FUi(std::make_unique<Ui::TForm176Ui>()) {
  setObjectName("Form176");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  SetHint(FUi->BitBtn1, QStringLiteral("Új bejegyzés felvétele az aktuális napra !"));
  SetHint(FUi->BitBtn2, QStringLiteral("Kiválasztott napi bejegyzés módosítása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Kiválasztott napi bejegyzés törlése !"));
  SetHint(FUi->BitBtn4, QStringLiteral("Kiválasztott napi bejegyzés elintézettként megjelölése !"));
  SetHint(FUi->BitBtn5, QStringLiteral("Befejezés !"));
  SetHint(FUi->MonthCalendar1, QStringLiteral("Aktuális dátum kiválasztása !"));

  TDBGrid& grid = *FUi->DBGrid1;
  grid.SetReadOnly(true);
  grid.AddColumn(TColumn("TIME", QStringLiteral("Időp."), 40, Qt::AlignHCenter, Qt::AlignHCenter));
  grid.AddColumn(TColumn("SZOV", QStringLiteral("Szöveg"), 410));
  grid.AddColumn(TColumn("OK", QStringLiteral("OK"), 35, Qt::AlignHCenter, Qt::AlignHCenter));
  grid.Model().SetBooleanTexts(FlagText(true), FlagText(false));
  TDBMemo& memo = *FUi->DBMemo1;
  memo.SetDataField("LEIR");
  memo.SetReadOnly(true);
  memo.setReadOnly(true);
  memo.SetScrollBars(ssBoth);

  On(FUi->MonthCalendar1, &TMonthCalendar::clicked, [this] { DayStep(); });
  // Leaving the calendar also runs the step, so a day chosen without a click takes effect.
  On(FUi->MonthCalendar1, &TMonthCalendar::Exit, [this] { DayStep(); });
  // A new entry needs no current row, so this button skips the empty-view test and the edit state
  // that EditEntry adds for the other two.
  On(FUi->BitBtn1, &QPushButton::clicked, [] { Forms::ShowModal("TForm177"); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { EditEntry("TForm178"); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { EditEntry("TForm179"); });
  On(FUi->BitBtn4, &QPushButton::clicked, [this] { MarkDone(); });
  On(FUi->BitBtn5, &QPushButton::clicked, [this] { Close(); });
}

TForm176::~TForm176() = default;

// The calendar itself holds the chosen day; no copy is kept that could fall out of step with it.
QDate TForm176::DiaryDay() const {
  return FUi->MonthCalendar1->Date();
}

// The filters in force are kept and switched off (the text stays) while the window shows:
// the diary is filtered on the chosen day, the name days are looked up by key.
void TForm176::FormShow() {
  if (!FBound) {
    TDataSource& source = DataSourceOf("HINaplo");
    FUi->DBGrid1->SetDataSource(&source);
    FUi->DBMemo1->SetDataSource(&source);
    FBound = true;
  }
  TQvlTable& diary = DiaryTable();
  TQvlTable& nameDays = NameDayTable();
  diary.Refresh();
  // Both guards are set up before the filters are touched, since FormClose restores through them
  // what was in force earlier. DayStep overwrites the diary's filter text as well.
  FDiaryFilter.emplace(diary);
  FNameDayFilter.emplace(nameDays);
  diary.SetFiltered(false);
  nameDays.SetFiltered(false);
  // Each show starts at today, not at the day chosen last. DayStep is called directly because its
  // handlers are tied to a click and to leaving the calendar.
  FUi->MonthCalendar1->SetDate(AppClock::Now().date());
  DayStep();
}

void TForm176::FormClose() {
  // The guards are empty if no show came before; resetting them afterwards makes a second close do
  // nothing.
  if (FDiaryFilter) FDiaryFilter->Restore();
  if (FNameDayFilter) FNameDayFilter->Restore();
  FDiaryFilter.reset();
  FNameDayFilter.reset();
}

void TForm176::DayStep() {
  const QString dayText = DateText(DiaryDay());
  FUi->Label2->setText(dayText);
  ShowNameDay(dayText);
  TQvlTable& diary = DiaryTable();
  diary.SetFilter("\"DAT\"=" + QuotedFilterValue(dayText));
  diary.SetFiltered(true);
}

// The name-day table is keyed by month and day: the date text from its sixth character.
void TForm176::ShowNameDay(const QString& dayText) {
  TQvlTable& nameDays = NameDayTable();
  nameDays.First();
  // For "2024.05.17" the key is "05.17": mid asks for ten characters, but the text ends after
  // five. A day without a match must overwrite both labels, or the previous day's name would stay.
  if (GuardedFindKey(nameDays, "DAT", dayText.mid(5, 10), QStringLiteral("Névnap keresés:"))) {
    FUi->Label5->setText(QString::fromStdString(nameDays.FieldByName("NEV")->AsString()));
    FUi->Label7->setText(QString::fromStdString(nameDays.FieldByName("LEIR")->AsString()));
  } else {
    FUi->Label5->setText(Unknown);
    FUi->Label7->setText(Unknown);
  }
}

// The entry stays in edit state while the entry window shows, which holds its lock
// against other users. A refused edit (the data module's retry question answered No)
// ends the handler silently.
void TForm176::EditEntry(std::string_view formId) {
  TQvlTable& diary = DiaryTable();
  // Refreshing first lets the empty test and the edit work on current rows.
  diary.Refresh();
  if (ViewIsEmpty(diary)) {
    MessageDlg(QString::fromUtf8(DiaryTexts::NoEntry), QString::fromUtf8(DiaryTexts::Attention),
               mbOK);
    return;
  }
  try {
    diary.Edit();
  } catch (...) {
    // Takes the table out of edit state before the same exception travels on; the entry window is
    // then not shown.
    diary.Cancel();
    throw;
  }
  // Nothing is posted or cancelled here once the window closes, so ending the edit is the window's
  // task.
  Forms::ShowModal(formId);
}

void TForm176::MarkDone() {
  TQvlTable& diary = DiaryTable();
  const QString attention = QString::fromUtf8(DiaryTexts::Attention);
  if (ViewIsEmpty(diary)) {
    MessageDlg(QString::fromUtf8(DiaryTexts::NoEntry), attention, mbOK);
    return;
  }
  // An entry already ticked off is reported and left alone, without being put into edit state.
  if (diary.FieldByName("OK")->AsBoolean()) {
    MessageDlg(QStringLiteral("A kiválasztott bejegyzés már meg van jelölve elintézettként !!!"),
               attention, mbOK);
    return;
  }
  // The row must be in edit state before its field is set. PostRow receives the assignment as a
  // function, and an exception from either call skips the success message.
  diary.Edit();
  PostRow(diary, [&] { diary.FieldByName("OK")->SetAsBoolean(true); });
  MessageDlg(QStringLiteral("Kiválasztott bejegyzés elintézettként megjelölve !"),
             QString::fromUtf8(DiaryTexts::Done), mbOK);
}
