/*
 * Supplies small control behaviours that forms attach to ordinary Qt widgets. A single stateless
 * event filter handles Enter for the inputs registered with it, while TComboBoxEx filters its own
 * line edit against the length limit. The standard and printer icons are built on first use and
 * kept, so both need a living application object. Hints are split at the bar and stored on the
 * widget or action; the current sink is one unowned pointer shared by the whole process.
 */
#include "UiControls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace {
// Shared by every input: moves the focus on Enter and swallows the key.
class TEnterFilter : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto* input = static_cast<QWidget*>(watched);
    // The line edit inside a combo box stands for the combo.
    if (auto* combo = qobject_cast<QComboBox*>(input->parentWidget());
        combo && combo->lineEdit() == input)
      input = combo;
    // Enter is swallowed even when there is no other stop; the focus then stays where it is.
    if (QWidget* next = NextTabStop(input)) next->setFocus(Qt::TabFocusReason);
    return true;
  }

private:
  static QWidget* NextTabStop(QWidget* from) {
    QWidget* window = from->window();
    // The focus chain is a ring, so the walk wraps past the window's last control and ends when it
    // is back at the start.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
      // A control's own inner parts (a date picker's edit) are not the next control.
      if (w->window() != window || w->focusProxy() || from->isAncestorOf(w)) continue;
      // TabFocus is one bit that StrongFocus and WheelFocus also contain, so a bit test is needed;
      // click-only controls fail it.
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
    }
    return nullptr;
  }
};

TEnterFilter& EnterFilter() {
  static TEnterFilter filter; // outlives every input
  return filter;
}

HintSink*& Sink() {
  static HintSink* sink = nullptr;
  return sink;
}
} // namespace

void EnterToNextControl(QWidget* input) {
  input->installEventFilter(&EnterFilter());
  if (auto* combo = qobject_cast<QComboBox*>(input); combo && combo->lineEdit())
    combo->lineEdit()->installEventFilter(&EnterFilter());
}

void NoDefaultButtons(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>())
    button->setAutoDefault(false);
}

void NoFocusSpeedButtons(QWidget* window) {
  for (QToolButton* button : window->findChildren<QToolButton*>())
    button->setFocusPolicy(Qt::NoFocus);
}

TComboBoxEx::TComboBoxEx(QWidget* parent) : QComboBox(parent) {
  // Creates the line edit that SetMaxLength and eventFilter rely on; Qt also gives it a completer,
  // so AutoComplete() starts out true.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

void TComboBoxEx::SetAutoComplete(bool on) {
  if (on == AutoComplete()) return;
  if (!on) {
    setCompleter(nullptr);
    return;
  }
  auto* completer = new QCompleter(model(), this);
  completer->setCompletionMode(QCompleter::InlineCompletion);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  setCompleter(completer);
}

void TComboBoxEx::SetMaxLength(int maxLength) {
  FMaxLength = maxLength;
  // A repeated call does not stack filters: Qt moves an installed one instead of adding it twice.
  // A limit of 0 leaves it in place but idle.
  lineEdit()->installEventFilter(this);
}

bool TComboBoxEx::eventFilter(QObject* watched, QEvent* event) {
  // Typed text (keys, pastes, input methods) may not grow beyond the limit; what the list
  // or the program sets is taken whole.
  if (watched != lineEdit() || FMaxLength <= 0) return QComboBox::eventFilter(watched, event);
  // Stays empty for arrows, Backspace and shortcuts other than paste, and those pass whatever the
  // length.
  QString added;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste))
      added = QGuiApplication::clipboard()->text();
    else if (!key->text().isEmpty() && key->text()[0].unicode() >= u' ' &&
             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      added = key->text();
  } else if (event->type() == QEvent::InputMethod) {
    added = static_cast<QInputMethodEvent*>(event)->commitString();
  }
  if (!added.isEmpty()) {
    const QLineEdit* edit = lineEdit();
    // The selection is replaced by the new text, so it does not count. With limit 10, 8 characters
    // of which 3 are selected and a paste of 6 give 8 - 3 + 6 = 11, which is refused whole, not
    // trimmed.
    const qsizetype after = edit->text().size() - edit->selectedText().size() + added.size();
    if (after > FMaxLength) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

QString ShortHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  // Only the first bar divides: "A|B|C" has "A" as its short part and "B|C" as its long one.
  return bar < 0 ? hint : hint.mid(bar + 1);
}

const QIcon& StandardIcon(QStyle::StandardPixmap picture) {
  // Kept to the end of the process and never destroyed, so no picture outlives the
  // application object's teardown in an undefined order.
  static auto* const made = new QHash<int, QIcon>;
  auto it = made->find(picture);
  if (it == made->end())
    it = made->insert(picture, QApplication::style()->standardIcon(picture));
  return *it;
}

const QIcon& PrinterIcon() {
  static auto* const made = [] {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    painter.drawRect(4, 1, 7, 5); // the sheet going in
    painter.setBrush(QColor(0xB0, 0xB0, 0xB0));
    painter.drawRect(1, 6, 13, 6); // the body
    painter.setBrush(Qt::white);
    painter.drawRect(4, 10, 7, 5); // the printed sheet
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawLine(6, 12, 9, 12);
    // Without a pen a rectangle covers exactly its size, here 2 by 1 pixels; an outline would add
    // one to each.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0xA0, 0x20));
    painter.drawRect(11, 8, 2, 1); // the lamp
    painter.end();
    return new QIcon(picture);
  }();
  return *made;
}

void SetHint(QWidget* control, const QString& hint) {
  control->setToolTip(ShortHint(hint));
  control->setStatusTip(LongHint(hint));
}

void SetHint(QAction* action, const QString& hint) {
  action->setToolTip(ShortHint(hint));
  action->setStatusTip(LongHint(hint));
}

void SetHintSink(HintSink* sink) {
  Sink() = sink;
}
HintSink* CurrentHintSink() {
  return Sink();
}
