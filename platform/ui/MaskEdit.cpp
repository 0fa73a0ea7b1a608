/*
 * Keeps a line edit's content as one character per mask place and redraws the edit from it. A mask
 * string is parsed once into places, each with a kind, a required flag and a letter case. Typing,
 * pasting, deleting and input-method commits change FValues and then call Render, which hands the
 * line edit the resulting text, so FValues is the truth and Qt's own text just a picture of it.
 * This works because FValues has exactly one character for each place, which makes caret and
 * selection positions usable as place indexes.
 */
#include "MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {
// ASCII digits alone; QChar::isDigit would also let in the digits of other scripts.
bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// The positions of the field separators: ';' not preceded by '\'.
std::vector<qsizetype> FieldSeparators(const QString& mask) {
  std::vector<qsizetype> separators;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    if (mask[i] == u'\\')
      ++i;
    else if (mask[i] == u';')
      separators.push_back(i);
  }
  return separators;
}

// Differs from QString::trimmed: control characters such as NUL go too, while a no-break space
// stays.
QString Trimmed(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= u' ')
    ++begin;
  while (end > begin && text[end - 1].unicode() <= u' ')
    --end;
  return text.mid(begin, end - begin);
}
} // namespace

// The fields are split off from the right, so the last two unescaped separators count. In
// "99999999-9-99;1; " they stand at 13 and 15: the body is the 13 characters before the first, the
// keep field is "1" and the blank is the character at 16.
TEditMask::TEditMask(const QString& mask) {
  const std::vector<qsizetype> separators = FieldSeparators(mask);
  qsizetype bodyEnd = mask.size();
  if (separators.size() >= 2) {
    bodyEnd = separators[separators.size() - 2];
    const QString keep = mask.mid(bodyEnd + 1, separators.back() - bodyEnd - 1);
    // Only an exact "0" drops the literals; an empty or different field keeps them.
    FKeepLiterals = keep != u"0";
    if (separators.back() + 1 < mask.size()) FBlank = mask[separators.back() + 1];
  } else if (separators.size() == 1) {
    bodyEnd = separators[0];
    FKeepLiterals = mask.mid(bodyEnd + 1) != u"0";
  }
  TCase letterCase = AsTyped;
  for (qsizetype i = 0; i < bodyEnd; ++i) {
    const QChar c = mask[i];
    // letterCase is captured by reference, so a place gets the case in force when it is added, and
    // a later '>' or '<' leaves earlier places alone.
    auto add = [&](TKind kind, bool required, QChar literal = {}) {
      FPlaces.push_back({kind, required, letterCase, literal});
    };
    switch (c.unicode()) {
    case u'>':
      letterCase = Upper;
      break;
    case u'<':
      if (i + 1 < bodyEnd && mask[i + 1] == u'>') {
        letterCase = AsTyped;
        ++i;
      } else {
        letterCase = Lower;
      }
      break;
    case u'!':
      break; // blanks kept as typed either way
    case u'\\':
      // Stepping over the escaped character keeps it from being read as a mask code. A backslash
      // that ends the body adds nothing.
      if (i + 1 < bodyEnd) add(Literal, false, mask[++i]);
      break;
    case u'0':
      add(Digit, true);
      break;
    case u'9':
      add(Digit, false);
      break;
    case u'#':
      add(DigitOrSign, false);
      break;
    case u'L':
      add(Letter, true);
      break;
    case u'l':
      add(Letter, false);
      break;
    case u'A':
      add(LetterOrDigit, true);
      break;
    case u'a':
      add(LetterOrDigit, false);
      break;
    case u'C':
      add(AnyChar, true);
      break;
    case u'c':
      add(AnyChar, false);
      break;
    case u'_':
      add(Literal, false, u' ');
      break;
    default:
      add(Literal, false, c);
      break;
    }
  }
}

// Place must be a valid index. The case is applied after the check: with mask ">l" a typed 'b'
// fits as a letter and comes back as 'B'.
QChar TEditMask::Accept(int place, QChar c) const {
  const TPlace& p = FPlaces[static_cast<size_t>(place)];
  bool fits = false;
  switch (p.Kind) {
  case Literal:
    return {};
  case Digit:
    fits = IsDigit(c);
    break;
  case DigitOrSign:
    fits = IsDigit(c) || c == u'+' || c == u'-';
    break;
  case Letter:
    fits = c.isLetter();
    break;
  case LetterOrDigit:
    fits = c.isLetter() || IsDigit(c);
    break;
  case AnyChar:
    fits = c.unicode() >= u' ';
    break;
  }
  if (!fits && c == u' ' && !p.Required) fits = true; // an optional place may stay blank
  if (!fits) return {};
  if (p.Case == Upper) return c.toUpper();
  if (p.Case == Lower) return c.toLower();
  return c;
}

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {
  // Dragging and dropping would edit Qt's text without going through the places.
  setDragEnabled(false);
  setAcceptDrops(false);
  connect(this, &QLineEdit::cursorPositionChanged, this,
          [this](int oldPosition, int newPosition) { CaretMoved(oldPosition, newPosition); });
}

TMaskEdit::TMaskEdit(const QString& editMask, QWidget* parent) : TMaskEdit(parent) {
  SetEditMask(editMask);
}

// Discards whatever was typed: FValues is rebuilt with the literals in position and blanks
// elsewhere, which restores the match between its length and the mask's size.
void TMaskEdit::SetEditMask(const QString& editMask) {
  FMask = TEditMask(editMask);
  FValues.clear();
  for (const TEditMask::TPlace& place : FMask.Places())
    FValues.append(place.Kind == TEditMask::Literal ? place.Char : QChar(u' '));
  // Must come before Render, since QLineEdit cuts the text it is given to its maximum length and a
  // longer new mask would lose its end.
  setMaxLength(FMask.Size());
  Render(NextEditable(0));
}

// Unfilled places stay in as blanks, so the length depends on the mask alone. With "99-99;0", an
// edit showing 12-34 gives "1234".
QString TMaskEdit::Text() const {
  if (FMask.KeepLiterals()) return FValues;
  QString text;
  for (int i = 0; i < FMask.Size(); ++i)
    if (!FMask.IsLiteral(i)) text.append(FValues[i]);
  return text;
}

// The text may come with or without its literals: for "99-99" both "1234" and "12-34" end up as
// 12-34.
void TMaskEdit::SetText(const QString& text) {
  ClearPlaces(0, FMask.Size());
  Fill(0, text);
  Render(NextEditable(0));
}

QString TMaskEdit::EditText() const {
  QString shown = FValues;
  for (int i = 0; i < FMask.Size(); ++i)
    if (!FMask.IsLiteral(i) && shown[i] == u' ') shown[i] = FMask.Blank();
  return shown;
}

// A typed space and an unfilled place are stored alike, so a space in a required place counts as
// unfilled.
bool TMaskEdit::RequiredPlacesFilled() const {
  for (int i = 0; i < FMask.Size(); ++i)
    if (FMask.Places()[static_cast<size_t>(i)].Required && FValues[i] == u' ') return false;
  return true;
}

// Answers Size() when only literals remain: a valid caret position, but not a place that may be
// indexed.
int TMaskEdit::NextEditable(int from) const {
  while (from < FMask.Size() && FMask.IsLiteral(from))
    ++from;
  return from;
}

// For "99-99" holding "12-  ", the end walks back from 5 to 2, just after the '2', and then
// forward over the '-' to 3.
int TMaskEdit::FilledEnd() const {
  int end = FMask.Size();
  while (end > 0 && (FMask.IsLiteral(end - 1) || FValues[end - 1] == u' '))
    --end;
  return NextEditable(end);
}

// With "99.99" and the text "1.2", '1' takes place 0, the '.' is refused at place 1 but found at
// 2, and '2' lands in place 3, giving "1 .2 ". Place 1 keeps what it held.
int TMaskEdit::Fill(int from, const QString& text) {
  int place = from;
  for (const QChar c : text) {
    // Literals before the next editable place: a matching character is used up there.
    int next = place;
    while (next < FMask.Size() && FMask.IsLiteral(next) && FValues[next] != c)
      ++next;
    // No editable place and no matching literal is left, so the rest of the text is dropped.
    if (next >= FMask.Size()) break;
    if (FMask.IsLiteral(next)) {
      place = next + 1;
      continue;
    }
    if (const QChar taken = FMask.Accept(next, c); !taken.isNull()) {
      FValues[next] = taken;
      place = next + 1;
      continue;
    }
    // Refused here: a literal further on moves the fill past it ("20." in a date).
    for (int ahead = next + 1; ahead < FMask.Size(); ++ahead) {
      if (FMask.IsLiteral(ahead) && FValues[ahead] == c) {
        place = ahead + 1;
        break;
      }
    }
  }
  return place;
}

void TMaskEdit::ClearPlaces(int from, int to) {
  for (int i = from; i < to && i < FMask.Size(); ++i)
    if (!FMask.IsLiteral(i)) FValues[i] = u' ';
}

// Leaves from and to untouched when nothing is selected; otherwise to is one past the last
// selected place.
bool TMaskEdit::SelectedPlaces(int& from, int& to) const {
  if (!hasSelectedText()) return false;
  from = selectionStart();
  to = from + static_cast<int>(selectedText().size());
  return true;
}

// FRendering stays set while Qt's text and caret change, so the cursor signals this raises do not
// make CaretMoved shift the caret away from the requested position.
void TMaskEdit::Render(int caret) {
  FRendering = true;
  QLineEdit::setText(EditText());
  setCursorPosition(std::min(caret, FMask.Size()));
  FRendering = false;
}

// In "99-99", moving right from 1 to 2 goes on to 3, and moving left from 3 to 2 goes on to 1. A
// selection is left alone, because setting the caret would drop it.
void TMaskEdit::CaretMoved(int oldPosition, int newPosition) {
  if (FRendering || hasSelectedText() || newPosition >= FMask.Size() ||
      !FMask.IsLiteral(newPosition))
    return;
  // The caret never rests before a literal: it goes on past it in the direction it moved.
  int place = newPosition;
  if (newPosition >= oldPosition) {
    place = NextEditable(newPosition);
  } else {
    while (place > 0 && FMask.IsLiteral(place))
      --place;
    // Only literals lie to the left, so the caret turns back to the first editable place.
    if (FMask.IsLiteral(place)) place = NextEditable(place);
  }
  FRendering = true;
  setCursorPosition(place);
  FRendering = false;
}

// Characters are filled one by one, with the caret moved past literals after each. In "99.99.99",
// typing "12" leaves the caret at 3; a '.' typed next is ignored by the check below, whereas Fill
// would refuse it at 3, find the literal at 5 and jump to 6, skipping the middle pair.
void TMaskEdit::TypeText(const QString& typed) {
  int from = 0;
  int to = 0;
  int caret = cursorPosition();
  if (SelectedPlaces(from, to)) {
    ClearPlaces(from, to);
    caret = from;
  }
  for (const QChar c : typed) {
    // A literal typed right after the caret skipped it is taken as that literal.
    if (caret > 0 && caret <= FMask.Size() && FMask.IsLiteral(caret - 1) &&
        FValues[caret - 1] == c && (caret == FMask.Size() || !FMask.IsLiteral(caret)))
      continue;
    caret = NextEditable(Fill(caret, QString(c)));
  }
  Render(caret);
}

// The whole text goes through one Fill, which uses up the literals it contains, so the check
// TypeText makes for a skipped literal is not needed.
void TMaskEdit::Paste(const QString& pasted) {
  int from = 0;
  int to = 0;
  int caret = cursorPosition();
  if (SelectedPlaces(from, to)) {
    ClearPlaces(from, to);
    caret = from;
  }
  Render(NextEditable(Fill(caret, pasted)));
}

// Blanks a place without pulling later characters left, as each belongs to its own place. In
// "12-34" with the caret at 3, the '-' is stepped over, the '2' is cleared and the caret goes to
// 1.
void TMaskEdit::Backspace() {
  int from = 0;
  int to = 0;
  if (SelectedPlaces(from, to)) {
    ClearPlaces(from, to);
    Render(from);
    return;
  }
  int place = cursorPosition() - 1;
  while (place >= 0 && FMask.IsLiteral(place))
    --place;
  if (place < 0) return;
  FValues[place] = u' ';
  Render(place);
}

// Without a selection, blanks the next editable place at or after the caret, which stays where it
// is; later characters do not move.
void TMaskEdit::DeleteForward() {
  int from = 0;
  int to = 0;
  if (SelectedPlaces(from, to)) {
    ClearPlaces(from, to);
    Render(from);
    return;
  }
  const int caret = cursorPosition();
  const int place = NextEditable(caret);
  if (place >= FMask.Size()) return;
  FValues[place] = u' ';
  Render(caret);
}

// The editing keys are caught before QLineEdit sees them, since its own handling would change the
// shown text and not FValues. A read-only edit can go straight to Qt, which leaves its text
// unchanged.
void TMaskEdit::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
  } else if (event == QKeySequence::Paste) {
    Paste(QGuiApplication::clipboard()->text());
  } else if (event == QKeySequence::Cut) {
    // Without this test DeleteForward would blank the place after the caret although nothing was
    // copied.
    if (hasSelectedText()) {
      copy();
      DeleteForward();
    }
  } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
    // the places have no undo history
  } else if (event->key() == Qt::Key_Backspace) {
    Backspace();
  } else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    DeleteForward();
  } else if (!event->text().isEmpty() && event->text()[0].unicode() >= u' ' &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    TypeText(event->text());
  } else {
    // Movement, selection, copy, Enter, Tab; a key binding that would change the text
    // (Ctrl+K and the like) is undone at once.
    QLineEdit::keyPressEvent(event);
    // FValues was not touched by Qt's handling, so rendering it again restores the text.
    if (QLineEdit::text() != EditText()) Render(cursorPosition());
  }
}

void TMaskEdit::mousePressEvent(QMouseEvent* event) {
  // Qt places the caret first; the correction below depends on the position it chose.
  QLineEdit::mousePressEvent(event);
  // A click among the blanks after what is typed (or beyond the shown places, where most
  // of an empty field's width lies) puts the caret after the typed part, as in a plain
  // edit, so that the digits typed next land in the places rather than past the last one.
  if (!isReadOnly() && !hasSelectedText() && cursorPosition() > FilledEnd())
    setCursorPosition(FilledEnd());
}

// Only committed text reaches the places; text still being composed is not shown.
void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) TypeText(event->commitString());
  event->accept();
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
  // Qt's standard menu would change the text behind the places' back; this one has the
  // same entries (and Qt's translation of them) acting on the places.
  QMenu menu(this);
  // The "QLineEdit" context and the exact source strings are the keys by which Qt's translations
  // are found, so changing an entry's text loses its translation.
  auto tr = [](const char* text) { return QCoreApplication::translate("QLineEdit", text); };
  QAction* cut = menu.addAction(tr("Cu&t"), this, [this] {
    copy();
    DeleteForward();
  });
  QAction* copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
  QAction* paste =
      menu.addAction(tr("&Paste"), this, [this] { Paste(QGuiApplication::clipboard()->text()); });
  QAction* remove = menu.addAction(tr("Delete"), this, [this] { DeleteForward(); });
  menu.addSeparator();
  menu.addAction(tr("Select All"), this, [this] { selectAll(); });
  // Cut and Delete rely on being disabled without a selection, because DeleteForward would then
  // clear a single place.
  cut->setEnabled(hasSelectedText() && !isReadOnly());
  copyAction->setEnabled(hasSelectedText());
  paste->setEnabled(!isReadOnly() && !QGuiApplication::clipboard()->text().isEmpty());
  remove->setEnabled(hasSelectedText() && !isReadOnly());
  menu.exec(event->globalPos());
}

QString MaskTrim(const TMaskEdit& edit) {
  return Trimmed(edit.Text());
}

// Builds what Text() would give with no place filled and compares both trimmed. For
// "99999999-9-99" that is "- -"; when the mask drops its literals, both sides are empty.
bool MaskIsEmpty(const TMaskEdit& edit) {
  QString literalsAlone;
  for (const TEditMask::TPlace& place : edit.EditMask().Places()) {
    if (place.Kind != TEditMask::Literal)
      literalsAlone.append(u' ');
    else if (edit.EditMask().KeepLiterals())
      literalsAlone.append(place.Char);
  }
  return MaskTrim(edit) == Trimmed(literalsAlone);
}
