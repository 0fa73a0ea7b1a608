// The program's application object and the services around it: the program-wide
// exception handler, the form font and its substitution, the Hungarian translation of
// Qt's own dialogs, the hourglass cursor and message processing.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class QFont;

namespace Application {

// The program-wide exception handler. Every guarded event handler (On, the form events)
// and TOrmApplication::notify hand what escapes them to HandleException with the object
// in whose event it arose (null when none is known). EAbort is silent and never reaches
// the installed handler. Without an installed handler the exception's text is shown in a
// plain box: no icon, Title() as caption, an OK button.
using TExceptionHandler = std::function<void(QObject* sender, std::exception_ptr error)>;
void SetExceptionHandler(TExceptionHandler handler);
void HandleException(QObject* sender, std::exception_ptr error);

// The text an exception shows the user: what() of a standard exception, else a fixed text.
QString ExceptionText(std::exception_ptr error);

// The application's title: the program sets none, so it is the executable's name.
QString Title();

} // namespace Application

// The QApplication of the program and of the GUI tests. Its constructor installs the
// font substitutions, the form font as the default, Qt's Hungarian translation, the hint
// routing (UiControls.h) and the dataset framework's exception hook; notify catches what
// an event handler lets escape (paint events, timers) and hands it to
// Application::HandleException with the receiver as sender, so the loop carries on. Its
// destructor destroys the registered forms.
class TOrmApplication : public QApplication {
public:
  TOrmApplication(int& argc, char** argv);
  ~TOrmApplication() override;
  bool notify(QObject* receiver, QEvent* event) override;
};

// Gives the forms' font family "Tahoma" Tahoma's metrics: the metric-compatible Tahoma of
// Debian's fonts-wine (11 px line at 8 pt, 96 dpi), loaded from its folder when the system
// has no Tahoma. Without it "Tahoma" maps to the packaged font with the Hungarian accents
// closest to it, DejaVu Sans Condensed (about 3% wider, 13 px line), then Liberation Sans;
// the reports' "Arial" and "Times New Roman" go to Liberation Sans and Liberation Serif.
// The program's start, the report tools and the tests call it once an application object
// exists, before they make fonts; calling it again does nothing new.
void InstallFontSubstitutions();

// The forms' font: Tahoma, 8 points (through the substitution above).
QFont FormFont();

// Loads qtbase_hu.qm so that Qt's file and print dialogs speak Hungarian. Answers false
// when the translation file is missing; the program then runs with English dialogs.
bool LoadHungarianTranslation();

// Handles the pending events (the toolkit's ProcessMessages).
void ProcessMessages();

// The hourglass cursor while it lives; nested ones stack and the last restores the arrow.
class HourglassCursor {
public:
  HourglassCursor();
  ~HourglassCursor();
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;
};
