// Modal results and the one modal loop every modal window of the program runs in.
#pragma once

#include <functional>

class QDialog;

// The toolkit's modal results, with their original values.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

// Shows the dialog modally and returns what it was closed with (QDialog::done's value).
// Forms, message boxes, file dialogs and report previews all come through here, so a test
// or the screenshot tool can script any of them.
int ExecModal(QDialog& dialog);

// Test seam. While a hook is set, ExecModal asks it for a script before the loop starts;
// a script it returns runs inside the real nested loop (from a zero-time timer, once the
// loop is running) and is expected to close the dialog. A script that throws closes the
// dialog with mrCancel and hands the exception to Application::HandleException with the
// dialog as sender. An empty script leaves the loop to the user.
using TModalScript = std::function<void(QDialog& dialog)>;
using TModalHook = std::function<TModalScript(QDialog& dialog)>;
void SetModalHook(TModalHook hook);
