/*
 * Plays a text scenario against the running program and turns the outcome into an exit status. The
 * text is parsed completely at construction; Prepare then runs the leading clock and await lines
 * and sets hooks for messages, modal windows and file dialogs, and Start queues the rest for the
 * event loop. Both RunBlock and the hooks consume lines through the one position FPos: ordinary
 * commands are executed by RunBlock, while windows the program opens are matched by the hooks,
 * which may run a nested RunBlock. The first failure sets FFailed, after which windows are only
 * dismissed so that the program can end and Finish can report.
 */
#include "ScenarioRunner.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiDialogs.h"
#include "UiForms.h"
#include "UiModal.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// How long a "form", "message" or "file" line waits for the program to reach it.
constexpr int WaitMilliseconds = 10000;
// How long an "await" line waits for the other program's turn, which may span many steps.
constexpr int AwaitMilliseconds = 60000;

// Each command with its number of arguments (-1: one or more).
const std::map<QString, int>& Commands() {
  // A count of -1 is only a lower bound; Execute narrows it for "key", which takes one or two
  // arguments.
  static const std::map<QString, int> commands{
      {"clock", 2},  {"menu", -1}, {"form", 1},  {"message", 3}, {"file", 1},
      {"type", 2},   {"key", -1},  {"focus", 1}, {"choose", 2},  {"press", 1},
      {"expect", 2}, {"shot", 1},  {"close", 0}, {"signal", 1},  {"await", 1},
  };
  return commands;
}

// The words of one line: blanks separate them; a quoted text is one word, "" inside it
// one quote.
QStringList Words(const QString& line, int number) {
  // The line type Edit1 "a ""b"" c" gives three words, the last being a "b" c with single quotes.
  // A bare "" gives an empty word, which a "file" line uses to answer without a path.
  QStringList words;
  qsizetype i = 0;
  while (i < line.size()) {
    if (line[i].isSpace()) {
      ++i;
      continue;
    }
    QString word;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size())
          throw std::runtime_error("line " + std::to_string(number) + ": unterminated quote");
        if (line[i] == '"') {
          // Looking one character ahead tells a doubled quote, which belongs to the word, from the
          // closing one.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        word += line[i];
      }
    } else {
      while (i < line.size() && !line[i].isSpace())
        word += line[i++];
    }
    words << word;
  }
  return words;
}

// Line numbers start at 1 and also count blank and comment lines, so messages point at the row in
// the scenario text. A row that gets past the skip holds at least one word, which makes words[0]
// valid.
std::vector<TScenarioRunner::TLine> Parse(const QString& text) {
  std::vector<TScenarioRunner::TLine> lines;
  const QStringList rows = text.split('\n');
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const QString row = rows[i].trimmed();
    if (row.isEmpty() || row.startsWith('#')) continue;
    QStringList words = Words(row, number);
    const auto command = Commands().find(words[0]);
    if (command == Commands().end())
      throw std::runtime_error("line " + std::to_string(number) + ": unknown command " +
                               words[0].toStdString());
    const qsizetype arguments = words.size() - 1;
    if (command->second < 0 ? arguments < 1 : arguments != command->second)
      throw std::runtime_error(
          "line " + std::to_string(number) + ": " + words[0].toStdString() + " takes " +
          (command->second < 0 ? std::string("one or more") : std::to_string(command->second)) +
          " arguments");
    lines.push_back({number, std::move(words)});
  }
  return lines;
}

// For log output only: quotes inside the text are not doubled again.
QString Quoted(const QString& text) {
  return '"' + text + '"';
}

QString Shown(const TScenarioRunner::TLine& line) {
  QStringList shown{line.Words[0]};
  for (qsizetype i = 1; i < line.Words.size(); ++i)
    shown << Quoted(line.Words[i]);
  return shown.join(' ');
}

// Each button set has its own Escape answer, and AnswerMessage relies on that to work back from
// the answer to the buttons. A new set that shared an answer with another would break this.
int EscapeAnswer(TMsgButtons buttons) {
  return buttons == mbYesNo ? mrNo : buttons == mbOKCancel ? mrCancel : mrOk;
}

// The answer a message line names, when the box has that button; mrNone otherwise.
int AnswerOf(const QString& word, TMsgButtons buttons) {
  const bool yesNo = buttons == mbYesNo;
  if (word == "OK") return yesNo ? mrNone : mrOk;
  if (word == "Igen") return yesNo ? mrYes : mrNone;
  if (word == "Nem") return yesNo ? mrNo : mrNone;
  if (word == QString::fromUtf8("Mégse")) return buttons == mbOKCancel ? mrCancel : mrNone;
  return mrNone;
}

// An unknown name throws, so a misspelt key fails its line when that line is executed, not when
// the scenario is parsed.
Qt::Key KeyOf(const QString& name) {
  static const std::map<QString, Qt::Key> keys{
      {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab},       {"Escape", Qt::Key_Escape},
      {"Up", Qt::Key_Up},        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},
      {"End", Qt::Key_End},      {"Delete", Qt::Key_Delete}, {"Backspace", Qt::Key_Backspace},
  };
  const auto key = keys.find(name);
  if (key == keys.end()) throw std::logic_error("unknown key " + name.toStdString());
  return key->second;
}

// Labels and lookup boxes are read directly; other controls are left to the driver.
QString ControlText(FormDriver& driver, const QString& name) {
  QWidget& control = driver.Find(name);
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* lookup = qobject_cast<TDBLookupComboBox*>(&control)) return lookup->Text();
  return driver.Text(name);
}

// Removes the mnemonic marks, so a scenario names "&File" as "File".
QString Caption(const QAction& action) {
  QString caption = action.text();
  return caption.remove('&');
}

// Runs the event loop until done() holds or the wait is over; whether it holds. Every
// event may be the one that brings what is waited for; the deadline's timer wakes the loop
// at the latest when the wait is over.
bool RunEventsUntil(const std::function<bool()>& done, int milliseconds = WaitMilliseconds) {
  // done() is asked before the first wait, so a condition that already holds returns without
  // handling any event. It is asked once more at the end, so something that arrives together with
  // the deadline still counts.
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(milliseconds);
  while (!done() && deadline.isActive())
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

} // namespace

// Returns nullptr when no scenario is named, so there is nothing to play. Without a shot directory
// the runner still works and "shot" lines write nothing.
std::unique_ptr<TScenarioRunner> TScenarioRunner::FromEnvironment() {
  const char* path = std::getenv("ORMIDAL_TEST_SCENARIO");
  if (!path || !*path) return nullptr;
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read the scenario " + std::string(path));
  const char* shots = std::getenv("ORMIDAL_TEST_SHOTS");
  return std::make_unique<TScenarioRunner>(QString::fromUtf8(file.readAll()),
                                           shots ? QString::fromLocal8Bit(shots) : QString());
}

// Parsing happens in the initializer, so a malformed scenario throws here, before any hook is set
// or any line has run.
TScenarioRunner::TScenarioRunner(const QString& text, const QString& shotDir)
    : FLines(Parse(text)), FShotDir(shotDir) {}

// The hooks capture this, so they must be cleared before the object goes; the clock set by a
// "clock" line is taken back too.
TScenarioRunner::~TScenarioRunner() {
  SetMessageHook({});
  SetModalHook({});
  SetFileDialogHook({});
  AppClock::SetNow({});
}

// Only clock and await lines at the very top run here, as they need no window; the first other
// command ends the loop. The hooks are set even after a failure, so that windows opened later are
// dismissed and do not wait for a user.
void TScenarioRunner::Prepare() {
  try {
    while (Next() && (Next()->Words[0] == "clock" || Next()->Words[0] == "await")) {
      Log(QString::number(Next()->Number) + " " + Shown(*Next()));
      Execute(FLines[FPos++]);
    }
  } catch (const std::exception& error) {
    Fail(QString::fromUtf8(error.what()));
  }
  SetMessageHook([this](const TMessageRequest& request) {
    return AnswerMessage(request.Title, request.Text, EscapeAnswer(request.Buttons));
  });
  SetModalHook([this](QDialog& dialog) -> TModalScript {
    // The qualified call runs QDialog's own done() and bypasses an override in the form's class.
    const auto cancel = [](QDialog& shown) { shown.QDialog::done(mrCancel); };
    const QString what =
        Quoted(dialog.windowTitle()) + " (" + dialog.metaObject()->className() + ")";
    if (FFailed) {
      Log("window " + what + " closed by Escape");
      return cancel;
    }
    const TLine* line = Next();
    if (!line || line->Words[0] != "form" || !MatchesForm(dialog, line->Words[1])) {
      Fail("unexpected window " + what +
           (line ? " where line " + QString::number(line->Number) + " is " + Shown(*line)
                 : QString(" after the last line")));
      return cancel;
    }
    // Moving FPos marks the "form" line as met, which is what WaitFor looks for. It must happen
    // before the script runs, because the nested block starts at the following line.
    ++FPos;
    Log(QString::number(line->Number) + " " + Shown(*line));
    // The script plays the lines that belong to this window. While it runs, the window is on top
    // of FForms and therefore Current(). The block returns when the window closes, the lines run
    // out or the scenario fails; a window still visible then is closed here, and counts as a
    // failure if none was recorded before.
    return [this](QDialog& shown) {
      FForms.push_back(&shown);
      RunBlock(&shown);
      FForms.pop_back();
      if (shown.isVisible()) {
        if (!FFailed) Fail("the scenario left " + Quoted(shown.windowTitle()) + " open");
        shown.QDialog::done(mrCancel);
      }
    };
  });
  SetFileDialogHook([this](const TFileDialogRequest& request) -> std::optional<QString> {
    const TLine* line = Next();
    if (FFailed || !line || line->Words[0] != "file") {
      if (!FFailed) Fail("unexpected file dialog " + Quoted(request.Title));
      return std::nullopt;
    }
    ++FPos;
    Log(QString::number(line->Number) + " " + Shown(*line));
    // An empty word in the scenario means that the dialog gives no path.
    if (line->Words[1].isEmpty()) return std::nullopt;
    // A file dialog answers a whole path; a relative one is taken from the current
    // directory, the data directory.
    return QFileInfo(line->Words[1]).absoluteFilePath();
  });
}

// The timer of zero milliseconds delays Run until the event loop is turning, so the caller can go
// on to start that loop. With the window as context, Run is not called once the window has been
// destroyed.
void TScenarioRunner::Start(QWidget& mainWindow) {
  FMainWindow = &mainWindow;
  LogMenuEntries();
  QTimer::singleShot(0, &mainWindow, [this] { Run(); });
}

// The lines must themselves bring the program to its end, so a main window still visible
// afterwards is a failure. On failure the event loop is ended with status 1.
void TScenarioRunner::Run() {
  RunBlock(nullptr);
  if (!FFailed && FMainWindow->isVisible())
    Fail("the scenario ended with the program still running");
  if (FFailed) QCoreApplication::exit(1);
}

// Takes the event loop's status and gives the one for the process: 0 only when every line was
// consumed, nothing failed and the loop ended with 0.
int TScenarioRunner::Finish(int result) {
  if (!FFailed && Next()) Fail("the program ended before line " + QString::number(Next()->Number));
  if (!FFailed && result != 0) Fail("the program ended with status " + QString::number(result));
  Log(FFailed ? QString("FAILED") : QString("passed: %1 lines").arg(FLines.size()));
  return FFailed ? 1 : 0;
}

// Called with nullptr for the main window and again, nested, for each modal form. A nested call
// returns as soon as its form is no longer visible, and the lines that follow go on in the block
// that was running before. Next() is asked afresh each round, since hooks may have moved FPos
// meanwhile.
void TScenarioRunner::RunBlock(QDialog* form) {
  while (!FFailed) {
    if (form && !form->isVisible()) return;
    const TLine* line = Next();
    if (!line) return;
    const QString& command = line->Words[0];
    // These lines are consumed by the hooks and not here. If the window was opened during the
    // previous command, its hook has already passed the line; reaching it here means the window is
    // still to come.
    if (command == "form" || command == "message" || command == "file") {
      WaitFor(*line);
      continue;
    }
    // The position moves before the command runs: a press may open a window at once, and its hook
    // must then see the line after the press as the next one.
    ++FPos;
    Log(QString::number(line->Number) + " " + Shown(*line));
    try {
      // The turns of two programs need no window: the last one comes after the close.
      if (command != "signal" && command != "await") Activate(Current());
      Execute(*line);
    } catch (const std::exception& error) {
      Fail(QString::fromUtf8(error.what()));
    }
  }
}

// A user works in the window in front: focus moves, and with them the forms' exit events,
// happen only in the active window. A window that has just appeared, or that a closed
// modal window gives back, is made the active one and waited for.
void TScenarioRunner::Activate(QWidget& window) {
  if (window.isActiveWindow()) return;
  // The activation is reported through events, so the loop has to run before isActiveWindow() can
  // become true.
  QApplication::setActiveWindow(&window);
  if (!RunEventsUntil([&] { return window.isActiveWindow(); }))
    throw std::runtime_error("the window \"" + window.windowTitle().toStdString() +
                             "\" did not become active");
}

void TScenarioRunner::WaitFor(const TLine& line) {
  // Any change of FPos means that a hook took the line. A failure ends the wait as well, otherwise
  // an unexpected window would cost the full ten seconds.
  const size_t at = FPos;
  if (!RunEventsUntil([&] { return FPos != at || FFailed; }))
    Fail("waited " + QString::number(WaitMilliseconds / 1000) + " s in vain for line " +
         QString::number(line.Number) + " " + Shown(line));
}

// Title and text must equal the scenario's exactly. On any mismatch the line is not consumed and
// the box gets its Escape answer, so the program carries on and can be shut down.
int TScenarioRunner::AnswerMessage(const QString& title, const QString& text, int escapeAnswer) {
  const QString what = "message " + Quoted(title) + " " + Quoted(text);
  if (FFailed) {
    Log(what + " answered by Escape");
    return escapeAnswer;
  }
  const TLine* line = Next();
  if (!line || line->Words[0] != "message") {
    Fail("unexpected " + what +
         (line ? " where line " + QString::number(line->Number) + " is " + Shown(*line)
               : QString(" after the last line")));
    return escapeAnswer;
  }
  if (line->Words[1] != title || line->Words[2] != text) {
    Fail("line " + QString::number(line->Number) + " expects " + Shown(*line) +
         ", the program shows " + what);
    return escapeAnswer;
  }
  // The inverse of EscapeAnswer: mrNo stands for a Yes/No box, mrCancel for OK/Cancel, anything
  // else for OK alone. With "Igen" on an OK box, AnswerOf then gives mrNone and the line fails.
  const TMsgButtons buttons = escapeAnswer == mrNo       ? mbYesNo
                              : escapeAnswer == mrCancel ? mbOKCancel
                                                         : mbOK;
  const int answer = AnswerOf(line->Words[3], buttons);
  if (answer == mrNone) {
    Fail("line " + QString::number(line->Number) + ": the box has no button " + line->Words[3]);
    return escapeAnswer;
  }
  ++FPos;
  Log(QString::number(line->Number) + " " + Shown(*line));
  return answer;
}

// For a registered form the very instance must match, not just its class. Other dialogs are
// matched by class name or object name.
bool TScenarioRunner::MatchesForm(const QDialog& dialog, const QString& name) const {
  const std::string id = name.toStdString();
  if (Forms::IsRegistered(id)) return &Forms::ById(id) == &dialog;
  return dialog.metaObject()->className() == name || dialog.objectName() == name;
}

// The innermost open form, or the main window when none is open. FMainWindow is set by Start, so
// commands that need a window cannot run in Prepare.
QWidget& TScenarioRunner::Current() const {
  if (!FForms.empty()) return *FForms.back();
  return *FMainWindow;
}

// Reports each problem by throwing; RunBlock and Prepare turn the exception into the scenario's
// failure. In a, index 0 is the command itself and the arguments start at 1.
void TScenarioRunner::Execute(const TLine& line) {
  const QString& command = line.Words[0];
  const QStringList& a = line.Words;
  if (command == "clock") {
    const QDateTime now = QDateTime::fromString(a[1] + " " + a[2], "yyyy.MM.dd HH:mm:ss");
    if (!now.isValid())
      throw std::logic_error("not a moment: " + (a[1] + " " + a[2]).toStdString());
    // The clock stands still at this moment until another "clock" line or the runner's
    // destruction.
    AppClock::SetNow([now] { return now; });
    return;
  }
  if (command == "menu") {
    auto* window = qobject_cast<QMainWindow*>(FMainWindow);
    if (!window || !FForms.empty()) throw std::logic_error("the main menu is not reachable now");
    // Goes down one level per word: each must name an enabled item among the current actions, and
    // a submenu supplies the actions for the next word. Only the last word is triggered, and it
    // must not be a submenu.
    QList<QAction*> actions = window->menuBar()->actions();
    for (qsizetype i = 1; i < a.size(); ++i) {
      QAction* found = nullptr;
      for (QAction* action : actions)
        if (!action->isSeparator() && Caption(*action) == a[i]) found = action;
      if (!found) throw std::logic_error("no menu item " + a[i].toStdString());
      if (QMenu* menu = found->menu()) {
        emit menu->aboutToShow(); // opening it updates its items' states
        actions = menu->actions();
      }
      if (!found->isEnabled())
        throw std::logic_error("menu item " + a[i].toStdString() + " is disabled");
      if (i + 1 == a.size()) {
        if (found->menu()) throw std::logic_error(a[i].toStdString() + " is a submenu");
        // Logged before the trigger, because the handler runs inside trigger() and may open
        // windows whose lines are played before it returns.
        LogMenuLine("chosen\t" + a.mid(1).join(" > "));
        found->trigger();
      }
    }
    return;
  }
  // Handled before the driver is made, since these two must also work without a current window:
  // Prepare runs "await" before Start has set one, and "signal" may follow the close.
  if (command == "signal") {
    Signal(a[1]);
    return;
  }
  if (command == "await") {
    Await(a[1]);
    return;
  }
  FormDriver driver(Current());
  if (command == "type") {
    driver.Type(a[1], a[2]);
  } else if (command == "key") {
    // Two words are the command and a key for the focused control; three name the control first.
    if (a.size() == 2)
      driver.KeyToFocused(KeyOf(a[1]));
    else if (a.size() == 3)
      driver.Key(a[1], KeyOf(a[2]));
    else
      throw std::logic_error("key takes a control and a key, or a key");
  } else if (command == "focus") {
    driver.Focus(a[1]);
  } else if (command == "choose") {
    if (auto* lookup = qobject_cast<TDBLookupComboBox*>(&driver.Find(a[1]))) {
      const int index = static_cast<int>(lookup->Items().indexOf(a[2]));
      if (index < 0)
        throw std::logic_error("no item " + a[2].toStdString() + " in " + a[1].toStdString());
      lookup->SelectItem(index);
    } else {
      driver.Choose(a[1], a[2]);
    }
  } else if (command == "press") {
    // click() does nothing on a disabled button but does work on a hidden one. The check makes
    // both fail, as a user could press neither.
    auto& button = driver.Find<QAbstractButton>(a[1]);
    if (!button.isEnabled() || !button.isVisible())
      throw std::logic_error(a[1].toStdString() + " cannot be pressed");
    button.click();
  } else if (command == "expect") {
    const QString text = ControlText(driver, a[1]);
    if (text != a[2])
      throw std::logic_error(a[1].toStdString() + " shows " + Quoted(text).toStdString() +
                             ", not " + Quoted(a[2]).toStdString());
  } else if (command == "shot") {
    Shot(a[1]);
  } else if (command == "close") {
    Current().close();
  }
}

// Pictures are numbered in the order taken, padded to two digits: a third shot named "main"
// becomes "03-main.png".
void TScenarioRunner::Shot(const QString& name) {
  if (FShotDir.isEmpty()) return;
  QDir().mkpath(FShotDir);
  const QString path =
      QDir(FShotDir).filePath(QString("%1-%2.png").arg(++FShots, 2, 10, QChar('0')).arg(name));
  if (!Current().grab().save(path)) throw std::runtime_error("cannot write " + path.toStdString());
}

void TScenarioRunner::Log(const QString& text) const {
  std::fprintf(stderr, "scenario: %s\n", text.toUtf8().constData());
  // Flushed at once, so the last line reached is on record even if the program dies in the next
  // step.
  std::fflush(stderr);
}

// Only the first failure is kept, since later ones are mostly its consequences. It does not throw:
// the loops and hooks see FFailed and wind down by themselves.
void TScenarioRunner::Fail(const QString& text) {
  if (FFailed) return;
  FFailed = true;
  Log("FAIL " + text);
}

namespace {

// The folder of the turn markers; "signal" and "await" need it.
QDir SignalFolder() {
  const char* dir = std::getenv("ORMIDAL_TEST_SIGNALS");
  if (!dir || !*dir) throw std::logic_error("signal and await need ORMIDAL_TEST_SIGNALS");
  QDir folder(QString::fromLocal8Bit(dir));
  // mkpath(".") creates the folder itself with any missing parents, so whichever program comes
  // first can make it.
  if (!folder.mkpath("."))
    throw std::runtime_error("cannot make the signal folder " + std::string(dir));
  return folder;
}

// Whether no table this program has open shows a table lock of any user in its lock file.
// The engine gives a table back a few milliseconds after its last use, longer than the
// program's locking time-out: the other program must not start its turn before that.
bool TablesQuiet() {
  // Without the data module there are no tables to ask, which counts as quiet.
  if (!HasDataModule2()) return true;
  const auto usage = std::make_unique<TQvlDbTableUsage>(); // too large for the stack
  for (TQvlTable* table : DataModule2().Tables()) {
    if (!table->Active()) continue;
    table->GetUsage(*usage);
    // The first ItemCount entries are looked at, and an entry counts only when it is in use and
    // holds a table lock; one such entry is enough to keep waiting.
    for (int32_t i = 0; i < usage->ItemCount; ++i)
      if (usage->UserInfo[i].InUse && usage->UserInfo[i].TableLock != 0) return false;
  }
  return true;
}

// Runs the event loop until done() holds, looking again at least every few milliseconds:
// for conditions no event of this program announces (a lock given back by the engine's
// unlock thread, a marker file written by the other program).
bool PollUntil(const std::function<bool()>& done, int milliseconds) {
  // The timer has no slot on purpose: its timeout every 5 ms merely wakes the waiting loop, which
  // then asks done() again.
  QTimer poll;
  poll.start(5);
  return RunEventsUntil(done, milliseconds);
}

} // namespace

// The order matters: the marker is written only after the locks are gone, because the other
// program starts its turn as soon as the file exists. The file stays empty; its name is the whole
// message.
void TScenarioRunner::Signal(const QString& name) {
  const QDir folder = SignalFolder();
  if (!PollUntil(TablesQuiet, WaitMilliseconds))
    throw std::runtime_error("the tables still show locks " +
                             std::to_string(WaitMilliseconds / 1000) + " s later");
  QFile marker(folder.filePath(name));
  if (!marker.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write the marker " + marker.fileName().toStdString());
}

// Looks only for the file's existence and does not remove it, so a name that was signalled before
// is met at once. Each turn in a shared folder therefore needs a name of its own.
void TScenarioRunner::Await(const QString& name) {
  const QDir folder = SignalFolder();
  const QString path = folder.filePath(name);
  if (!PollUntil([&] { return QFileInfo::exists(path); }, AwaitMilliseconds))
    throw std::runtime_error("waited " + std::to_string(AwaitMilliseconds / 1000) +
                             " s in vain for the other program's signal " + name.toStdString());
}

// Does nothing unless a log is named. The file is opened in append mode for each line, so entries
// of earlier calls and runs are kept.
void TScenarioRunner::LogMenuLine(const QString& line) const {
  const char* path = std::getenv("ORMIDAL_TEST_MENU_LOG");
  if (!path || !*path) return;
  QFile log(QString::fromLocal8Bit(path));
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
    throw std::runtime_error("cannot write the menu log " + std::string(path));
  log.write((line + '\n').toUtf8());
}

void TScenarioRunner::LogMenuEntries() {
  auto* window = qobject_cast<QMainWindow*>(FMainWindow);
  const char* path = std::getenv("ORMIDAL_TEST_MENU_LOG");
  if (!window || !path || !*path) return;
  QStringList lines;
  // A std::function, because the lambda has to call itself for submenus. Only leaves are listed,
  // with the path that leads to them: an enabled item B in menu A gives "menu", a tab and "A > B".
  const std::function<void(const QList<QAction*>&, const QString&)> walk =
      [&](const QList<QAction*>& actions, const QString& above) {
        for (QAction* action : actions) {
          if (action->isSeparator()) continue;
          const QString item =
              above.isEmpty() ? Caption(*action) : above + " > " + Caption(*action);
          if (QMenu* menu = action->menu()) {
            emit menu->aboutToShow(); // opening it updates its items' states
            walk(menu->actions(), item);
          } else {
            lines << QString(action->isEnabled() ? "menu\t" : "disabled\t") + item;
          }
        }
      };
  // Start calls this outside RunBlock, so an error has to be turned into the scenario's failure
  // here. Lines are written only after the whole menu has been walked.
  try {
    walk(window->menuBar()->actions(), QString());
    for (const QString& line : lines)
      LogMenuLine(line);
  } catch (const std::exception& error) {
    Fail(QString::fromUtf8(error.what()));
  }
}
