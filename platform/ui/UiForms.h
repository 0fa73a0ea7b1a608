// The program's forms: created once, hidden on close and never destroyed until the
// program ends, so that their controls keep their contents; shown modally.
#pragma once

#include "UiControls.h"
#include "UiModal.h"

#include <QDialog>
#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;

// A dialog form: fixed border with a system menu and a minimise button, centred on the
// screen, the form font. Its events run guarded (UiEvents.h): EAbort in FormClose or
// CanClose keeps it open silently, any other exception reaches the program-wide handler
// and keeps it open too. The caption is kept exactly as given (some begin with a blank).
// Enter presses no button; Escape presses the window's "Befejezés" or "Mégse" button, or
// closes it as its close box does when it has neither.
class TOrmForm : public QDialog {
  Q_OBJECT

public:
  explicit TOrmForm(const QString& caption, QWidget* parent = nullptr);

  // Shows the form modally (through ExecModal) and answers its modal result.
  int ShowModal();
  bool Showing() const { return isVisible(); }
  // Ends the modal loop with result, after CanClose and FormClose agree (Close: mrCancel).
  void SetModalResult(int result) { done(result); }
  void Close() { done(mrCancel); }
  // A fixed client size, as the form file gives it.
  void SetClientSize(int width, int height);

  void done(int result) override;
  void accept() override { done(mrOk); }
  void reject() override { done(mrCancel); }

protected:
  // Runs on every showing, before the form is painted.
  virtual void FormShow() {}
  // Whether the form may close now; false keeps it open.
  virtual bool CanClose() { return true; }
  // Runs when the form closes; EAbort keeps it open.
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QAbstractButton* EndButton() const;
  QPushButton* EnterButton() const;
};

// The main window: like TOrmForm, with a status bar of fixed-width panels; panel 0 shows
// the long hints of every form (it registers itself as the hint sink while it lives).
// Closing it, once FormClose agrees, quits the application.
class TOrmMainForm : public QMainWindow, public HintSink {
  Q_OBJECT

public:
  explicit TOrmMainForm(const QString& caption, QWidget* parent = nullptr);
  ~TOrmMainForm() override;

  bool Showing() const { return isVisible(); }
  void SetClientSize(int width, int height);

  // Adds a status-bar panel of width pixels; panels are numbered from 0 in order.
  void AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  void SetPanelText(int index, const QString& text);
  QString PanelText(int index) const;
  void ShowHint(const QString& longHint) override;
  void DropHint() override;

protected:
  virtual void FormShow() {}
  virtual bool CanClose() { return true; }
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  std::vector<QLabel*> FPanels;
  QString FLastHint;
};

// The registry of the program's forms. Register creates a form at once, so the order of
// the calls is the order of creation (the shell registers the main form first). Forms
// reach each other only through here. A form class names itself:
//   static constexpr std::string_view FormId = "TForm19";
namespace Forms {

using FormId = std::string_view;

namespace Detail {
void Add(FormId id, std::type_index type, std::unique_ptr<QWidget> form);
// The form of that class; throws Exception naming id when there is none.
QWidget& Find(FormId id, std::type_index type);
} // namespace Detail

template <typename TForm> TForm& Register() {
  auto form = std::make_unique<TForm>();
  TForm& result = *form;
  Detail::Add(TForm::FormId, typeid(TForm), std::move(form));
  return result;
}

// The registered instance; throws Exception when TForm was not registered.
template <typename TForm> TForm& Get() {
  return static_cast<TForm&>(Detail::Find(TForm::FormId, typeid(TForm)));
}

bool IsRegistered(FormId id);
// The registered forms with their ids, in the order of their creation.
std::vector<std::pair<std::string, QWidget*>> All();
// The form registered under id; throws Exception when there is none.
QWidget& ById(FormId id);
// Shows the dialog form registered under id modally and answers its modal result.
int ShowModal(FormId id);
// Destroys every form, the last created first (program end, test teardown).
void Clear();

} // namespace Forms
