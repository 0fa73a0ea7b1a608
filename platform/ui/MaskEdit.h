// The mask edit with the original toolkit's mask language, which Qt's input masks do not
// share (in Qt "9" is a required digit and text() drops blanks).
//
// A mask is "<places>;<keep literals>;<blank>", e.g. "99999999-9-99;1; ". Places:
//   0 required digit        9 optional digit        # optional digit, '+' or '-'
//   L required letter       l optional letter       A/a required/optional letter or digit
//   C/c required/optional any character             \x the literal x
//   _ a literal blank       > < <> upper case, lower case, as typed (not places)
//   anything else is a literal, which the caret skips.
// "1" in the second field keeps the literals in Text; the third field is the character
// shown for an unfilled place (" " or "_"), while Text always reads a blank there. The
// last two fields may be left out ("1" and " ").
#pragma once

#include <QLineEdit>

#include <vector>

class TEditMask {
public:
  enum TKind : unsigned char { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, AnyChar };
  enum TCase : unsigned char { AsTyped, Upper, Lower };
  struct TPlace {
    TKind Kind;
    bool Required;
    TCase Case;
    QChar Char; // the literal
  };

  explicit TEditMask(const QString& mask = {});

  const std::vector<TPlace>& Places() const { return FPlaces; }
  int Size() const { return static_cast<int>(FPlaces.size()); }
  bool IsLiteral(int place) const { return FPlaces[static_cast<size_t>(place)].Kind == Literal; }
  bool KeepLiterals() const { return FKeepLiterals; }
  QChar Blank() const { return FBlank; }
  // The character place takes for c (case applied), or a null QChar when it refuses c.
  QChar Accept(int place, QChar c) const;

private:
  std::vector<TPlace> FPlaces;
  bool FKeepLiterals = true;
  QChar FBlank = u' ';
};

class TMaskEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TMaskEdit(QWidget* parent = nullptr);
  TMaskEdit(const QString& editMask, QWidget* parent);

  void SetEditMask(const QString& editMask);
  const TEditMask& EditMask() const { return FMask; }

  // Every place, literals included when the mask keeps them; an unfilled place reads as a
  // blank.
  QString Text() const;
  // Empties every place, then fills them left to right from text (as a paste does).
  void SetText(const QString& text);
  void Clear() { SetText({}); }
  // What the control shows: unfilled places as the mask's blank character.
  QString EditText() const;
  int MaxLength() const { return FMask.Size(); }
  // Whether every required place (0, L, A, C) is filled.
  bool RequiredPlacesFilled() const;

  // The user's edits, as the keyboard reaches them (also for tests).
  void TypeText(const QString& typed);
  void Paste(const QString& pasted);
  void Backspace();
  void DeleteForward();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // Fills places from place from with the characters of text; answers the place after the
  // last one used. A character a place refuses is dropped, unless it is a literal further
  // on, which the fill then moves past.
  int Fill(int from, const QString& text);
  void ClearPlaces(int from, int to);
  int NextEditable(int from) const;
  // The first editable place after the last filled one (the first editable place when
  // none is filled).
  int FilledEnd() const;
  void Render(int caret);
  void CaretMoved(int oldPosition, int newPosition);
  bool SelectedPlaces(int& from, int& to) const;

  TEditMask FMask;
  QString FValues; // one character per place: the literal, the typed character or a blank
  bool FRendering = false;
};

// The mask's text with the blanks (and control characters) at both ends removed.
QString MaskTrim(const TMaskEdit& edit);
// Whether nothing is typed: the trimmed text is the literals alone ("- -").
bool MaskIsEmpty(const TMaskEdit& edit);
