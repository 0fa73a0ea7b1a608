// The data-aware controls of the forms: each shows one field of the current record of a
// data source and, where it can, changes it, through a TFieldDataLink of the dataset
// framework. They know no engine type: any TDataSet serves.
//
// Editing follows the toolkit: typing into a control asks the data source to put the
// dataset into edit state (only when the source's AutoEdit allows it and the field can be
// changed; otherwise the key is dropped); Escape drops the typed change and shows the
// field again; the typed value goes into the field when the dataset gathers the controls'
// values, that is when the focus leaves the control and at Post.
//
// A text the field refuses (letters in a number field) is reported with the control as
// the sender (Application::HandleException), the control keeps its text and takes the
// focus back, and a Post that gathered it ends silently (EAbort), still in edit state.
#pragma once

#include "Variants.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

class TDataLink;
class TDataSource;
class TField;
class TFieldDataLink;

// The colours the forms name.
namespace Colors {
inline const QColor InfoBk{0xFF, 0xFF, 0xE1};     // info-tip colour
inline const QColor MoneyGreen{0xC0, 0xDC, 0xC0}; // money-green
inline const QColor SkyBlue{0xA6, 0xCA, 0xF0};    // sky-blue
inline const QColor Navy{0x00, 0x00, 0x80};
inline const QColor Red{0xFF, 0x00, 0x00};
inline const QColor Blue{0x00, 0x00, 0xFF};
} // namespace Colors

// The binding every data-aware control carries: its data source, the field's name, and
// the link between them. ReadOnly makes the link refuse edits.
class TFieldBinding {
public:
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const;
  void SetDataField(const std::string& name);
  // The bound field while the dataset is open, else null.
  TField* Field() const;
  bool ReadOnly() const;
  void SetReadOnly(bool value);

protected:
  TFieldBinding();
  ~TFieldBinding();
  TFieldBinding(const TFieldBinding&) = delete;
  TFieldBinding& operator=(const TFieldBinding&) = delete;

  std::unique_ptr<TFieldDataLink> FDataLink;
};

// A single-line edit of one field.
class TDBEdit : public QLineEdit, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBEdit(QWidget* parent = nullptr);
  ~TDBEdit() override;

  // The most characters that can be typed; 0 takes the size of a text field.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value);
  // The text as typed: what the user typed and was not written yet, else the field's edit
  // text (the plain number of an amount that shows grouped).
  QString EditText() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void ShowField();
  void WriteField();
  void UpdateLimits();

  int FMaxLength = 0;
  bool FFocused = false;
  bool FShowing = false;    // ShowField is setting the text
  bool FShowsField = false; // the text is the field's, as ShowField put it
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line edit of a memo field. Lines are stored separated by CR LF, as the
// toolkit's memos write them.
class TDBMemo : public QPlainTextEdit, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBMemo(QWidget* parent = nullptr);
  ~TDBMemo() override;

  void SetScrollBars(TScrollStyle style);
  void SetWordWrap(bool value);
  // The text as the field receives it (lines joined by CR LF).
  QString Text() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void ShowField();
  void WriteField();

  bool FShowing = false;
};

// A label showing a field's display text; its colour is the form's to set (the red and
// blue marks of cancelled rows).
class TDBText : public QLabel, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBText(QWidget* parent = nullptr);
  ~TDBText() override;

  QColor FontColor() const;
  void SetFontColor(const QColor& color);
  // The texts a Boolean field shows with; empty: the field's own.
  void SetBooleanTexts(const QString& trueText, const QString& falseText);

private:
  void ShowField();
  QString FTrueText, FFalseText;
};

// A check box of a Boolean field: a click writes true or false into the field at once.
class TDBCheckBox : public QCheckBox, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBCheckBox(QWidget* parent = nullptr);
  ~TDBCheckBox() override;

protected:
  void nextCheckState() override;
};

// A picture kept in a blob field (the image of a Windows BMP file; any format Qt reads
// is shown). Contents that are no readable picture show an empty frame.
class TDBImage : public QFrame, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBImage(QWidget* parent = nullptr);
  ~TDBImage() override;

  // Centre: a picture smaller than the frame stands in its middle (else at its top left).
  bool Center() const { return FCenter; }
  void SetCenter(bool value);
  // Stretch: the picture fills the whole frame.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  // The picture shown; null when the field is empty or unreadable.
  const QImage& Picture() const { return FPicture; }
  // Puts the record into edit state and writes picture into the field as a BMP image (a
  // null picture clears the field). False when the record cannot be edited.
  bool LoadPicture(const QImage& picture);
  // The picture of a frame bound to no field (shown until the next change of a bound one).
  void SetPicture(const QImage& picture);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void ShowField();

  QImage FPicture;
  bool FCenter = true;
  bool FStretch = false;
};

// A drop-down list of another dataset's rows (ListSource): it shows the ListField of the
// row whose KeyField equals KeyValue. Setting KeyValue locates that row in the list
// dataset (its cursor moves, as forms that follow a partner by name rely on); a key that
// no row has, or "", shows nothing and leaves the list where it was. Bound to a field
// (DataSource, DataField), the key follows the field, and choosing an item writes the
// item's key into the field. The list holds the list dataset's rows in its current order
// and filter; it is read when it is first needed after the list dataset changed (the
// drop-down, a typed search), walking the list dataset and returning to its record.
// Typing selects the first item that begins with the typed text. Escape undoes the
// choices made since the record entered edit state, putting back the field's value from
// before them (with none to undo it goes on to the window, as an edit's Escape does).
class TDBLookupComboBox : public QComboBox, public TFieldBinding {
  Q_OBJECT

public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;

  TDataSource* ListSource() const;
  void SetListSource(TDataSource* source);
  const std::string& KeyField() const { return FKeyField; }
  void SetKeyField(const std::string& name);
  const std::string& ListField() const { return FListField; }
  void SetListField(const std::string& name);

  const Variant& KeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& value);
  // The text shown: the list field of the located row, or "".
  QString Text() const { return FText; }
  // The list's texts (reading the list dataset when it changed since).
  QStringList Items();
  // Chooses the item at index as a click in the list does.
  void SelectItem(int index);

  void showPopup() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  class TListLink;
  struct TItem {
    Variant Key;
    QString Text;
  };
  void FillList();
  void ShowText();
  int IndexOfKey() const;

  std::unique_ptr<TListLink> FListLink;
  std::string FKeyField, FListField;
  Variant FKeyValue;
  QString FText;
  std::vector<TItem> FItems;
  bool FListRead = false;
  bool FFilling = false;
  QString FSearch;
  qint64 FLastKeyTime = 0;
  // A choice written into the field while the record is in edit state, and the field's
  // value before the first of them.
  bool FChoicePending = false;
  Variant FValueBeforeChoice;
};
