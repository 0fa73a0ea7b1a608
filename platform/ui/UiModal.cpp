/*
 * Runs a dialog's modal loop, first letting an installed hook supply a script that a timer fires
 * inside that loop.
 */
#include "UiModal.h"

#include "UiApplication.h"

#include <QDialog>
#include <QTimer>

namespace {
TModalHook& ModalHook() {
  static TModalHook hook;
  return hook;
}
} // namespace

void SetModalHook(TModalHook hook) {
  ModalHook() = std::move(hook);
}

int ExecModal(QDialog& dialog) {
  if (ModalHook()) {
    if (TModalScript script = ModalHook()(dialog)) {
      // The dialog is the timer's context object, so a dialog destroyed before it fires cancels
      // the script.
      QTimer::singleShot(0, &dialog, [&dialog, script = std::move(script)] {
        try {
          script(dialog);
        } catch (...) {
          dialog.QDialog::done(mrCancel); // past any close refusal of the form
          Application::HandleException(&dialog, std::current_exception());
        }
      });
    }
  }
  return dialog.exec();
}
