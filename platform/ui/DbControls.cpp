/*
 * Connects Qt widgets to dataset fields through the handlers each constructor hangs on its
 * TFieldDataLink. Field values come in through OnDataChange, which redraws the widget. In the edit
 * and the memo a key first asks for edit state, the typed change marks the link modified, and
 * leaving the control calls UpdateRecord, whose OnUpdateData handler writes the text back. The
 * check box does all this in one click, while the picture and the lookup list write their field
 * directly. Flags such as FShowing and FFilling keep a control from taking its own updates for the
 * user's or the dataset's changes.
 */
#include "DbControls.h"

#include "PictureFiles.h"
#include "UiApplication.h"
#include "UiEvents.h"

#include "DataSet.h"
#include "DataSource.h"
#include "DbFields.h"
#include "DbTypes.h"

#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Keys that change the text of an edit: printable characters, deleting, cutting and
// pasting. Enter changes a memo's text only (passed by the memo itself).
bool ChangesText(const QKeyEvent* event) {
  // These shortcuts carry Ctrl or Meta, so they must be recognised before the modifier test below,
  // which would let them pass as harmless.
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
    return true;
  // Also ahead of the modifier test, because Ctrl+Backspace and Ctrl+Delete remove whole words.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  // Tab (0x09) and Escape (0x1B) lie below the space and give false, "a" (0x61) gives true; 0x7F
  // is the delete character.
  return !text.isEmpty() && text[0].unicode() >= u' ' && text[0].unicode() != 0x7F;
}

// The toolkit's exit event fires for focus moves inside the window only.
bool LeavesInsideWindow(const QFocusEvent* event) {
  // Switching to another window or opening a context menu is no exit: the typed text stays
  // unwritten and the control still counts as focused.
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// A value the field refused: reported with the control as sender; the control keeps its
// text and gets the focus back; whatever gathered the value (the exit, a Post) ends
// silently.
[[noreturn]] void RefuseValue(QWidget* control, std::exception_ptr error) {
  // The focus is set from the event loop, because a refusal can arise in the middle of a focus
  // change that would override it. With control as the timer's context, the call is dropped if the
  // control is destroyed first.
  QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
  Application::HandleException(control, error);
  Abort();
}

// Writes a control's value into its field through write; a refusal goes to RefuseValue.
template <typename Write> void WriteOrRefuse(QWidget* control, Write write) {
  try {
    write();
  } catch (const EAbort&) {
    // An EAbort is a silent end already, so it passes on without being reported.
    throw;
  } catch (...) {
    RefuseValue(control, std::current_exception());
  }
}

// Asks for edit state before a key changes the control's text; false drops the key.
bool MayType(QWidget* control, TFieldDataLink& link) {
  // Stays false when Edit throws, so a failed attempt drops the key too.
  bool editing = false;
  Guarded(control, [&] { editing = link.Edit(); });
  return editing;
}

QString FieldText(const TField* field, bool forEditing) {
  if (!field) return QString();
  return QString::fromStdString(forEditing ? field->Text() : field->DisplayText());
}

} // namespace

// --- TFieldBinding -------------------------------------------------------------------

TFieldBinding::TFieldBinding() : FDataLink(std::make_unique<TFieldDataLink>()) {}
TFieldBinding::~TFieldBinding() {
  // The control is gone already: leaving the source must call none of its handlers.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnEditingChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->OnActiveChange = nullptr;
  FDataLink->OnFocusControl = nullptr;
  FDataLink->SetDataSource(nullptr);
}

TDataSource* TFieldBinding::DataSource() const {
  return FDataLink->DataSource();
}
void TFieldBinding::SetDataSource(TDataSource* source) {
  FDataLink->SetDataSource(source);
}
const std::string& TFieldBinding::DataField() const {
  return FDataLink->FieldName();
}
void TFieldBinding::SetDataField(const std::string& name) {
  FDataLink->SetFieldName(name);
}
TField* TFieldBinding::Field() const {
  return FDataLink->Field();
}
bool TFieldBinding::ReadOnly() const {
  return FDataLink->ReadOnly();
}
void TFieldBinding::SetReadOnly(bool value) {
  FDataLink->SetReadOnly(value);
}

// --- TDBEdit -------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
  // This is the widget's own flag, apart from the link's ReadOnly. It follows the edit state: a
  // key makes MayType call Edit, OnEditingChange lifts the flag, and only then does the base class
  // insert the character.
  QLineEdit::setReadOnly(true);
  FDataLink->OnDataChange = [this] { ShowField(); };
  FDataLink->OnActiveChange = [this] { UpdateLimits(); };
  FDataLink->OnEditingChange = [this] { QLineEdit::setReadOnly(!FDataLink->Editing()); };
  FDataLink->OnUpdateData = [this] { WriteField(); };
  FDataLink->OnFocusControl = [this] {
    setFocus(Qt::OtherFocusReason);
    return true;
  };
  // textEdited fires for the user's changes only, so a setText from ShowField does not mark the
  // link modified.
  connect(this, &QLineEdit::textEdited, this, [this] { FDataLink->Modified(); });
  // textChanged fires for setText as well, hence the FShowing test. Any text not put there by
  // ShowField ends the claim that the field's own text is on show.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!FShowing) FShowsField = false;
  });
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::SetMaxLength(int value) {
  FMaxLength = value;
  UpdateLimits();
}

void TDBEdit::UpdateLimits() {
  // An explicit limit wins. With FMaxLength 0, a string field of size 30 gives 30, and a number
  // field falls through to 32767, the toolkit's default.
  int limit = FMaxLength;
  const TField* field = Field();
  if (limit <= 0 && field && (field->DataType() == ftString || field->DataType() == ftWideString))
    limit = field->Size();
  // Setting the limit sets the text anew (losing the selection): only when it changes.
  if (limit <= 0) limit = 32767;
  if (limit != maxLength()) setMaxLength(limit);
  // Numbers stand at the right, as the toolkit shows a numeric field.
  const Qt::Alignment alignment =
      (dynamic_cast<const TNumericField*>(field) ? Qt::AlignRight : Qt::AlignLeft) |
      Qt::AlignVCenter;
  if (alignment != QLineEdit::alignment()) setAlignment(alignment);
}

QString TDBEdit::EditText() const {
  // While the field's text is on show it may be the grouped display form, so the edit text is
  // taken from the field; after typing, the widget's text is the only source.
  return FShowsField && Field() ? FieldText(Field(), true) : text();
}

void TDBEdit::ShowField() {
  UpdateLimits();
  // The same text again keeps the caret and the selection (entering edit state).
  const QString shown = FieldText(Field(), FFocused && FDataLink->CanModify());
  FShowing = true;
  // An unchanged text is still set when the widget is marked modified, because setText clears that
  // mark and focusInEvent relies on it.
  if (shown != text() || isModified()) setText(shown);
  FShowing = false;
  // Set even when setText was skipped, since the text on show equals the field's.
  FShowsField = true;
}

void TDBEdit::WriteField() {
  WriteOrRefuse(this, [this] { Field()->SetText(text().toStdString()); });
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape drops the typed change; with none to drop it goes on to the window, whose
  // "Befejezés" or "Mégse" it presses.
  if (event->key() == Qt::Key_Escape && !FDataLink->IsModified()) {
    // An ignored key event travels on to the parent widget.
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    FDataLink->Reset();
    // The next key typed replaces the whole restored value.
    selectAll();
    event->accept();
    return;
  }
  if (ChangesText(event) && !MayType(this, *FDataLink)) {
    // Accepted although nothing was typed, so that the dropped key does not reach the parent as a
    // shortcut.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  // The edit text (not the display text) while the field can be typed into.
  if (!FFocused) {
    FFocused = true;
    // A modified text is one not written yet, such as a refused value that RefuseValue returns the
    // focus to; showing the field here would wipe it out.
    if (!isModified()) ShowField();
  }
  QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!LeavesInsideWindow(event)) return;
  // Must be cleared before ShowField, which picks the edit text while it is set.
  FFocused = false;
  // The written value shows in its display form; a refused one stays as typed.
  if (Guarded(this, [this] { FDataLink->UpdateRecord(); })) ShowField();
}

// --- TDBMemo -------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  QPlainTextEdit::setReadOnly(true);
  // Tab leaves the memo as it leaves any other input, instead of inserting a tab character.
  setTabChangesFocus(true);
  FDataLink->OnDataChange = [this] { ShowField(); };
  FDataLink->OnEditingChange = [this] { QPlainTextEdit::setReadOnly(!FDataLink->Editing()); };
  FDataLink->OnUpdateData = [this] { WriteField(); };
  FDataLink->OnFocusControl = [this] {
    setFocus(Qt::OtherFocusReason);
    return true;
  };
  // QPlainTextEdit has no signal for the user's edits alone, so FShowing tells ShowField's
  // setPlainText apart from typing.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!FShowing) FDataLink->Modified();
  });
}

TDBMemo::~TDBMemo() = default;

void TDBMemo::SetScrollBars(TScrollStyle style) {
  setHorizontalScrollBarPolicy(style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(style == ssVertical || style == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
}

void TDBMemo::SetWordWrap(bool value) {
  setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

QString TDBMemo::Text() const {
  QString text = toPlainText();
  // The reverse of the conversion in ShowField: the widget's "a\nb" becomes "a\r\nb" for the
  // field.
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

void TDBMemo::ShowField() {
  QString text = Field() ? QString::fromStdString(Field()->AsString()) : QString();
  // The pairs go first. Replacing single CRs first would turn "a\r\nb" into "a\n\nb", a blank line
  // more with each load and save.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  FShowing = true;
  setPlainText(text);
  FShowing = false;
}

void TDBMemo::WriteField() {
  WriteOrRefuse(this, [this] { Field()->SetAsString(Text().toStdString()); });
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !FDataLink->IsModified()) {
    event->ignore(); // nothing to drop: the window's Escape
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    FDataLink->Reset();
    event->accept();
    return;
  }
  // Enter's text is a CR, below the space, so ChangesText does not count it; in a memo it adds a
  // line and needs edit state like any other character.
  const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if ((newLine || ChangesText(event)) && !MayType(this, *FDataLink)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // No ShowField follows as in TDBEdit, because a memo shows the same text with and without the
  // focus.
  if (LeavesInsideWindow(event)) Guarded(this, [this] { FDataLink->UpdateRecord(); });
}

// --- TDBText -------------------------------------------------------------------------

TDBText::TDBText(QWidget* parent) : QLabel(parent) {
  // Field text that looks like HTML must appear as it is, not be rendered.
  setTextFormat(Qt::PlainText);
  FDataLink->OnDataChange = [this] { ShowField(); };
}

TDBText::~TDBText() = default;

void TDBText::ShowField() {
  const TField* field = Field();
  // The true text alone switches the custom texts on, so an empty false text is possible and shows
  // as nothing. A null Boolean shows nothing either, which keeps it apart from false.
  if (field && !FTrueText.isEmpty() && field->DataType() == ftBoolean)
    setText(field->IsNull() ? QString() : field->AsBoolean() ? FTrueText : FFalseText);
  else
    setText(FieldText(field, false));
}

void TDBText::SetBooleanTexts(const QString& trueText, const QString& falseText) {
  FTrueText = trueText;
  FFalseText = falseText;
  // The field may have been shown before the texts were set, so the label is redone here.
  ShowField();
}

QColor TDBText::FontColor() const {
  return palette().color(QPalette::WindowText);
}

void TDBText::SetFontColor(const QColor& color) {
  QPalette colours = palette();
  // Without a colour group given, this sets the active, inactive and disabled colours alike.
  colours.setColor(QPalette::WindowText, color);
  setPalette(colours);
}

// --- TDBCheckBox ---------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
  FDataLink->OnDataChange = [this] {
    const TField* field = Field();
    // A null value and a missing field both show as unchecked. setChecked does not go through
    // nextCheckState, so showing a value never writes one.
    setChecked(field && !field->IsNull() && field->AsBoolean());
  };
  FDataLink->OnUpdateData = [this] {
    WriteOrRefuse(this, [this] { Field()->SetAsBoolean(isChecked()); });
  };
}

TDBCheckBox::~TDBCheckBox() = default;

// The toolkit calls this on a click, before the tick changes. If the record cannot be edited, it
// returns early and the tick stays as it was.
void TDBCheckBox::nextCheckState() {
  Guarded(this, [this] {
    if (!FDataLink->Edit()) return;
    QCheckBox::nextCheckState();
    FDataLink->Modified();
    FDataLink->UpdateRecord();
  });
}

// --- TDBImage ------------------------------------------------------------------------

TDBImage::TDBImage(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
  // There is no OnUpdateData handler, as LoadPicture puts the picture into the field itself and
  // leaves nothing to gather later.
  FDataLink->OnDataChange = [this] { ShowField(); };
}

TDBImage::~TDBImage() = default;

void TDBImage::SetCenter(bool value) {
  FCenter = value;
  update();
}

void TDBImage::SetStretch(bool value) {
  FStretch = value;
  update();
}

void TDBImage::ShowField() {
  const auto* blob = dynamic_cast<const TBlobField*>(Field());
  // Bytes that are no picture leave it null: the frame stays empty.
  FPicture = blob && !blob->IsNull() ? ImageFromBmpStream(blob->AsBytes()) : QImage();
  update();
}

bool TDBImage::LoadPicture(const QImage& picture) {
  auto* blob = dynamic_cast<TBlobField*>(Field());
  // Nothing is touched when the field is no blob or edit state is refused.
  if (!blob || !FDataLink->Edit()) return false;
  if (picture.isNull())
    blob->Clear();
  else
    blob->SetAsBytes(BmpStream(picture));
  // Reads the picture back from the field, so the frame shows what was stored.
  ShowField();
  return true;
}

void TDBImage::SetPicture(const QImage& picture) {
  FPicture = picture;
  update();
}

void TDBImage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (FPicture.isNull()) return;
  QPainter painter(this);
  const QRect area = contentsRect();
  // Keeps a picture larger than the frame from being drawn over its border.
  painter.setClipRect(area);
  // Stretching wins over centring and does not keep the picture's proportions.
  if (FStretch) {
    painter.drawImage(area, FPicture);
    return;
  }
  QPoint at = area.topLeft();
  // In an area 100 wide, a picture 60 wide starts at 20, and one 140 wide at -20, so its middle
  // part is seen.
  if (FCenter)
    at += QPoint((area.width() - FPicture.width()) / 2, (area.height() - FPicture.height()) / 2);
  painter.drawImage(at, FPicture);
}

// --- TDBLookupComboBox ---------------------------------------------------------------

// Watches the list dataset: a change of its rows (not a mere move) makes the list be read
// again when next needed.
class TDBLookupComboBox::TListLink : public TDataLink {
public:
  explicit TListLink(TDBLookupComboBox& owner) : FOwner(owner) {}

protected:
  // The list opened: the key shows its row now.
  void ActiveChanged() override {
    // The list is marked stale first, so that the ShowText inside SetKeyValue does not look the
    // key up among old items.
    Changed();
    if (Active()) FOwner.SetKeyValue(FOwner.FKeyValue);
  }
  void DataSetChanged() override { Changed(); }
  // Locate in SetKeyValue moves the list's cursor; counting a move as a change would force a new
  // read after each choice.
  void DataSetScrolled(int) override {}
  void LayoutChanged() override { Changed(); }
  void RecordChanged(TField*) override { Changed(); }

private:
  void Changed() {
    // What arrives while FillList walks the rows is caused by that walk and must not mark its
    // result stale.
    if (!FOwner.FFilling) FOwner.FListRead = false;
  }
  TDBLookupComboBox& FOwner;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), FListLink(std::make_unique<TListLink>(*this)) {
  setEditable(false);
  FDataLink->OnDataChange = [this] {
    const TField* field = Field();
    SetKeyValue(field ? field->Value() : Variant());
  };
  // A post or cancel ends what Escape could undo.
  FDataLink->OnEditingChange = [this] {
    if (!FDataLink->Editing()) FChoicePending = false;
  };
  // activated comes from the user's choices only, not from the setCurrentIndex calls in ShowText.
  connect(this, &QComboBox::activated, this,
          [this](int index) { Guarded(this, [&] { SelectItem(index); }); });
}

TDBLookupComboBox::~TDBLookupComboBox() {
  // The link's handlers reach into this object, so it leaves the source while the members are
  // still there.
  FListLink->SetDataSource(nullptr);
}

TDataSource* TDBLookupComboBox::ListSource() const {
  return FListLink->DataSource();
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  FListLink->SetDataSource(source);
  FListRead = false;
}

void TDBLookupComboBox::SetKeyField(const std::string& name) {
  FKeyField = name;
  FListRead = false;
}

void TDBLookupComboBox::SetListField(const std::string& name) {
  FListField = name;
  FListRead = false;
}

void TDBLookupComboBox::SetKeyValue(const Variant& value) {
  FKeyValue = value;
  // Cleared first, so a closed list, an empty key or a failed Locate all end with no text.
  FText.clear();
  TDataSet* list = FListLink->DataSet();
  if (list && list->Active() && !FKeyField.empty() && !VarToStr(value).empty() &&
      list->Locate(FKeyField, value, 0)) {
    // Without a list field the key itself is shown.
    const TField* text = list->FindField(FListField.empty() ? FKeyField : FListField);
    FText = FieldText(text, false);
  }
  ShowText();
}

int TDBLookupComboBox::IndexOfKey() const {
  // Keys are compared as text, so a number 5 matches a "5". With duplicate keys the first item
  // wins.
  const std::string key = VarToStr(FKeyValue);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (VarToStr(FItems[i].Key) == key) return static_cast<int>(i);
  return -1;
}

void TDBLookupComboBox::ShowText() {
  // Rebuilding the items changes the current index, which listeners must not take for a choice.
  const QSignalBlocker quiet(this);
  if (FListRead) {
    // An empty FText means no located row, or one with no text; then no item is selected even if a
    // key matches.
    setCurrentIndex(FText.isEmpty() ? -1 : IndexOfKey());
    return;
  }
  // Until the list is read, the one text shown is the list's only item.
  clear();
  if (!FText.isEmpty()) {
    addItem(FText);
    setCurrentIndex(0);
  }
}

void TDBLookupComboBox::FillList() {
  if (FListRead) return;
  TDataSet* list = FListLink->DataSet();
  // A pending change of the list dataset is not ended by reading the list.
  if (list && list->Active() && list->State() != dsBrowse) return;
  FItems.clear();
  if (list && list->Active() && !FKeyField.empty()) {
    const TField* key = list->FieldByName(FKeyField);
    const TField* text = list->FieldByName(FListField.empty() ? FKeyField : FListField);
    FFilling = true;
    list->DisableControls();
    // Taken before First, so the walk can end on the record the list stood on.
    const TBookmark mark = list->GetBookmark();
    try {
      // key and text are the dataset's field objects and give the values of whichever row the
      // cursor is on.
      for (list->First(); !list->Eof(); list->Next())
        FItems.push_back({key->Value(), FieldText(text, false)});
      list->GotoBookmark(mark);
    } catch (...) {
      // Controls must be enabled again on failure too, or everything bound to the list would stay
      // frozen. FListRead remains false, so the next need reads the list anew.
      list->EnableControls();
      FFilling = false;
      throw;
    }
    list->EnableControls();
    FFilling = false;
  }
  // Set before ShowText, which by this flag selects among the items instead of replacing them. A
  // closed list counts as read, with no items.
  FListRead = true;
  {
    const QSignalBlocker quiet(this);
    clear();
    for (const TItem& item : FItems)
      addItem(item.Text);
  }
  ShowText();
}

QStringList TDBLookupComboBox::Items() {
  FillList();
  QStringList texts;
  for (const TItem& item : FItems)
    texts << item.Text;
  return texts;
}

void TDBLookupComboBox::SelectItem(int index) {
  // Makes sure index is checked against the rows as last read.
  FillList();
  if (index < 0 || index >= static_cast<int>(FItems.size()) || ReadOnly()) {
    // The toolkit has already moved to the clicked item, so the text of the valid key is put back.
    ShowText();
    return;
  }
  // A copy, which stays valid even if FItems is refilled while the field's change is handled.
  const Variant key = FItems[static_cast<size_t>(index)].Key;
  if (DataSource()) {
    if (!Field() || !FDataLink->Edit()) {
      ShowText();
      return;
    }
    // Only the first choice saves the value: from 3 to 5 and then to 7, Escape brings back 3.
    if (!FChoicePending) FValueBeforeChoice = Field()->Value();
    Field()->SetValue(key);
    FChoicePending = true;
  }
  // For a bound control the field's change may have set the key through OnDataChange already; the
  // test spares a second Locate. An unbound one gets its key only here.
  if (!(VarToStr(FKeyValue) == VarToStr(key))) SetKeyValue(key);
}

void TDBLookupComboBox::showPopup() {
  if (ReadOnly()) return;
  // If reading the list fails, the drop-down stays closed.
  if (Guarded(this, [this] { FillList(); })) QComboBox::showPopup();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (!FChoicePending || !Field() || !FDataLink->Editing()) {
      event->ignore(); // nothing to undo: the window's Escape
      return;
    }
    Guarded(this, [this] {
      const Variant before = FValueBeforeChoice;
      Field()->SetValue(before);
      // Reached only if the field took the old value back; otherwise the choice stays pending and
      // Escape can be tried again.
      FChoicePending = false;
      SetKeyValue(before);
    });
    event->accept();
    return;
  }
  const QString typed = event->text();
  if (!typed.isEmpty() && typed[0].unicode() >= u' ' &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Keys typed within a second of each other search together.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The pause counts from the last key: keys at 0, 800 and 1700 ms form one search, while a gap
    // of 1001 ms starts a new one.
    if (now - FLastKeyTime > 1000) FSearch.clear();
    FLastKeyTime = now;
    Guarded(this, [&] {
      FillList();
      FSearch += typed;
      for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Text.startsWith(FSearch, Qt::CaseInsensitive)) {
          SelectItem(static_cast<int>(i));
          return;
        }
      // A key that matches nothing is taken back: after "Bu", an "x" leaves "Bu", and a following
      // "d" searches for "Bud".
      FSearch.chop(typed.size());
    });
    // Accepted with or without a match, so that the toolkit's own key search does not run as well.
    event->accept();
    return;
  }
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Home:
  case Qt::Key_End:
    // Until the list is read the widget holds one item at most, so these keys would have nowhere
    // to go. The base class then moves the selection, and activated passes it to SelectItem.
    if (ReadOnly() || !Guarded(this, [this] { FillList(); })) {
      event->accept();
      return;
    }
    break;
  default:
    break;
  }
  QComboBox::keyPressEvent(event);
}
