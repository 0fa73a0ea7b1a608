// TForm1: the main window. Its first show opens the database and the 45 tables and shows
// the start-up reminders; its status bar shows hints and a clock; closing it asks first
// and closes every table in order. The main menu is built from MainMenuEntries.
#pragma once

#include "UiForms.h"

#include <QDate>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TQvlTable;
struct TMenuEntry;
namespace Ui {
class TForm1Panel;
}

// The deadline diary's periods under "Határidő napló" > "Aktuális határidők".
enum class TDiaryPeriod { Ma, Heten, Honapban, Evben, Lejart };

// The filter of a period on Hinapl for the day today.
QString DiaryPeriodFilter(TDiaryPeriod period, const QDate& today);

// The maker's web address, shown and opened by the link label.
extern const char* const MakerWebAddress;

class TForm1 : public TOrmMainForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm1";

  TForm1();
  ~TForm1() override;

  // The start directory: the current directory at the first show.
  QString v_prdir;

  // FormCreate: makes MyExceptionHandler the program-wide handler.
  void FormCreate();
  void MyExceptionHandler(QObject* sender, std::exception_ptr error);

  // Enables each menu item whose form or report exists (registered); the others stay in
  // the menu, disabled, with a hint saying so. Runs at the first show and whenever a menu
  // opens.
  void UpdateMenuStates();
  // The menu item named name (its handler's name without "Click"); nullptr when none.
  QAction* MenuItem(const QString& name) const;

  void Timer1Timer();
  void Befejezs1Click();
  void ShowDiaryPeriod(TDiaryPeriod period);
  void Segtsg1Click();
  void Frissts1Click();
  void Label1Click();

  // What ends the program: EndAtOnce (the event loop ends, no window is asked to close).
  // A form test counts the calls instead; the end-to-end scenarios run the real one.
  void SetTerminate(std::function<void()> terminate) { FTerminate = std::move(terminate); }
  // The updater the update item hands over to: an executable "ormidal-update" beside the
  // program; empty when there is none. A test may name another.
  QString UpdaterPath() const;
  void SetUpdaterPath(const QString& path) { FUpdaterPath = path; }

  QTimer* Timer1 = nullptr;

  // Whether the start-up reminders have run (they follow the first show once the window is
  // on screen).
  bool StartupRemindersDone() const { return FRemindersDone; }

protected:
  void FormShow() override;
  void FormClose() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenu();
  void RunEntry(const TMenuEntry& entry);
  void StartupReminders();
  // Runs the start-up reminders once the main window is on screen, so that they open over it.
  void RemindWhenOnScreen(int attempts);
  // Shows formId while a filter on table finds records (label, when given, into its Label1),
  // or message when it finds nothing; the table's filter text and flag come back after.
  void RunReminder(TQvlTable& table, const QString& filter, std::string_view formId,
                   const QString& label, const QString& message, bool refresh);

  std::unique_ptr<Ui::TForm1Panel> FUi;
  std::map<QAction*, const TMenuEntry*> FEntries;
  std::function<void()> FTerminate;
  QString FUpdaterPath;
  bool FShown = false;
  bool FRemindersDone = false;
};
