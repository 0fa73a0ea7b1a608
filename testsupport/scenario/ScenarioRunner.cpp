#include "ScenarioRunner.h"

#include "AppDates.h"
#include "ChartView.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "FakeRateService.h"
#include "FormDriver.h"
#include "NetworkState.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RateService.h"
#include "UiDialogs.h"
#include "UiForms.h"
#include "UiModal.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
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
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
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
  static const std::map<QString, int> commands{
      {"clock", 2},  {"menu", -1},   {"form", 1},   {"message", 3},   {"file", 1},
      {"type", 2},   {"key", -1},    {"focus", 1},  {"choose", 2},    {"press", 1},
      {"expect", 2}, {"shot", 1},    {"close", 0},  {"dblclick", -1}, {"wait", 2},
      {"date", 2},   {"chart", 2},   {"series", 3}, {"rate", 3},      {"popup", 2},
      {"window", 1}, {"picture", 3}, {"pdf", -1},   {"signal", 1},    {"await", 1},
  };
  return commands;
}

// The words of one line: blanks separate them; a quoted text is one word, "" inside it
// one quote.
QStringList Words(const QString& line, int number) {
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

QString Quoted(const QString& text) {
  return '"' + text + '"';
}

QString Shown(const TScenarioRunner::TLine& line) {
  QStringList shown{line.Words[0]};
  for (qsizetype i = 1; i < line.Words.size(); ++i)
    shown << Quoted(line.Words[i]);
  return shown.join(' ');
}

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

// A grid's text: its current row's first visible column, as the grid shows it ("" with no
// rows).
QString GridText(const TDBGrid& grid) {
  const QAbstractItemModel* model = grid.model();
  const int row = grid.CurrentRow();
  if (!model || row < 0 || row >= model->rowCount()) return {};
  for (int column = 0; column < model->columnCount(); ++column)
    if (!grid.isColumnHidden(column))
      return model->data(model->index(row, column), Qt::DisplayRole).toString();
  return {};
}

// A picture frame's text: the size of the picture it shows, "48x32", or "" when it is empty.
QString PictureText(const TDBImage& image) {
  const QImage& picture = image.Picture();
  if (picture.isNull()) return {};
  return QString("%1x%2").arg(picture.width()).arg(picture.height());
}

QString ControlText(FormDriver& driver, const QString& name) {
  QWidget& control = driver.Find(name);
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* lookup = qobject_cast<TDBLookupComboBox*>(&control)) return lookup->Text();
  if (auto* grid = dynamic_cast<TDBGrid*>(&control)) return GridText(*grid);
  if (auto* image = dynamic_cast<TDBImage*>(&control)) return PictureText(*image);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(&control)) return memo->toPlainText();
  return driver.Text(name);
}

QString Caption(const QAction& action) {
  QString caption = action.text();
  return caption.remove('&');
}

// Chooses the item of the control's popup menu (the menu the control owns) by its caption,
// as a right click and a click on the item would: the menu is told it is about to show, so
// it updates its items first.
void ChoosePopupItem(QWidget& control, const QString& caption) {
  const QList<QMenu*> menus = control.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  if (menus.isEmpty())
    throw std::logic_error(control.objectName().toStdString() + " has no popup menu");
  QMenu& menu = *menus.first();
  emit menu.aboutToShow();
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || Caption(*action) != caption) continue;
    if (!action->isVisible() || !action->isEnabled())
      throw std::logic_error("popup item " + caption.toStdString() + " is disabled");
    action->trigger();
    emit menu.aboutToHide();
    return;
  }
  throw std::logic_error("no popup item " + caption.toStdString() + " on " +
                         control.objectName().toStdString());
}

// Writes a small test picture of width x height pixels to path, in the format its
// extension names: a blue field with a yellow diagonal band, so that a shrunk or clipped
// copy shows.
void WritePicture(const QString& path, const QString& width, const QString& height) {
  bool wideOk = false, highOk = false;
  const int w = width.toInt(&wideOk), h = height.toInt(&highOk);
  if (!wideOk || !highOk || w < 1 || h < 1 || w > 4000 || h > 4000)
    throw std::logic_error("not a picture size: " + (width + " " + height).toStdString());
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(QColor(30, 60, 160));
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(250, 210, 40), std::max(1, std::min(w, h) / 6)));
  painter.drawLine(0, h - 1, w - 1, 0);
  painter.end();
  if (!picture.save(path))
    throw std::runtime_error("cannot write the picture " + path.toStdString());
}

// The text of a PDF file as pdftotext reads it, its blanks and line ends each made one blank
// and its typographic ligatures ("ﬁ" of a font's shaping) taken apart into their letters.
QString PdfText(const QString& path) {
  if (!QFileInfo::exists(path)) throw std::logic_error("no PDF file " + path.toStdString());
  QProcess process;
  process.start("pdftotext", {"-enc", "UTF-8", path, "-"});
  if (!process.waitForFinished(WaitMilliseconds) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    throw std::runtime_error("pdftotext cannot read " + path.toStdString() + ": " +
                             process.errorString().toStdString() +
                             QString::fromUtf8(process.readAllStandardError()).toStdString());
  return QString::fromUtf8(process.readAllStandardOutput())
      .normalized(QString::NormalizationForm_KC)
      .simplified();
}

// Runs the event loop until done() holds or the wait is over; whether it holds. Every
// event may be the one that brings what is waited for; the deadline's timer wakes the loop
// at the latest when the wait is over.
bool RunEventsUntil(const std::function<bool()>& done, int milliseconds = WaitMilliseconds) {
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

TScenarioRunner::TScenarioRunner(const QString& text, const QString& shotDir)
    : FLines(Parse(text)), FShotDir(shotDir) {}

TScenarioRunner::~TScenarioRunner() {
  SetMessageHook({});
  SetModalHook({});
  SetFileDialogHook({});
  AppClock::SetNow({});
  if (FRateService) {
    SetRateServiceSettingsOverride(std::nullopt);
    SetInternetConnectionOverride(std::nullopt);
  }
}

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
    ++FPos;
    Log(QString::number(line->Number) + " " + Shown(*line));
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
    if (line->Words[1].isEmpty()) return std::nullopt;
    // A file dialog answers a whole path; a relative one is taken from the current
    // directory, the data directory.
    return QFileInfo(line->Words[1]).absoluteFilePath();
  });
}

void TScenarioRunner::Start(QWidget& mainWindow) {
  FMainWindow = &mainWindow;
  LogMenuEntries();
  QTimer::singleShot(0, &mainWindow, [this] { Run(); });
}

void TScenarioRunner::Run() {
  RunBlock(nullptr);
  if (FFailed) {
    QCoreApplication::exit(1);
    return;
  }
  // The last lines told the program to end (the window's close, "Befejezés", the update
  // hand-over): its event loop ends as soon as this handler returns, long before the
  // deadline. Its main window may still show meanwhile: the program ends at once without
  // closing it.
  QTimer::singleShot(WaitMilliseconds, FMainWindow, [this] {
    Fail("the scenario ended with the program still running");
    QCoreApplication::exit(1);
  });
}

int TScenarioRunner::Finish(int result) {
  if (!FFailed && Next()) Fail("the program ended before line " + QString::number(Next()->Number));
  if (!FFailed && result != 0) Fail("the program ended with status " + QString::number(result));
  Log(FFailed ? QString("FAILED") : QString("passed: %1 lines").arg(FLines.size()));
  return FFailed ? 1 : 0;
}

void TScenarioRunner::RunBlock(QDialog* form) {
  while (!FFailed) {
    if (form && !form->isVisible()) return;
    const TLine* line = Next();
    if (!line) return;
    const QString& command = line->Words[0];
    if (command == "form" || command == "message" || command == "file") {
      WaitFor(*line);
      continue;
    }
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
  QApplication::setActiveWindow(&window);
  if (!RunEventsUntil([&] { return window.isActiveWindow(); }))
    throw std::runtime_error("the window \"" + window.windowTitle().toStdString() +
                             "\" did not become active");
}

void TScenarioRunner::WaitFor(const TLine& line) {
  const size_t at = FPos;
  if (!RunEventsUntil([&] { return FPos != at || FFailed; }))
    Fail("waited " + QString::number(WaitMilliseconds / 1000) + " s in vain for line " +
         QString::number(line.Number) + " " + Shown(line));
}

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

bool TScenarioRunner::MatchesForm(const QDialog& dialog, const QString& name) const {
  const std::string id = name.toStdString();
  if (Forms::IsRegistered(id)) return &Forms::ById(id) == &dialog;
  return dialog.metaObject()->className() == name || dialog.objectName() == name;
}

QWidget& TScenarioRunner::Current() const {
  if (!FForms.empty()) return *FForms.back();
  return *FMainWindow;
}

void TScenarioRunner::Execute(const TLine& line) {
  const QString& command = line.Words[0];
  const QStringList& a = line.Words;
  if (command == "clock") {
    const QDateTime now = QDateTime::fromString(a[1] + " " + a[2], "yyyy.MM.dd HH:mm:ss");
    if (!now.isValid())
      throw std::logic_error("not a moment: " + (a[1] + " " + a[2]).toStdString());
    AppClock::SetNow([now] { return now; });
    return;
  }
  if (command == "menu") {
    auto* window = qobject_cast<QMainWindow*>(FMainWindow);
    if (!window || !FForms.empty()) throw std::logic_error("the main menu is not reachable now");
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
        LogMenuLine("chosen\t" + a.mid(1).join(" > "));
        found->trigger();
      }
    }
    return;
  }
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
  } else if (command == "dblclick") {
    DoubleClick(a);
  } else if (command == "wait") {
    WaitForText(a);
  } else if (command == "date") {
    PickDate(a);
  } else if (command == "chart") {
    ExpectChart(a);
  } else if (command == "series") {
    ExpectSeries(a);
  } else if (command == "rate") {
    SetRate(a);
  } else if (command == "popup") {
    ChoosePopupItem(driver.Find(a[1]), a[2]);
  } else if (command == "window") {
    RunWindow(line);
  } else if (command == "picture") {
    WritePicture(QFileInfo(a[1]).absoluteFilePath(), a[2], a[3]);
  } else if (command == "pdf") {
    if (a.size() < 3) throw std::logic_error("pdf takes a file and one or more texts");
    const QString text = PdfText(QFileInfo(a[1]).absoluteFilePath());
    for (qsizetype i = 2; i < a.size(); ++i)
      if (!text.contains(a[i].simplified()))
        throw std::logic_error(a[1].toStdString() + " does not hold the text " +
                               Quoted(a[i]).toStdString() + "; it reads: " + text.toStdString());
  }
}

// A window that is not modal (a report preview the program shows and goes on): it is waited
// for among the shown top-level windows, and the lines that follow act on it until it closes,
// as on a modal form.
void TScenarioRunner::RunWindow(const TLine& line) {
  const QString& name = line.Words[1];
  QDialog* found = nullptr;
  const auto appeared = [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible() || dialog->isModal() ||
          std::find(FForms.begin(), FForms.end(), dialog) != FForms.end())
        continue;
      if (MatchesForm(*dialog, name) || dialog->windowTitle() == name) found = dialog;
    }
    return found != nullptr;
  };
  if (!RunEventsUntil(appeared))
    throw std::runtime_error("waited " + std::to_string(WaitMilliseconds / 1000) +
                             " s in vain for the window " + name.toStdString());
  const QPointer<QDialog> window(found);
  FForms.push_back(found);
  RunBlock(found);
  FForms.pop_back();
  if (window && window->isVisible()) {
    if (!FFailed) Fail("the scenario left " + Quoted(window->windowTitle()) + " open");
    window->close();
  }
}

void TScenarioRunner::Shot(const QString& name) {
  if (FShotDir.isEmpty()) return;
  QDir().mkpath(FShotDir);
  const QString path =
      QDir(FShotDir).filePath(QString("%1-%2.png").arg(++FShots, 2, 10, QChar('0')).arg(name));
  if (!Current().grab().save(path)) throw std::runtime_error("cannot write " + path.toStdString());
}

// A double click on a grid row, as the mouse gives it: the first press makes the row
// current, the double click runs the grid's handler (which may open a modal window, scripted
// as usual).
void TScenarioRunner::DoubleClick(const QStringList& a) {
  if (a.size() > 3) throw std::logic_error("dblclick takes a grid and an optional row");
  auto& grid = FormDriver(Current()).Find<TDBGrid>(a[1]);
  int row = grid.CurrentRow();
  if (a.size() == 3) {
    bool ok = false;
    row = a[2].toInt(&ok) - 1;
    if (!ok || row < 0) throw std::logic_error("not a row number: " + a[2].toStdString());
  }
  if (row < 0 || row >= grid.VisibleRowCount())
    throw std::logic_error(a[1].toStdString() + " shows no row " + std::to_string(row + 1));
  // The events a window system delivers for a double click: a click, then the double
  // click in place of the second press, then its release.
  const QPoint at = grid.CellCenter(row, 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
}

// What the program fills in later (a fetch from a service) is waited for through the event
// loop, with the same limit as a window.
void TScenarioRunner::WaitForText(const QStringList& a) {
  FormDriver driver(Current());
  const auto shows = [&] { return ControlText(driver, a[1]) == a[2]; };
  if (!RunEventsUntil([&] { return FFailed || shows(); }) && !FFailed)
    throw std::runtime_error("waited " + std::to_string(WaitMilliseconds / 1000) +
                             " s in vain for " + a[1].toStdString() + " to show " +
                             Quoted(a[2]).toStdString() + "; it shows " +
                             Quoted(ControlText(driver, a[1])).toStdString());
}

void TScenarioRunner::PickDate(const QStringList& a) {
  auto& picker = FormDriver(Current()).Find<QDateEdit>(a[1]);
  const QDate day = QDate::fromString(a[2], "yyyy.MM.dd");
  if (!day.isValid()) throw std::logic_error("not a day: " + a[2].toStdString());
  picker.setFocus(Qt::TabFocusReason);
  picker.setDate(day);
}

void TScenarioRunner::ExpectChart(const QStringList& a) {
  const TChartModel& chart = FormDriver(Current()).Find<TChartView>(a[1]).Model();
  const QString title = chart.Title().join(" | ");
  if (title != a[2])
    throw std::logic_error(a[1].toStdString() + " is titled " + Quoted(title).toStdString() +
                           ", not " + Quoted(a[2]).toStdString());
}

void TScenarioRunner::ExpectSeries(const QStringList& a) {
  const TChartModel& chart = FormDriver(Current()).Find<TChartView>(a[1]).Model();
  bool ok = false;
  const int number = a[2].toInt(&ok);
  if (!ok || number < 1 || number > chart.SeriesCount())
    throw std::logic_error(a[1].toStdString() + " has no series " + a[2].toStdString());
  const TChartSeries& series = chart.Series(number - 1);
  QStringList points;
  for (const TChartPoint& point : series.Points()) {
    const QString value = QString::number(point.Value, 'g', 12);
    points << (point.Label.isEmpty() ? value : point.Label + "=" + value);
  }
  const QString shown =
      (series.Title().isEmpty() ? QString() : series.Title() + ": ") + points.join("; ");
  if (shown != a[3])
    throw std::logic_error(a[1].toStdString() + " series " + a[2].toStdString() + " is " +
                           Quoted(shown).toStdString() + ", not " + Quoted(a[3]).toStdString());
}

// The stand-in service lives in this process, on the user-interface thread like the
// program's own requests, until the runner ends; it is reached over TLS like the real one.
void TScenarioRunner::SetRate(const QStringList& a) {
  if (!FRateService) {
    FRateService = std::make_unique<TFakeRateService>();
    TRateServiceSettings settings;
    settings.Endpoint = FRateService->Endpoint();
    settings.Namespace = DefaultRateNamespace;
    settings.Options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();
    SetRateServiceSettingsOverride(settings);
    // The service is on this machine: a machine without a network reaches it all the same.
    SetInternetConnectionOverride(true);
  }
  FRateService->SetRate(a[1], a[2], a[3]);
}

void TScenarioRunner::Log(const QString& text) const {
  std::fprintf(stderr, "scenario: %s\n", text.toUtf8().constData());
  std::fflush(stderr);
}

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
  if (!folder.mkpath("."))
    throw std::runtime_error("cannot make the signal folder " + std::string(dir));
  return folder;
}

// Whether no table this program has open shows a table lock of any user in its lock file.
// The engine gives a table back a few milliseconds after its last use, longer than the
// program's locking time-out: the other program must not start its turn before that.
bool TablesQuiet() {
  if (!HasDataModule2()) return true;
  const auto usage = std::make_unique<TQvlDbTableUsage>(); // too large for the stack
  for (TQvlTable* table : DataModule2().Tables()) {
    if (!table->Active()) continue;
    table->GetUsage(*usage);
    for (int32_t i = 0; i < usage->ItemCount; ++i)
      if (usage->UserInfo[i].InUse && usage->UserInfo[i].TableLock != 0) return false;
  }
  return true;
}

// Runs the event loop until done() holds, looking again at least every few milliseconds:
// for conditions no event of this program announces (a lock given back by the engine's
// unlock thread, a marker file written by the other program).
bool PollUntil(const std::function<bool()>& done, int milliseconds) {
  QTimer poll;
  poll.start(5);
  return RunEventsUntil(done, milliseconds);
}

} // namespace

void TScenarioRunner::Signal(const QString& name) {
  const QDir folder = SignalFolder();
  if (!PollUntil(TablesQuiet, WaitMilliseconds))
    throw std::runtime_error("the tables still show locks " +
                             std::to_string(WaitMilliseconds / 1000) + " s later");
  QFile marker(folder.filePath(name));
  if (!marker.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write the marker " + marker.fileName().toStdString());
}

void TScenarioRunner::Await(const QString& name) {
  const QDir folder = SignalFolder();
  const QString path = folder.filePath(name);
  if (!PollUntil([&] { return QFileInfo::exists(path); }, AwaitMilliseconds))
    throw std::runtime_error("waited " + std::to_string(AwaitMilliseconds / 1000) +
                             " s in vain for the other program's signal " + name.toStdString());
}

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
  try {
    walk(window->menuBar()->actions(), QString());
    for (const QString& line : lines)
      LogMenuLine(line);
  } catch (const std::exception& error) {
    Fail(QString::fromUtf8(error.what()));
  }
}
