// The scenario runner: the program driving itself through a scripted user's session, for
// the end-to-end tests. It runs only in the test program ormidal-scenario (never in the
// shipped ormidal), which watches the program's own run with it (ProgramRun.h) and reads
// the test switch from the environment:
//
//   ORMIDAL_TEST_SCENARIO=<file>   run the scenario in <file> inside this process
//   ORMIDAL_TEST_SHOTS=<dir>       optional: the "shot" lines save PNGs into <dir>
//   ORMIDAL_TEST_SIGNALS=<dir>     the folder where two programs on one data directory
//                                  meet: "signal" and "await" lines (below)
//   ORMIDAL_TEST_MENU_LOG=<file>   optional: appends every entry of the main menu
//                                  ("menu<TAB>A > B > C", "disabled<TAB>..." for one that
//                                  is disabled) when the run starts, and a line
//                                  "chosen<TAB>A > B > C" for every item a "menu" line
//                                  chooses
//
// Without ORMIDAL_TEST_SCENARIO ormidal-scenario refuses to start. With it, every message
// box, modal window and file dialog is answered by the scenario (SetMessageHook,
// SetModalHook, SetFileDialogHook): a box or window the scenario does not
// expect at that point fails the run and is answered as by Escape. Each line is logged to
// standard error; the program's exit status is 0 when every line ran and the program
// ended, 1 when the run failed, 2 when the scenario cannot be read.
//
// A scenario is a UTF-8 text, one command per line; blank lines, indentation and lines
// starting with "#" are ignored. Arguments are words or "quoted texts" ("" inside a
// quoted text is one quote). Controls are named by their object names.
//
//   clock 2026.03.02 09:00:00     the program's clock stands at this moment from here on;
//                                 the leading clock lines run before the main window
//                                 first shows, so the start-up already sees them
//   menu "A" "B" "C"              chooses the main menu item by its captions, as a click
//   form TForm19                  the next modal window to appear is this form (its form id,
//                                 else its class or object name); the lines that follow act
//                                 on it until it closes
//   message "Title" "Text" Igen   the next message box to appear; answered OK, Igen, Nem
//                                 or Mégse
//   file "path"                   the next file dialog to appear answers path, made whole
//                                 from the current (the data) directory; "" cancels
//   type Edit1 "text"             focuses the control and types the text key by key
//   key Edit4 Enter               a key to the control ("key Enter": to the focused one);
//                                 Enter, Tab, Escape, Up, Down, Home, End, Delete, Backspace
//   focus Edit6                   moves the focus to the control
//   choose ComboBox1 "Vevő"       chooses the item from a combo's or lookup combo's list
//   press BitBtn2                 presses the button
//   expect Label2 "1"             the control's text (label, edit, mask edit, combo) is this
//   shot name                     saves the current window as <dir>/NN-name.png
//   close                         closes the current window with its close button
//   dblclick DBGrid1 2            double-clicks the grid's row 2 (counted from 1 in the
//                                 rows shown); without a row, its current row
//   wait Edit35 "20,14"           runs the event loop until the control shows the text
//                                 (what a background fetch fills in), 10 s at most
//   date DateTimePicker1 2026.02.27   picks the day in a date picker
//   chart Chart1 "Title"          the chart's title lines, joined by " | ", are this
//   series Chart1 1 "EUR: 1; 2"   the chart's series 1 (counted from 1), as its title, ": "
//                                 and its points "label=value" (a point without a label:
//                                 the value) joined by "; "; without a title, the points
//   rate 2026.03.02 EUR "397,15"  the local stand-in of the exchange-rate service answers
//                                 this rate for that day and currency; the first rate line
//                                 starts it on 127.0.0.1 and points the program's rate
//                                 queries at it (the rate service settings' test override,
//                                 its test certificate authority trusted, the connection
//                                 taken as available)
//   popup DBImage1 "Törlés"       chooses the item of the control's popup menu by its caption
//   window QRPreview              the next window shown that is not modal (its form id,
//                                 class, object name or caption); the lines that follow act
//                                 on it until it closes
//   picture "p.bmp" 48 32         writes a small test picture of that size to the path
//                                 (relative: from the data directory), in its extension's
//                                 format, for a file dialog to choose
//   pdf "a.pdf" "Text" ...        the PDF file's text, read by pdftotext, holds each text
//                                 (blanks and line ends count as one blank, a ligature
//                                 as its letters)
//   expect on a grid reads its current row's first column, on a memo its whole text, on a
//   picture frame the size of its picture ("48x32", "" when empty)
//   signal NAME                   tells the other program NAME has happened: once every
//                                 table this program has open shows no table lock of any
//                                 user (the engine gives a table back a little after its
//                                 last use), writes the marker file NAME in the signal
//                                 folder
//   await NAME                    waits until the other program signals NAME (60 s at
//                                 most), watching the signal folder from the event loop;
//                                 the leading await lines, like the clock lines, run
//                                 before the main window first shows
//
// Two programs on one data directory take turns: each works until it signals and then
// awaits the other's signal, so that their locks never meet by chance. A lock one of them
// holds on purpose (a record in edit) is met by the other one's retry question, which its
// scenario answers.
//
// A "form", "message", "file" or "window" line that the program has not reached yet is
// waited for by running the event loop (10 s at most), never by sleeping.
#pragma once

#include "ProgramRun.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;
class TFakeRateService;

class TScenarioRunner : public TProgramObserver {
public:
  // The runner of the scenario the test switch names, or nullptr when the switch is not
  // set. Throws std::runtime_error when the scenario cannot be read or parsed.
  static std::unique_ptr<TScenarioRunner> FromEnvironment();
  // Parses a scenario text; throws std::runtime_error naming the line of a syntax error.
  TScenarioRunner(const QString& text, const QString& shotDir);
  ~TScenarioRunner() override;
  TScenarioRunner(const TScenarioRunner&) = delete;
  TScenarioRunner& operator=(const TScenarioRunner&) = delete;

  // Before the main window exists: runs the leading set-up lines and installs the hooks.
  void Prepare() override;
  // Once the main window is shown: runs the rest from the event loop.
  void Start(QWidget& mainWindow) override;
  // After the event loop ended with result: the program's exit status.
  int Finish(int result) override;

  bool Failed() const { return FFailed; }

  struct TLine {
    int Number;
    QStringList Words; // the command and its arguments
  };

private:
  void Run();
  // Runs lines until the script ends, the run fails, or form (when given) is closed.
  void RunBlock(QDialog* form);
  void Execute(const TLine& line);
  // Runs the event loop until the line at FPos has been used by a hook.
  void WaitFor(const TLine& line);
  void Activate(QWidget& window);
  int AnswerMessage(const QString& title, const QString& text, int escapeAnswer);
  bool MatchesForm(const QDialog& dialog, const QString& name) const;
  QWidget& Current() const;
  void Shot(const QString& name);
  void DoubleClick(const QStringList& a);
  void WaitForText(const QStringList& a);
  void PickDate(const QStringList& a);
  void ExpectChart(const QStringList& a);
  void ExpectSeries(const QStringList& a);
  void SetRate(const QStringList& a);
  void Log(const QString& text) const;
  void Fail(const QString& text);
  void RunWindow(const TLine& line);
  // The turns of two programs on one data directory.
  void Signal(const QString& name);
  void Await(const QString& name);
  // The menu log of ORMIDAL_TEST_MENU_LOG: every entry, and each item chosen.
  void LogMenuEntries();
  void LogMenuLine(const QString& line) const;
  const TLine* Next() const { return FPos < FLines.size() ? &FLines[FPos] : nullptr; }

  std::vector<TLine> FLines;
  size_t FPos = 0;
  QString FShotDir;
  int FShots = 0;
  bool FFailed = false;
  QWidget* FMainWindow = nullptr;
  std::vector<QDialog*> FForms; // the modal windows the scenario is in, innermost last
  std::unique_ptr<TFakeRateService> FRateService; // started by the first "rate" line
};
