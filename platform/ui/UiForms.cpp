#include "UiForms.h"

#include "UiApplication.h"
#include "UiEvents.h"

#include "SysExceptions.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace {
constexpr Qt::WindowFlags FixedFormFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

void CentreOnScreen(QWidget* window) {
  if (QScreen* screen = window->screen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

// A form being shown (not merely restored from the task bar): no default buttons but the
// form's own, speed buttons out of the focus chain, in the centre of the screen, its show
// handler run.
void BeforeShow(QWidget* form, QShowEvent* event, const std::function<void()>& formShow) {
  NoDefaultButtons(form);
  NoFocusSpeedButtons(form);
  if (event->spontaneous()) return;
  CentreOnScreen(form);
  Guarded(form, formShow);
}

// Asks the form's close handlers; a refusal, EAbort or any other exception keeps it open.
bool MayClose(QObject* form, const std::function<bool()>& canClose,
              const std::function<void()>& formClose) {
  bool mayClose = false;
  Guarded(form, [&] {
    if (!canClose()) return;
    formClose();
    mayClose = true;
  });
  return mayClose;
}
} // namespace

TOrmForm::TOrmForm(const QString& caption, QWidget* parent) : QDialog(parent, FixedFormFlags) {
  setWindowTitle(caption);
  setFont(FormFont());
  setModal(true);
}

int TOrmForm::ShowModal() {
  return ExecModal(*this);
}

void TOrmForm::SetClientSize(int width, int height) {
  setFixedSize(width, height);
}

void TOrmForm::done(int result) {
  if (MayClose(
          this, [this] { return CanClose(); }, [this] { FormClose(); }))
    QDialog::done(result);
}

void TOrmForm::showEvent(QShowEvent* event) {
  BeforeShow(this, event, [this] { FormShow(); });
  QDialog::showEvent(event);
}

// The mouse leaves a closing window's controls without telling: the hint they showed goes.
void TOrmForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && CurrentHintSink()) CurrentHintSink()->DropHint();
}

// The button that ends the window: "Befejezés" or "Mégse" (blanks and the underlined
// letter's mark aside), when one shows and may be pressed.
QAbstractButton* TOrmForm::EndButton() const {
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(this)) continue;
    QString text = button->text().trimmed();
    text.remove(QLatin1Char('&'));
    if (text == QStringLiteral("Befejezés") || text == QStringLiteral("Mégse")) return button;
  }
  return nullptr;
}

// The button Enter presses when no control took the key: the focused push button, else the
// button the form made its default; none when neither shows and may be pressed.
QPushButton* TOrmForm::EnterButton() const {
  if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
      focused && focused->isVisible() && focused->isEnabled())
    return focused;
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->isDefault() && button->isVisible() && button->isEnabled()) return button;
  return nullptr;
}

void TOrmForm::keyPressEvent(QKeyEvent* event) {
  // Enter reaches the window when no control took it (an input with EnterToNextControl
  // moves on, a memo makes a new line): it presses the focused button, or the button the
  // form made its default, and nothing else; held down it presses once.
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    if (QPushButton* button = EnterButton(); button && !event->isAutoRepeat()) button->click();
    return;
  }
  // Escape, when no control took it (an edit drops its typed change, a grid cancels its
  // row), acts as the window's "Befejezés" or "Mégse" button, or as its close box where it
  // has neither: the button's own handler runs, and the close asks CanClose and FormClose
  // as any other.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (QAbstractButton* button = EndButton()) {
      if (button->isEnabled()) button->click();
    } else {
      Close();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

TOrmMainForm::TOrmMainForm(const QString& caption, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
  setWindowTitle(caption);
  setFont(FormFont());
  statusBar()->setSizeGripEnabled(false);
  SetHintSink(this);
}

TOrmMainForm::~TOrmMainForm() {
  if (CurrentHintSink() == this) SetHintSink(nullptr);
}

void TOrmMainForm::SetClientSize(int width, int height) {
  setFixedSize(width, height);
}

void TOrmMainForm::AddPanel(int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(statusBar());
  panel->setFixedWidth(width);
  panel->setAlignment(alignment);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addWidget(panel);
  FPanels.push_back(panel);
}

void TOrmMainForm::SetPanelText(int index, const QString& text) {
  FPanels.at(static_cast<size_t>(index))->setText(text);
}

QString TOrmMainForm::PanelText(int index) const {
  return FPanels.at(static_cast<size_t>(index))->text();
}

void TOrmMainForm::ShowHint(const QString& longHint) {
  FLastHint = longHint;
  if (!FPanels.empty()) SetPanelText(0, longHint);
}

void TOrmMainForm::DropHint() {
  if (!FPanels.empty() && !FLastHint.isEmpty() && PanelText(0) == FLastHint)
    SetPanelText(0, QString());
  FLastHint.clear();
}

void TOrmMainForm::showEvent(QShowEvent* event) {
  BeforeShow(this, event, [this] { FormShow(); });
  QMainWindow::showEvent(event);
}

void TOrmMainForm::closeEvent(QCloseEvent* event) {
  if (!MayClose(
          this, [this] { return CanClose(); }, [this] { FormClose(); })) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}

namespace Forms {
namespace {
struct TEntry {
  std::string Id;
  std::type_index Type;
  std::unique_ptr<QWidget> Form;
};

std::vector<TEntry>& Registry() {
  static std::vector<TEntry> registry;
  return registry;
}

[[noreturn]] void NotRegistered(FormId id) {
  throw Exception("Form " + std::string(id) + " is not registered");
}
} // namespace

void Detail::Add(FormId id, std::type_index type, std::unique_ptr<QWidget> form) {
  if (IsRegistered(id)) throw Exception("Form " + std::string(id) + " is registered twice");
  Registry().push_back({std::string(id), type, std::move(form)});
}

QWidget& Detail::Find(FormId id, std::type_index type) {
  for (TEntry& entry : Registry())
    if (entry.Type == type) return *entry.Form;
  NotRegistered(id);
}

bool IsRegistered(FormId id) {
  for (const TEntry& entry : Registry())
    if (entry.Id == id) return true;
  return false;
}

std::vector<std::pair<std::string, QWidget*>> All() {
  std::vector<std::pair<std::string, QWidget*>> forms;
  for (TEntry& entry : Registry())
    forms.emplace_back(entry.Id, entry.Form.get());
  return forms;
}

QWidget& ById(FormId id) {
  for (TEntry& entry : Registry())
    if (entry.Id == id) return *entry.Form;
  NotRegistered(id);
}

int ShowModal(FormId id) {
  auto* form = dynamic_cast<TOrmForm*>(&ById(id));
  if (!form) throw Exception("Form " + std::string(id) + " is not a dialog form");
  return form->ShowModal();
}

void Clear() {
  std::vector<TEntry>& registry = Registry();
  while (!registry.empty())
    registry.pop_back();
}

} // namespace Forms
