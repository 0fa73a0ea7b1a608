// The GUI test kit: scripted answers for message boxes, modal windows and file dialogs,
// and the capture of exceptions that reach the program-wide handler. Install() (called by
// GuiTestMain.h, and again before every test) sets the hooks of platform/ui; tests derive their
// fixture from GuiTest::Fixture, which checks at the end that every scripted answer was used and
// destroys the registered forms.
//
//   GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
//   GuiTest::OnModal<TForm19>([](TForm19& form) { FormDriver(form).Press("BitBtn1"); });
//
// A message box or a modal window that no test scripted fails the test, naming its title
// and text, and is answered as by Escape, so nothing ever waits for a user.
#pragma once

#include "QtPrinters.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiForms.h"
#include "UiModal.h"

#include <QDialog>
#include <QString>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <type_traits>
#include <optional>
#include <ostream>
#include <vector>

namespace GuiTest {

struct TCaughtException {
  QString SenderName; // objectName of the sender, empty when none
  QString Text;
};

namespace Detail {
struct TExpectedMessage {
  QString Title;
  QString Text;
  int Answer;
};

struct TModalScriptEntry {
  std::function<bool(QDialog&)> Matches;
  std::function<void(QDialog&)> Script;
  const char* TypeName;
};

struct TKit {
  std::deque<TExpectedMessage> Messages;
  std::deque<TModalScriptEntry> Modals;
  std::deque<std::optional<QString>> FileAnswers;
  std::vector<TCaughtException>* Capture = nullptr;
};

inline TKit& Kit() {
  static TKit kit;
  return kit;
}

inline int EscapeAnswer(TMsgButtons buttons) {
  return buttons == mbYesNo ? mrNo : buttons == mbOKCancel ? mrCancel : mrOk;
}

inline int AnswerMessage(const TMessageRequest& request) {
  TKit& kit = Kit();
  if (kit.Messages.empty()) {
    ADD_FAILURE() << "unscripted message box \"" << request.Title.toStdString() << "\": \""
                  << request.Text.toStdString() << "\"";
    return EscapeAnswer(request.Buttons);
  }
  TExpectedMessage expected = kit.Messages.front();
  kit.Messages.pop_front();
  EXPECT_EQ(request.Title, expected.Title) << "message \"" << request.Text.toStdString() << "\"";
  EXPECT_EQ(request.Text, expected.Text);
  return expected.Answer;
}

inline TModalScript ScriptModal(QDialog& dialog) {
  TKit& kit = Kit();
  for (auto it = kit.Modals.begin(); it != kit.Modals.end(); ++it) {
    if (!it->Matches(dialog)) continue;
    std::function<void(QDialog&)> script = std::move(it->Script);
    kit.Modals.erase(it);
    return [script = std::move(script)](QDialog& shown) {
      script(shown);
      if (shown.isVisible()) {
        ADD_FAILURE() << "the modal script left \"" << shown.windowTitle().toStdString()
                      << "\" open";
        shown.QDialog::done(mrCancel);
      }
    };
  }
  ADD_FAILURE() << "unscripted modal window \"" << dialog.windowTitle().toStdString() << "\" ("
                << dialog.metaObject()->className() << ")";
  return [](QDialog& shown) { shown.QDialog::done(mrCancel); };
}

inline void CatchException(QObject* sender, std::exception_ptr error) {
  TCaughtException caught{sender ? sender->objectName() : QString(),
                          Application::ExceptionText(error)};
  if (Kit().Capture) {
    Kit().Capture->push_back(caught);
    return;
  }
  ADD_FAILURE() << "exception reached the program-wide handler from \""
                << caught.SenderName.toStdString() << "\": " << caught.Text.toStdString();
}
} // namespace Detail

// The next message box must have this title and text; it is answered with answer
// (mrOk, mrYes, mrNo, mrCancel). Expectations are met in order.
inline void ExpectMessage(const QString& title, const QString& text, int answer) {
  Detail::Kit().Messages.push_back({title, text, answer});
}

// The next modal showing of a TDialog (a form class, QMessageBox, QFileDialog...) runs
// script inside its modal loop; the script must close it.
template <typename TDialog> void OnModal(std::function<void(TDialog&)> script) {
  Detail::Kit().Modals.push_back(
      {[](QDialog& dialog) {
         if constexpr (std::is_same_v<TDialog, QDialog>) return true; // any dialog
         else return dynamic_cast<TDialog*>(&dialog) != nullptr;
       },
       [script = std::move(script)](QDialog& dialog) { script(dynamic_cast<TDialog&>(dialog)); },
       typeid(TDialog).name()});
}

// The next file dialog answers path, or a cancel for std::nullopt.
inline void AnswerFileDialog(std::optional<QString> path) {
  Detail::Kit().FileAnswers.push_back(std::move(path));
}

// While it lives, exceptions reaching the program-wide handler are collected instead of
// failing the test.
class CaptureExceptions {
public:
  CaptureExceptions() { Detail::Kit().Capture = &FCaught; }
  ~CaptureExceptions() { Detail::Kit().Capture = nullptr; }
  CaptureExceptions(const CaptureExceptions&) = delete;
  CaptureExceptions& operator=(const CaptureExceptions&) = delete;
  const std::vector<TCaughtException>& Caught() const { return FCaught; }

private:
  std::vector<TCaughtException> FCaught;
};

inline void Install() {
  SetMessageHook(&Detail::AnswerMessage);
  SetModalHook(&Detail::ScriptModal);
  Application::SetExceptionHandler(&Detail::CatchException);
  SetFileDialogHook([](const TFileDialogRequest& request) -> std::optional<QString> {
    auto& answers = Detail::Kit().FileAnswers;
    if (answers.empty()) {
      ADD_FAILURE() << "unscripted file dialog \"" << request.Title.toStdString() << "\"";
      return std::nullopt;
    }
    const bool chosen = answers.front().has_value();
    const QString path = chosen ? *answers.front() : QString();
    answers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
  });
}

// Base of GUI test fixtures: every scripted answer must have been used; the registered
// forms are destroyed after each test.
class Fixture : public ::testing::Test {
protected:
  // A test may have swapped a hook for a real box; the next starts scripted again.
  void SetUp() override { Install(); }
  void TearDown() override {
    Detail::TKit& kit = Detail::Kit();
    for (const Detail::TExpectedMessage& message : kit.Messages)
      ADD_FAILURE() << "expected message box not shown: \"" << message.Title.toStdString()
                    << "\": \"" << message.Text.toStdString() << "\"";
    for (const Detail::TModalScriptEntry& modal : kit.Modals)
      ADD_FAILURE() << "expected modal window not shown: " << modal.TypeName;
    if (!kit.FileAnswers.empty()) ADD_FAILURE() << "a scripted file dialog was not shown";
    kit.Messages.clear();
    kit.Modals.clear();
    kit.FileAnswers.clear();
    Forms::Clear();
  }
};

} // namespace GuiTest
