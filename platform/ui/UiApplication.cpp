#include "UiApplication.h"

#include "UiControls.h"
#include "UiDialogs.h"
#include "UiForms.h"

#include "DbTypes.h"
#include "SysExceptions.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QStatusTipEvent>
#include <QTranslator>

namespace Application {
namespace {
TExceptionHandler& InstalledHandler() {
  static TExceptionHandler handler;
  return handler;
}

bool IsAbort(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}
} // namespace

void SetExceptionHandler(TExceptionHandler handler) {
  InstalledHandler() = std::move(handler);
}

void HandleException(QObject* sender, std::exception_ptr error) {
  if (!error || IsAbort(error)) return;
  if (InstalledHandler()) {
    InstalledHandler()(sender, error);
    return;
  }
  MessageDlg(ExceptionText(error), Title(), mbOK);
}

QString ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown exception");
  }
}

QString Title() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace Application

TOrmApplication::TOrmApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InstallFontSubstitutions();
  setFont(FormFont());
  LoadHungarianTranslation();
  // Errors that the dataset framework cannot raise (a destructor's event) know no sender.
  SetApplicationExceptionHandler(
      [](std::exception_ptr error) { Application::HandleException(nullptr, error); });
}

TOrmApplication::~TOrmApplication() {
  // The forms are widgets: they go while the application object still exists.
  Forms::Clear();
  SetApplicationExceptionHandler(nullptr);
}

bool TOrmApplication::notify(QObject* receiver, QEvent* event) {
  // A status tip (the long part of a hint) goes to the hint sink from any window, not only
  // to the status bar of the window it arose in.
  if (event->type() == QEvent::StatusTip && CurrentHintSink()) {
    CurrentHintSink()->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Application::HandleException(receiver, std::current_exception());
    return true;
  }
}

void InstallFontSubstitutions() {
  // Tahoma's widths and line height: the outline Tahoma of Debian's fonts-wine, made to the
  // original's metrics. It is not in the system's font configuration, so it is loaded here;
  // the fonts belong to the application object and a later one loads them again.
  if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
      if (QFileInfo::exists(QString::fromLatin1(file)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans Condensed"),
                                                        QStringLiteral("Liberation Sans")});
  // The reports' faces.
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

QFont FormFont() {
  return QFont(QStringLiteral("Tahoma"), 8);
}

bool LoadHungarianTranslation() {
  // Owned by the application object, so a later application loads its own.
  static QPointer<QTranslator> translator;
  if (translator) return true;
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(QStringLiteral("qtbase_hu"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  translator = loaded.release();
  translator->setParent(QCoreApplication::instance());
  QCoreApplication::installTranslator(translator);
  return true;
}

void ProcessMessages() {
  QCoreApplication::processEvents();
}

HourglassCursor::HourglassCursor() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
HourglassCursor::~HourglassCursor() {
  QGuiApplication::restoreOverrideCursor();
}
