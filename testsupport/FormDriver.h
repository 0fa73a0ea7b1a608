// Drives a form in a test as a user would: finds controls by object name and type, types,
// chooses combo items, presses buttons, reads labels, moves the focus and the mouse.
// A control that is missing or of another type throws std::logic_error naming it, which
// fails the test (inside a modal script too: the form is then closed).
#pragma once

#include "MaskEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>
#include <stdexcept>
#include <string>

class FormDriver {
public:
  explicit FormDriver(QWidget& form) : FForm(form) {}

  // Shows a form without a modal loop and makes its window the active one, so that the
  // focus behaves as on a screen.
  void Show() {
    FForm.show();
    QApplication::setActiveWindow(&FForm);
    if (!QTest::qWaitForWindowActive(&FForm)) throw std::logic_error("window not active");
  }

  template <typename TControl = QWidget> TControl& Find(const QString& name) const {
    auto* control = FForm.findChild<TControl*>(name);
    if (!control)
      throw std::logic_error("no " + std::string(TControl::staticMetaObject.className()) +
                             " named " + name.toStdString() + " on \"" +
                             FForm.windowTitle().toStdString() + "\"");
    return *control;
  }

  void Focus(const QString& name) { Find(name).setFocus(Qt::TabFocusReason); }
  QWidget* Focused() const { return QApplication::focusWidget(); }
  QString FocusedName() const { return Focused() ? Focused()->objectName() : QString(); }

  // Focuses the control and types text key by key.
  void Type(const QString& name, const QString& text) {
    QWidget& control = Find(name);
    control.setFocus(Qt::TabFocusReason);
    TypeInto(KeyTarget(control), text);
  }
  // Types text key by key into the focused control.
  void TypeToFocused(const QString& text) {
    if (!Focused()) throw std::logic_error("no control has the focus");
    TypeInto(Focused(), text);
  }
  // A key to the named control, or to the focused control.
  void Key(const QString& name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(Find(name)), key, modifiers);
  }
  void KeyToFocused(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!Focused()) throw std::logic_error("no control has the focus");
    QTest::keyClick(Focused(), key, modifiers);
  }

  // A left click on the named control at a point of it (its middle when none is given):
  // the focus and the caret go where a user's click puts them.
  void Click(const QString& name, std::optional<QPoint> at = std::nullopt) {
    QWidget& control = Find(name);
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier,
                      at.value_or(control.rect().center()));
  }

  // Chooses the item with text from the combo's list, as a click in the list does.
  void Choose(const QString& comboName, const QString& itemText) {
    auto& combo = Find<QComboBox>(comboName);
    const int index = combo.findText(itemText);
    if (index < 0)
      throw std::logic_error("no item " + itemText.toStdString() + " in " +
                             comboName.toStdString());
    combo.setCurrentIndex(index);
    emit combo.activated(index);
  }

  void Press(const QString& buttonName) { Find<QAbstractButton>(buttonName).click(); }

  QString Label(const QString& name) const { return Find<QLabel>(name).text(); }
  // The text of a line edit (a mask edit's Text) or a combo box.
  QString Text(const QString& name) const {
    QWidget& control = Find(name);
    if (auto* mask = dynamic_cast<TMaskEdit*>(&control)) return mask->Text();
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(&control)) return combo->currentText();
    throw std::logic_error(name.toStdString() + " holds no text");
  }

  // The mouse enters the control (its hint goes to the status bar).
  void Hover(const QString& name) {
    QWidget& control = Find(name);
    QEnterEvent enter(QPointF(1, 1), control.mapTo(control.window(), QPointF(1, 1)),
                      control.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&control, &enter);
  }
  void Leave(const QString& name) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&Find(name), &leave);
  }

private:
  // QTest's key clicks know ASCII only; an accented letter comes as a key event with its
  // text, as a keyboard layout delivers it.
  static void TypeInto(QWidget* target, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(target, static_cast<char>(c.unicode()));
        continue;
      }
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &release);
    }
  }

  static QWidget* KeyTarget(QWidget& control) {
    if (auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->lineEdit())
      return combo->lineEdit();
    return &control;
  }

  QWidget& FForm;
};
