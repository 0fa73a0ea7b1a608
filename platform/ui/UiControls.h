// Control behaviours every form shares: Enter moves to the next input, buttons become the
// default only where a form makes one so, the combo box with a limit on typed text, and
// hints.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QStyle>

class QAction;
class QWidget;

// Enter in input (a single-line input: line edit, mask edit, combo box) moves the focus to
// the next tab stop of its window, forward and wrapping. The key goes no further, so it
// never presses a button. Memos and grids do not use it.
void EnterToNextControl(QWidget* input);

// Switches autoDefault off for every push button inside window, so that no button becomes
// the default by taking the focus or by being the first; a button the form itself made
// the default (setDefault) stays so. TOrmForm does it on every show.
void NoDefaultButtons(QWidget* window);

// The speed buttons (tool buttons) inside window take no focus, as speed buttons never do:
// Tab and Enter pass them by, a click still presses them. TOrmForm does it on every show.
void NoFocusSpeedButtons(QWidget* window);

// An editable combo box whose typed text is limited to MaxLength characters (0: no
// limit); an item chosen from the list is taken whole even when it is longer. Typing the
// beginning of an item completes it (the rest selected) unless AutoComplete is switched
// off: where a partly typed item is to be refused, the combo must keep what was typed.
class TComboBoxEx : public QComboBox {
  Q_OBJECT

public:
  explicit TComboBoxEx(QWidget* parent = nullptr);
  void SetMaxLength(int maxLength);
  int MaxLength() const { return FMaxLength; }
  void SetAutoComplete(bool on);
  bool AutoComplete() const { return completer() != nullptr; }
  QString Text() const { return currentText(); }
  void SetText(const QString& text) { setEditText(text); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int FMaxLength = 0;
};

// The application style's standard picture for a button (close, save, filter ...), made
// once per process: the style decodes several image files for each call, and the program
// sets the same few pictures on the buttons of hundreds of forms at start.
const QIcon& StandardIcon(QStyle::StandardPixmap picture);
// A printer, for the print buttons (the style offers none).
const QIcon& PrinterIcon();

// Hints are "short|long": the tooltip shows the short part, the hint sink (panel 0 of the
// main window's status bar) the long part while the mouse is over the control or the menu
// entry is highlighted. A hint without "|" is both.
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);
void SetHint(QWidget* control, const QString& hint);
void SetHint(QAction* action, const QString& hint);

// Where long hints go; the main window registers itself. ShowHint("") clears.
class HintSink {
public:
  virtual void ShowHint(const QString& longHint) = 0;
  // A window closed: the hint its controls left goes, a notice written since stays.
  virtual void DropHint() {}

protected:
  ~HintSink() = default;
};
void SetHintSink(HintSink* sink);
HintSink* CurrentHintSink();
