/*
 * Runs the main window: its menu, clock, reminders, error messages and the ways out of the
 * program. The constructor builds the controls and the menu and installs the exception handler;
 * the first showing then opens the tables and, if that succeeds, schedules the start-up reminders.
 * FEntries ties a menu action to its entry, whose Family decides both when the action is enabled
 * and what a click does. The reminders and the diary commands share one routine that filters a
 * table and shows either a form or a message. Closing the window asks a question and closes the
 * tables, whereas the exit and update commands end the event loop through FTerminate.
 */
#include "Unit1.h"

#include "ui_Unit1.h"

#include "AppDates.h"
#include "BackupForm.h"
#include "DataModule2.h"
#include "MainMenu.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "UiShell.h"
#include "UpdateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <array>

const char* const MakerWebAddress = "https://www.ormidal.hu";

namespace {
// The texts are UTF-8 and have to go through QString::fromUtf8 where they are shown. Attention
// heads questions and notices, ErrorTitle heads failures.
constexpr const char* Attention = "Figyelem:";
constexpr const char* ErrorTitle = "Hiba történt:";
constexpr const char* DatabaseNotOpened = "Az adatbázis nem nyitható meg !!!";
constexpr const char* NotYetAvailable = "Ez a funkció még nem érhető el !";
constexpr const char* NoUpdater = "Nincs telepítve frissítő program !";
constexpr const char* UpdateFileNotWritten =
    "A frissítési állomány (update.nfo) nem írható ki, a frissítés nem indítható el !!!";
constexpr const char* Finishing = "Program használatának befejezése !";
constexpr const char* FinishQuestion = "Biztosan be kívánja fejezni a program használatát ?";

// The amount edits of the claim modification forms whose refused text gets a field
// message in place of the dataset framework's conversion message.
struct TFieldMessage {
  // Form is an identifier in the form registry, while Edit is the Qt object name of the control
  // inside that form.
  std::string_view Form;
  const char* Edit;
  const char* Message;
};
// The size has to follow the number of rows. With a larger size the missing rows would be filled
// with null texts, and the lookup would compare against them.
constexpr std::array<TFieldMessage, 7> FieldMessages{{
    {"TForm11", "DBEdit5", "Hibás a bruttó végösszeg !!!"},
    {"TForm11", "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
    {"TForm18", "DBEdit5", "Hibás a bruttó végösszeg !!!"},
    {"TForm18", "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
    {"TForm31", "DBEdit5", "Hibás a bruttó végösszeg !!!"},
    {"TForm31", "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
    {"TForm35", "DBEdit5", "Hibás az érték !!!"},
}};

// Tells whether sender is the named control inside the given form, at any depth of nesting. The
// name is not enough by itself, since DBEdit5 occurs in four of the forms listed above. A null
// sender, or one that is not a widget, gives false.
bool IsControlOf(QObject* sender, std::string_view formId, const char* name) {
  // The registration test comes last but still before the call of ById below, so a form identifier
  // the registry does not know ends here with false.
  if (!sender || sender->objectName() != QLatin1String(name) || !Forms::IsRegistered(formId))
    return false;
  auto* control = qobject_cast<QWidget*>(sender);
  return control && Forms::ById(formId).isAncestorOf(control);
}

// One row of the diary periods: the label of the task list and the message when the
// filter finds nothing.
struct TDiaryTexts {
  const char* Label;
  const char* Message;
};
// ShowDiaryPeriod uses the numeric value of a TDiaryPeriod as the index, and StartupReminders
// takes row 0 for today. The rows must therefore stay in the order of the enumerators.
constexpr std::array<TDiaryTexts, 5> DiaryPeriodTexts{{
    {"Mai napra szóló határidő napló bejegyzések száma",
     "Mai napra nincs a határidő naplóba bejegyzett és el nem végzett feladat !!!"},
    {"Erre a hétre szóló határidő napló bejegyzések száma",
     "Erre a hétre nincs a határidő naplóba bejegyzett és el nem végzett feladat !!!"},
    {"Erre a hónapra szóló határidő napló bejegyzések száma",
     "Erre a hónapra nincs a határidő naplóba bejegyzett és el nem végzett feladat !!!"},
    {"Erre az évre szóló határidő napló bejegyzések száma",
     "Erre az évre nincs a határidő naplóba bejegyzett és el nem végzett feladat !!!"},
    {"Lejárt határidő napló bejegyzések száma",
     "Nincs erre az évre bejegyzett, és a mai napig el nem végzett (lejárt) határidő !!!"},
}};

// Selects rows with FIZHI up to and including today, so an item due today already counts. SUMKIEGY
// must be false and ERT true as well. The text of today goes between the quotes unchanged.
QString OverdueFilter(const QString& today) {
  return "\"FIZHI\"<='" + today + "' and SUMKIEGY='false' and ERT='true'";
}

// The main window's picture: a calm gradient with the program's name and a ledger motif.
QPixmap MainPicture(QSize size) {
  // Draws in layers, later ones covering earlier ones: background, sheets, then text. The sheets'
  // position follows the given size, but their dimensions and the text positions are fixed in
  // pixels, so a much smaller panel would cut them off.
  QPixmap picture(size);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient runs along the diagonal, from the dark top left corner, where the white title
  // stands, to the light bottom right one.
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
  sky.setColorAt(0.55, QColor(0x3C, 0x6E, 0x91));
  sky.setColorAt(1, QColor(0xDD, 0xE8, 0xEE));
  painter.fillRect(picture.rect(), sky);
  // Sheets of a ledger, fanned out on the right.
  for (int i = 0; i < 4; ++i) {
    // Saved and restored for each sheet; otherwise the shift and the rotation would add up from
    // one sheet to the next.
    painter.save();
    painter.translate(size.width() * 0.68, size.height() * 0.58);
    // Gives the angles -12, -4, 4 and 12 degrees for the four sheets.
    painter.rotate(-12 + 8 * i);
    // Relative to the shifted origin, which lies near the middle of the sheet, so the sheets turn
    // about a common point. With a panel of 756 by 529 that point is at about (514, 307).
    const QRectF sheet(-110, -150, 220, 290);
    painter.setPen(QPen(QColor(0x9A, 0xAF, 0xBF), 1));
    painter.setBrush(QColor(0xFA, 0xFB, 0xF6, 235));
    painter.drawRoundedRect(sheet, 6, 6);
    painter.setPen(QPen(QColor(0xB8, 0xC9, 0xD6), 1));
    // The rules start 36 below the top edge; the last one is at 36 + 18 * 13 = 270, inside the
    // sheet's height of 290.
    for (int line = 0; line < 14; ++line)
      painter.drawLine(QPointF(sheet.left() + 18, sheet.top() + 36 + 18 * line),
                       QPointF(sheet.right() - 18, sheet.top() + 36 + 18 * line));
    painter.setPen(QPen(QColor(0xC0, 0x50, 0x40), 1.5));
    painter.drawLine(QPointF(sheet.left() + 46, sheet.top() + 20),
                     QPointF(sheet.left() + 46, sheet.bottom() - 14));
    painter.restore();
  }
  QFont title(FormFont());
  title.setPointSize(40);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(0xFF, 0xFF, 0xFF));
  painter.drawText(QRect(40, 60, size.width() / 2, 80), Qt::AlignLeft | Qt::AlignVCenter,
                   "Ormidal");
  QFont subtitle(FormFont());
  subtitle.setPointSize(13);
  painter.setFont(subtitle);
  painter.setPen(QColor(0xE4, 0xEE, 0xF5));
  painter.drawText(QRect(44, 140, 330, 90), Qt::AlignLeft,
                   QString::fromUtf8("Ügyviteli program kisvállalkozásoknak:\n"
                                     "partnerek, számlák, követelések,\n"
                                     "raktár, iktatás"));
  return picture;
}

// Ends the program at once: the event loop ends and the instances are released, which
// closes their tables and sessions. QCoreApplication::quit would first ask every window to
// close, and the main window's close asks the closing question again.
void EndAtOnce() {
  // Only tells the event loop to return, so the code after the call still runs to its end. The 0
  // becomes the result of QApplication::exec.
  QCoreApplication::exit(0);
}
} // namespace

// Builds the filter for diary entries not marked done. Week, month and year start at today and not
// at the beginning of the period, so earlier entries are left to Lejart. Both ends of a range are
// included.
QString DiaryPeriodFilter(TDiaryPeriod period, const QDate& today) {
  const QString todayText = DateText(today);
  QDate first = today;
  QDate last = today;
  switch (period) {
  case TDiaryPeriod::Ma:
    return "\"DAT\"='" + todayText + "' and OK<>'true'";
  case TDiaryPeriod::Heten:
    // Qt counts Monday as 1 and Sunday as 7: a Wednesday adds 7 - 3 = 4 days and reaches Sunday,
    // and a Sunday adds none.
    last = today.addDays(7 - today.dayOfWeek());
    break;
  case TDiaryPeriod::Honapban:
    // Reaches the last day of the month: on the 10th of a month of 30 days, 20 days are added.
    last = today.addDays(today.daysInMonth() - today.day());
    break;
  case TDiaryPeriod::Evben:
    // Reaches the last day of the year: on day 100 of 365, 265 days are added.
    last = today.addDays(today.daysInYear() - today.dayOfYear());
    break;
  case TDiaryPeriod::Lejart:
    // Takes the year from the first four characters of the date text, so DateText has to begin
    // with a four-digit year. The range ends today, which means that today's open entries are
    // found here too.
    first = QDate(todayText.left(4).toInt(), 1, 1);
    break;
  }
  return "\"DAT\">='" + DateText(first) + "' and \"DAT\"<='" + DateText(last) + "' and OK<>'true'";
}

// The order matters in places: the menu has to be filled before the window's height is computed,
// and the status panels are later addressed by the order in which they are added. FTerminate is
// kept as a member, and both commands that end the program go through it.
TForm1::TForm1()
    : TOrmMainForm(QString::fromUtf8("Ormidal V1.1.0.0")), FUi(std::make_unique<Ui::TForm1Panel>()),
      FTerminate(EndAtOnce) {
  setObjectName("Form1");
  auto* panel = new QWidget(this);
  FUi->setupUi(panel);
  panel->setObjectName("Panel2");
  panel->setFixedSize(756, 529);
  setCentralWidget(panel);
  FUi->Image1->setPixmap(MainPicture(panel->size()));
  FUi->Label1->setText(MakerWebAddress);
  FUi->Label1->adjustSize();
  SetHint(FUi->Label1, QString::fromUtf8("Cím behívása Internet programba !"));
  // A QLabel has no clicked signal, so the form watches the label's events and handles the click
  // in eventFilter.
  FUi->Label1->installEventFilter(this);

  // Built before setFixedSize below, which reads the menu bar's size hint; an empty bar would give
  // a different height.
  BuildMenu();
  statusBar()->setObjectName("StatusBar1");
  statusBar()->setFixedHeight(19);
  // This becomes panel 0, which shows the closing text; the next one is panel 1, which shows the
  // date and time.
  AddPanel(600);
  AddPanel(145, Qt::AlignCenter);
  setFixedSize(755, menuBar()->sizeHint().height() + 547);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  On(Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
  Timer1->start();
  FormCreate();
}

TForm1::~TForm1() {
  // The handler refers to this form: it goes with it.
  Application::SetExceptionHandler({});
}

void TForm1::FormCreate() {
  Application::SetExceptionHandler(
      [this](QObject* sender, std::exception_ptr error) { MyExceptionHandler(sender, error); });
}

// Replaces the error's own text with a field message if the sender is one of the listed edits; the
// first matching row wins. DBEdit6 of TForm18, for example, gives the VAT message, while DBEdit6
// of TForm35 has no row and falls through to the general text.
void TForm1::MyExceptionHandler(QObject* sender, std::exception_ptr error) {
  for (const TFieldMessage& row : FieldMessages)
    if (IsControlOf(sender, row.Form, row.Edit)) {
      MessageDlg(QString::fromUtf8(row.Message), QString::fromUtf8(ErrorTitle), mbOK);
      return;
    }
  MessageDlg(Application::ExceptionText(error), Application::Title(), mbOK);
}

// Turns the flat entry list into nested menus, using Level as the depth. The list must be in
// display order, with a menu before its contents: an item or separator needs a level of at least 1
// and an open menu directly above it.
void TForm1::BuildMenu() {
  menuBar()->setObjectName("MainMenu1");
  std::vector<QMenu*> open; // the menu of each level being filled
  for (const TMenuEntry& entry : MainMenuEntries()) {
    const QString caption = QString::fromUtf8(entry.Caption);
    const size_t level = static_cast<size_t>(entry.Level);
    // Drops the menus deeper than this entry's parent. After an item at level 2 two menus are
    // open; a following entry at level 1 cuts that to one, so open.back() is the top menu again.
    open.resize(level);
    QAction* action = nullptr;
    switch (entry.Kind) {
    case TMenuKind::Menu:
    case TMenuKind::Submenu: {
      QMenu* menu = level == 0 ? menuBar()->addMenu(caption) : open.back()->addMenu(caption);
      // The states are worked out anew when a menu opens, so a change such as an updater installed
      // meanwhile shows without a restart.
      connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
      action = menu->menuAction();
      open.push_back(menu);
      break;
    }
    case TMenuKind::Separator:
      open.back()->addSeparator();
      break;
    case TMenuKind::Item: {
      action = open.back()->addAction(caption);
      QString name = QString::fromUtf8(entry.Handler);
      // Cuts the last five characters, whatever they are, so handler names must end in "Click".
      // "Ma1Click" gives "Ma1", the name MenuItem searches for.
      name.chop(5); // "Click"
      action->setObjectName(name);
      // The address of the entry is stored here and captured by reference below, so the list
      // MainMenuEntries returns has to outlive this form.
      FEntries.emplace(action, &entry);
      On(action, &QAction::triggered, [this, &entry] { RunEntry(entry); });
      break;
    }
    }
    // A separator leaves action null, and an empty hint is not set.
    if (action && *entry.Hint) SetHint(action, QString::fromUtf8(entry.Hint));
  }
}

// Searches the clickable items; menus and submenus are not in FEntries and so are not found.
// Returns null for an unknown name.
QAction* TForm1::MenuItem(const QString& name) const {
  for (const auto& [action, entry] : FEntries)
    if (action->objectName() == name) return action;
  return nullptr;
}

// A path set in FUpdaterPath wins and is returned without a check. Otherwise the updater must be
// an executable file beside the program. An empty result means that there is none, and the callers
// test for that.
QString TForm1::UpdaterPath() const {
  if (!FUpdaterPath.isEmpty()) return FUpdaterPath;
  const QFileInfo updater(QCoreApplication::applicationDirPath() + "/ormidal-update");
  return updater.isFile() && updater.isExecutable() ? updater.absoluteFilePath() : QString();
}

// Enables an item when its target form, report or updater exists. A disabled item gets the reason
// as its hint, and its own hint comes back once it is available. Families without a case here,
// such as DeleteAll and Exit, stay enabled.
void TForm1::UpdateMenuStates() {
  for (const auto& [action, entry] : FEntries) {
    bool available = true;
    const char* hint = NotYetAvailable;
    switch (entry->Family) {
    case TMenuFamily::Show:
    case TMenuFamily::ShowIfNotEmpty:
      available = Forms::IsRegistered(entry->Target);
      break;
    case TMenuFamily::PreviewIfNotEmpty:
      available = Reports::IsRegistered(entry->Target);
      break;
    case TMenuFamily::Update:
      available = !UpdaterPath().isEmpty();
      hint = NoUpdater;
      break;
    default:
      break;
    }
    action->setEnabled(available);
    SetHint(action, QString::fromUtf8(available ? entry->Hint : hint));
  }
}

// Carries out a menu entry according to its family. Entries of the two IfNotEmpty families must
// name a table the data module knows, because the pointer is dereferenced there without a test.
void TForm1::RunEntry(const TMenuEntry& entry) {
  TQvlTable* table = *entry.Table ? DataModule2().TableByShortName(entry.Table) : nullptr;
  // A null EmptyMessage means that the standard text for the table is used.
  const QString emptyMessage = entry.EmptyMessage ? QString::fromUtf8(entry.EmptyMessage)
                                                  : EmptyTableMessage(entry.Table);
  switch (entry.Family) {
  case TMenuFamily::Show:
    Forms::ShowModal(entry.Target);
    break;
  case TMenuFamily::ShowIfNotEmpty:
    ShowFormIfTableNotEmpty(*table, emptyMessage, entry.Target);
    break;
  case TMenuFamily::PreviewIfNotEmpty:
    PreviewIfTableNotEmpty(*table, emptyMessage, entry.Target, entry.Modal);
    break;
  case TMenuFamily::DeleteAll:
    DeleteAllTableData(entry.Table);
    break;
  case TMenuFamily::DiaryPeriod: {
    // Keyed by handler name and built at first use. The at() below throws for a name that is not
    // listed, so a new diary entry in the menu needs a row here too.
    static const std::map<std::string_view, TDiaryPeriod> periods{
        {"Ma1Click", TDiaryPeriod::Ma},
        {"Hten1Click", TDiaryPeriod::Heten},
        {"Hnapban1Click", TDiaryPeriod::Honapban},
        {"vben1Click", TDiaryPeriod::Evben},
        {"Lejrt1Click", TDiaryPeriod::Lejart}};
    ShowDiaryPeriod(periods.at(entry.Handler));
    break;
  }
  case TMenuFamily::Exit:
    Befejezs1Click();
    break;
  case TMenuFamily::Help:
    Segtsg1Click();
    break;
  case TMenuFamily::Update:
    Frissts1Click();
    break;
  case TMenuFamily::None:
    break;
  }
}

// Does its work at the first showing only; FShown makes later ones return at once. A failed
// opening is reported and leaves the window usable, but ends the routine before the reminders are
// scheduled.
void TForm1::FormShow() {
  if (FShown) return;
  FShown = true;
  UpdateMenuStates();
  // Fills in the clock now instead of leaving the panel empty until the timer's first tick.
  SetPanelText(1, DateTimeText(AppClock::Now()));
  try {
    DataModule2().OpenAll();
  } catch (const EAbort&) {
    // Stands before the general handler because clauses are tried in order: a silent abort is
    // passed on and does not bring up the database message.
    throw;
  } catch (const std::exception& error) {
    // The engine's own (English) text goes beneath the program's message; the tables after
    // the one that failed stay closed and the reminders are not shown.
    MessageDlg(QString::fromUtf8(DatabaseNotOpened) + "\n\n" + QString::fromUtf8(error.what()),
               QString::fromUtf8(ErrorTitle), mbOK);
    return;
  }
  // Remembers the working directory; the help and update commands return to it and build their
  // paths on it.
  v_prdir = QDir::currentPath();
  // A restore a kill cut short was finished (or undone) before the tables opened; its row
  // goes into the backup log now.
  LogRestoreCutShort(DataModule2().QvlDatabase1->Location());
  RemindWhenOnScreen(100);
}

// The show event comes before the window reaches the screen: the reminders wait for it
// (a window system that never tells is given a second, in steps of 10 ms).
void TForm1::RemindWhenOnScreen(int attempts) {
  const bool onScreen = windowHandle() && windowHandle()->isExposed();
  // Stops waiting if the window is exposed, the attempts are used up or the window has been
  // hidden; in each case the reminders are then scheduled.
  if (!onScreen && attempts > 0 && isVisible()) {
    QTimer::singleShot(10, this, [this, attempts] { RemindWhenOnScreen(attempts - 1); });
    return;
  }
  // Lets the current event finish before the modal reminders begin. With this form as context, Qt
  // drops the call if the form is destroyed first.
  QTimer::singleShot(0, this, [this] {
    Guarded(this, [this] {
      // Set before the reminders run, so it is already true while they are on screen and stays
      // true if one of them throws.
      FRemindersDone = true;
      StartupReminders();
    });
  });
}

void TForm1::Timer1Timer() {
  SetPanelText(1, DateTimeText(AppClock::Now()));
}

// Filters the table, then shows the form if rows remain, or the message if none do. The modal form
// runs while the filter is in place, so it works on the filtered rows. An empty label leaves the
// form's own caption alone.
void TForm1::RunReminder(TQvlTable& table, const QString& filter, std::string_view formId,
                         const QString& label, const QString& message, bool refresh) {
  if (refresh) table.Refresh();
  // Taken before the filter is changed, so that Restore at the end has the earlier state to go
  // back to.
  TFilterGuard guard(table);
  table.SetFilter(filter.toStdString());
  table.SetFiltered(true);
  if (!ViewIsEmpty(table)) {
    if (!label.isEmpty())
      if (auto* caption = Forms::ById(formId).findChild<QLabel*>("Label1")) caption->setText(label);
    Forms::ShowModal(formId);
  } else {
    MessageDlg(message, QString::fromUtf8(Attention), mbOK);
  }
  guard.Restore();
}

// Runs three reminders one after another: today's diary entries, overdue claims, overdue debts.
// Each brings up either a form or a message, even when nothing is due. No refresh is asked for, as
// the tables were opened during this same start.
void TForm1::StartupReminders() {
  TDataModule2& data = DataModule2();
  const QString today = TodayText();
  const TDiaryTexts& ma = DiaryPeriodTexts[0];
  RunReminder(*data.tbl_HINaplo, DiaryPeriodFilter(TDiaryPeriod::Ma, AppClock::Now().date()),
              "TForm173", QString::fromUtf8(ma.Label), QString::fromUtf8(ma.Message), false);
  RunReminder(*data.tbl_Vev_sz_k, OverdueFilter(today), "TForm329", QString(),
              QString::fromUtf8("Nincs lejárt vevőkkel szembeni követelés !!!"), false);
  RunReminder(*data.tbl_Szall_sz_t, OverdueFilter(today), "TForm331", QString(),
              QString::fromUtf8("Nincs lejárt szállítókkal szembeni tartozás !!!"), false);
}

// Asks for a refresh, unlike the start-up reminders, since the table may have been open for long.
// The date is read at each call, so a program left running past midnight uses the new day.
void TForm1::ShowDiaryPeriod(TDiaryPeriod period) {
  const TDiaryTexts& texts = DiaryPeriodTexts[static_cast<size_t>(period)];
  RunReminder(*DataModule2().tbl_HINaplo, DiaryPeriodFilter(period, AppClock::Now().date()),
              "TForm173", QString::fromUtf8(texts.Label), QString::fromUtf8(texts.Message), true);
}

void TForm1::FormClose() {
  SetPanelText(0, QString::fromUtf8(Finishing));
  if (MessageDlg(QString::fromUtf8(FinishQuestion), QString::fromUtf8(Attention), mbYesNo) !=
      mrYes) {
    SetPanelText(0, QString());
    // Refuses the closing: the exception leaves before CloseAll, so the tables stay open and the
    // program can go on.
    throw EAbort("");
  }
  HourglassCursor hourglass;
  DataModule2().CloseAll();
}

// Asks the same question as FormClose, but a yes goes to FTerminate, which by default ends the
// event loop without closing the window, so the user is not asked twice.
void TForm1::Befejezs1Click() {
  SetPanelText(0, QString::fromUtf8(Finishing));
  if (MessageDlg(QString::fromUtf8(FinishQuestion), QString::fromUtf8(Attention), mbYesNo) == mrYes)
    FTerminate();
  else
    SetPanelText(0, QString());
}

// The message names two causes because OpenLocalDocument returns a single false and does not tell
// them apart here.
void TForm1::Segtsg1Click() {
  QDir::setCurrent(v_prdir);
  const QString guide = QDir(v_prdir).absoluteFilePath(QString::fromUtf8("Leírás.pdf"));
  if (!OpenLocalDocument(guide))
    MessageDlg(QString::fromUtf8("Leírás.pdf állomány nem található vagy nincs telepítve "
                                 "Acrobat PDF olvasó program !!!"),
               QString::fromUtf8(ErrorTitle), mbOK);
}

// The order counts: the working directory is set and update.nfo written before the updater starts,
// since the updater receives that file as a bare relative name. If no updater is found any more,
// nothing happens.
void TForm1::Frissts1Click() {
  const QString updater = UpdaterPath();
  if (updater.isEmpty()) return;
  QDir::setCurrent(v_prdir);
  try {
    WriteUpdateInfo(v_prdir.toStdString());
  } catch (const std::exception& error) {
    // The updater is not started and the program goes on; the system's text goes beneath.
    MessageDlg(QString::fromUtf8(UpdateFileNotWritten) + "\n\n" + QString::fromUtf8(error.what()),
               QString::fromUtf8(ErrorTitle), mbOK);
    return;
  }
  StartDetached(updater, {"update.nfo"});
  // No question, and no closing of the tables in order: the release at the end does it.
  FTerminate();
}

void TForm1::Label1Click() {
  ShellOpen(MakerWebAddress);
}

// Treats the release of any mouse button over the label as a click and returns true, so the label
// does not get that event itself. Everything else goes on to the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FUi->Label1 && event->type() == QEvent::MouseButtonRelease) {
    Guarded(FUi->Label1, [this] { Label1Click(); });
    return true;
  }
  return TOrmMainForm::eventFilter(watched, event);
}
