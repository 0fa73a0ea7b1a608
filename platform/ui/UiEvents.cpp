/*
 * Puts a barrier between Qt's event loop and the forms' handlers: Guarded turns an exception into
 * a false answer, and a TFocusFilter made by OnEnter or OnExit passes the matching focus events of
 * its control to Guarded.
 */
#include "UiEvents.h"

#include "UiApplication.h"

#include "SysExceptions.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

bool Guarded(QObject* sender, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (...) {
    Application::HandleException(sender, std::current_exception());
    return false;
  }
}

namespace {
// One filter per control and direction; owned by the control.
class TFocusFilter : public QObject {
public:
  TFocusFilter(QWidget* control, QEvent::Type type, std::function<void()> handler)
      : QObject(control), FType(type), FHandler(std::move(handler)) {
    control->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == FType) {
      // The cast holds because FType is only ever FocusIn or FocusOut.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        Guarded(watched, FHandler);
    }
    // Never consumes the event, so the control still handles its focus change, after the handler
    // has run.
    return false;
  }

private:
  QEvent::Type FType;
  std::function<void()> FHandler;
};
} // namespace

void OnEnter(QWidget* control, std::function<void()> handler) {
  new TFocusFilter(control, QEvent::FocusIn, std::move(handler));
}

void OnExit(QWidget* control, std::function<void()> handler) {
  new TFocusFilter(control, QEvent::FocusOut, std::move(handler));
}
