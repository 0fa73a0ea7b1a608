/*
 * Presents a window of dataset records as a Qt table and turns user input into cursor moves.
 * Events arrive at the data link, which makes the model rebind its columns or reload its rows; the
 * model then signals the view, and the view moves its highlight and scroll bar. Keys, clicks,
 * wheel and scroll bar run the other way: they move the dataset, and the highlight follows once
 * the link reports back. An open cell reaches its field through CommitCell, setData and
 * SetCellText when the cell closes or the dataset gathers values. Model and view share the link's
 * active record, so code that shifts it for reading must put it back.
 */
#include "DbGrid.h"

#include "AmountDisplay.h"

#include "DbControls.h"
#include "UiApplication.h"
#include "UiEvents.h"

#include "DataSet.h"
#include "DataSource.h"
#include "DbFields.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

// --- TDataSetModel -------------------------------------------------------------------

// The model's link: its window is the grid's visible lines.
class TDataSetModel::TGridLink : public TDataLink {
public:
  explicit TGridLink(TDataSetModel& owner) : FOwner(owner) { SetVisualControl(true); }

protected:
  // Opening, closing and layout changes can replace the fields, so the column bindings are
  // rebuilt; the data events below keep the bindings and refresh just the rows.
  void ActiveChanged() override { FOwner.Rebind(); }
  void LayoutChanged() override { FOwner.Rebind(); }
  void DataSetChanged() override { FOwner.Reload(); }
  void DataSetScrolled(int) override { FOwner.Reload(); }
  void EditingChanged() override { FOwner.Reload(); }
  void RecordChanged(TField*) override { FOwner.Reload(); }
  // Runs CommitCell in a grid, which installs it as OnUpdateData; a model used without a view
  // leaves the function empty.
  void UpdateData() override {
    if (FOwner.OnUpdateData) FOwner.OnUpdateData();
  }

private:
  TDataSetModel& FOwner;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), FLink(std::make_unique<TGridLink>(*this)) {}

TDataSetModel::~TDataSetModel() {
  // Leaving the source tells nobody: the views are gone.
  OnUpdateData = nullptr;
  // Set before the detach: an event raised by leaving the source ends in Rebind or Reload, and
  // both return at once on this flag instead of signalling from a half-destroyed model.
  FDestroying = true;
  FLink->SetDataSource(nullptr);
}

TDataSource* TDataSetModel::DataSource() const {
  return FLink->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  // Rebinds whether or not the link raised an event for the new source, so fields of the former
  // dataset do not linger in FFields.
  Rebind();
}

TDataSet* TDataSetModel::DataSet() const {
  // The source is checked first, so the link is asked for a dataset only while it has a source.
  return FLink->DataSource() ? FLink->DataSet() : nullptr;
}

TDataLink& TDataSetModel::Link() const {
  return *FLink;
}

int TDataSetModel::AddColumn(const TColumn& column) {
  // Generated columns give way to the first column added by hand: with five generated ones, the
  // first AddColumn leaves one column and returns 0, the second returns 1. Clearing the flag also
  // keeps Rebind from generating them again.
  if (FDefaultColumns) {
    FColumns.clear();
    FDefaultColumns = false;
  }
  FColumns.push_back(column);
  Rebind();
  return ColumnCount() - 1;
}

// CellText looks only at the true text to decide whether these texts apply, so a false text given
// alone has no effect.
void TDataSetModel::SetBooleanTexts(const QString& trueText, const QString& falseText) {
  FTrueText = trueText;
  FFalseText = falseText;
}

// Records the flag only; hiding the section is the view's part. An index out of range throws from
// at(), a negative one included, since the cast makes it huge.
void TDataSetModel::SetColumnVisible(int index, bool visible) {
  FColumns.at(static_cast<size_t>(index)).Visible = visible;
}

void TDataSetModel::SetColumnColor(int index, const QColor& color) {
  FColumns.at(static_cast<size_t>(index)).Color = color;
  // Without rows the last index would be invalid, and there is nothing to repaint.
  if (rowCount() > 0)
    emit dataChanged(this->index(0, index), this->index(rowCount() - 1, index),
                     {Qt::BackgroundRole});
}

// Null covers both a column out of range and a column left unbound, so callers need just one test
// before they use the field.
TField* TDataSetModel::FieldOf(int column) const {
  return column >= 0 && column < static_cast<int>(FFields.size())
             ? FFields[static_cast<size_t>(column)]
             : nullptr;
}

void TDataSetModel::SetWindowRows(int rows) {
  // The grid calls this on each resize, and most of them leave the number of whole lines
  // unchanged; the early return spares a reload.
  if (rows == FLink->BufferCount()) return;
  FLink->SetBufferCount(rows);
  Reload();
}

int TDataSetModel::WindowRows() const {
  return FLink->BufferCount();
}

int TDataSetModel::ActiveRow() const {
  // An open dataset without records still has a link position, so the row count is tested too and
  // the result is -1.
  return FLink->Active() && FRows > 0 ? FLink->ActiveRecord() : -1;
}

TRowIndicator TDataSetModel::Indicator(int row) const {
  // The test for a negative row matters: with no current record ActiveRow is -1, and a row of -1
  // would otherwise count as a match.
  if (row < 0 || row != ActiveRow()) return riNone;
  switch (FLink->DataSource()->State()) {
  case dsEdit:
    return riEdit;
  case dsInsert:
    return riInsert;
  default:
    return riCurrent;
  }
}

// Columns are bound to the fields of the open dataset by name; without columns of its own
// the grid shows every visible field.
void TDataSetModel::Rebind() {
  if (FDestroying) return;
  beginResetModel();
  TDataSet* dataSet = FLink->Active() ? DataSet() : nullptr;
  // Generated columns are made anew at each rebind with an open dataset, so they follow its
  // fields; columns added by hand stay. When the dataset closes, the columns remain and only their
  // fields go.
  if (dataSet && (FColumns.empty() || FDefaultColumns)) {
    FColumns.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      const TField* field = dataSet->Fields()[i];
      if (!field->Visible()) continue;
      TColumn column;
      column.FieldName = field->FieldName();
      column.Title = QString::fromStdString(field->DisplayLabel());
      FColumns.push_back(column);
    }
    FDefaultColumns = true;
  }
  // Nulls come first, so a closed dataset leaves no pointers to its former fields. FFields keeps
  // the length of FColumns, and the index is the same in both.
  FFields.assign(FColumns.size(), nullptr);
  if (dataSet)
    for (size_t i = 0; i < FColumns.size(); ++i)
      FFields[i] = dataSet->FindField(FColumns[i].FieldName);
  FRows = FLink->Active() ? FLink->RecordCount() : 0;
  // The reset ends before the signals, so the view's handlers query a consistent model.
  // ColumnsChanged goes first because FollowDataSet, run by WindowChanged, skips hidden columns
  // and needs the hidden state that ApplyColumns sets.
  endResetModel();
  emit ColumnsChanged();
  emit WindowChanged();
}

// The window's records changed: rows come and go at the end, the rest repaint.
void TDataSetModel::Reload() {
  if (FDestroying) return;
  const int rows = FLink->Active() ? FLink->RecordCount() : 0;
  // FRows changes between the begin and end calls, as Qt's model contract demands. Growing from 3
  // to 5 rows announces rows 3 to 4; shrinking from 10 to 7 announces 7 to 9.
  if (rows > FRows) {
    beginInsertRows(QModelIndex(), FRows, rows - 1);
    FRows = rows;
    endInsertRows();
  } else if (rows < FRows) {
    beginRemoveRows(QModelIndex(), rows, FRows - 1);
    FRows = rows;
    endRemoveRows();
  }
  if (FRows > 0 && !FColumns.empty()) {
    // Each cell is announced even if the row count stayed the same, because a scroll puts other
    // records into the same rows. The vertical header repaints as the indicator glyph may have
    // moved.
    emit dataChanged(index(0, 0), index(FRows - 1, ColumnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, FRows - 1);
  }
  // Emitted on each reload, since the current record may have moved while the rows stayed.
  emit WindowChanged();
}

Qt::Alignment TDataSetModel::CellAlignment(int column) const {
  // Only horizontal bits count as an alignment of the column's own; a value with nothing but
  // vertical bits falls through to the field's default.
  const Qt::Alignment given = Column(column).Alignment & Qt::AlignHorizontal_Mask;
  if (given) return given;
  return dynamic_cast<const TNumericField*>(FieldOf(column)) ? Qt::AlignRight : Qt::AlignLeft;
}

QString TDataSetModel::CellText(int row, int column, bool forEditing) const {
  TField* field = FieldOf(column);
  if (!field || row < 0 || row >= FRows) return QString();
  // The row's record becomes the one the fields read, without moving the cursor.
  const int active = FLink->ActiveRecord();
  // Fields read from the link's active record, so it is pointed at the wanted row for the length
  // of the read. ActiveRow reports this same value, hence it is restored on both ways out.
  FLink->SetActiveRecord(row);
  QString text;
  try {
    // The configured texts are for display alone: an editor gets the field's own text. A null
    // Boolean shows blank, not the false text.
    if (!forEditing && !FTrueText.isEmpty() && field->DataType() == ftBoolean)
      text = field->IsNull() ? QString() : field->AsBoolean() ? FTrueText : FFalseText;
    else if (!forEditing &&
             (IsAmountField(*field) ||
              (IsWholeNumberField(*field) &&
               (Column(column).Alignment & Qt::AlignHorizontal_Mask) == Qt::AlignRight)))
      // Amounts, and the whole numbers of right-aligned columns (prices, quantities).
      text = AmountDisplayText(*field);
    else
      text = QString::fromStdString(forEditing ? field->Text() : field->DisplayText());
  } catch (...) {
    // Reading a field may raise; without this step the link would stay on the painted row, and
    // ActiveRow would name the wrong record as current.
    FLink->SetActiveRecord(active);
    throw;
  }
  FLink->SetActiveRecord(active);
  return text;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FRows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= ColumnCount()) return {};
  const TColumn& column = Column(index.column());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return CellText(index.row(), index.column(), role == Qt::EditRole);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(CellAlignment(index.column()) | Qt::AlignVCenter);
  case Qt::BackgroundRole:
    // An empty variant lets the view paint its normal background.
    return column.Color.isValid() ? QVariant(column.Color) : QVariant();
  default:
    return {};
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (role != Qt::DisplayRole) return {};
    // Indexed by TRowIndicator, so the order must match the enum: nothing, current, edit, insert.
    // A new enumerator needs its glyph at the same position.
    static const QString glyphs[] = {QString(), QStringLiteral("\u25B8"), QStringLiteral("I"),
                                     QStringLiteral("*")};
    return glyphs[Indicator(section)];
  }
  if (section < 0 || section >= ColumnCount()) return {};
  const TColumn& column = Column(section);
  switch (role) {
  case Qt::DisplayRole:
    return column.Title;
  case Qt::FontRole: {
    QFont font = FormFont();
    font.setBold(true);
    return font;
  }
  case Qt::ForegroundRole:
    return QColor(Colors::Navy);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(column.TitleAlignment | Qt::AlignVCenter);
  default:
    return {};
  }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TField* field = FieldOf(index.column());
  // The order of the tests counts: an invalid index has column -1, for which FieldOf gives null,
  // so the range-checked Column call is not reached. Restricting editing to the active row matters
  // because field writes go to the current record.
  if (!FReadOnly && field && !field->IsBlob() && field->CanModify() &&
      !Column(index.column()).ReadOnly && index.row() == ActiveRow())
    result |= Qt::ItemIsEditable;
  return result;
}

bool TDataSetModel::SetCellText(int row, int column, const QString& text) {
  TField* field = FieldOf(column);
  if (!field || row != ActiveRow() || !(flags(index(row, column)) & Qt::ItemIsEditable))
    return false;
  // Edit state has to come before the write; if the link refuses it, nothing is written.
  if (!FLink->Edit()) return false;
  // Text that did not change is not written back, so closing a cell untouched leaves the field's
  // value alone.
  if (QString::fromStdString(field->Text()) != text) field->SetText(text.toStdString());
  return true;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  // Stays false unless SetCellText returns true, so a write cut short by an exception is not
  // reported as done.
  bool written = false;
  Guarded(QObject::parent(),
          [&] { written = SetCellText(index.row(), index.column(), value.toString()); });
  return written;
}

// --- the row indicator ---------------------------------------------------------------

namespace {

// The narrow column left of the rows: a triangle at the current record, an I-beam while
// it is edited, an asterisk while it is inserted (the model's vertical titles).
class TIndicatorHeader : public QHeaderView {
public:
  explicit TIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedWidth(14);
    setHighlightSections(false);
    // Clickable sections would let QTableView select a row by itself, without moving the dataset.
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
  }
};

} // namespace

// The cell editor: remembered, so that the dataset's gathering of values writes it and a
// move of the dataset closes it.
class TGridDelegate : public QStyledItemDelegate {
public:
  explicit TGridDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only string fields limit the typed length; for other types Size is not taken as a count of
    // characters.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      if (const TField* field = FGrid.Model().FieldOf(index.column());
          field && (field->DataType() == ftString || field->DataType() == ftWideString))
        line->setMaxLength(field->Size());
    Editor = editor;
    return editor;
  }

  // The cell's text starts selected: the first key typed replaces it.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::setEditorData(editor, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
  }

  // Mutable because createEditor is const. The QPointer turns null by itself when Qt deletes the
  // editor.
  mutable QPointer<QWidget> Editor;

private:
  TDBGrid& FGrid;
};

// --- TDBGrid -------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), FModel(new TDataSetModel(this)), FDelegate(new TGridDelegate(*this)) {
  setVerticalHeader(new TIndicatorHeader(this));
  setModel(FModel);
  setItemDelegate(FDelegate);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Tab then leaves the grid for the next control instead of walking through the cells.
  setTabKeyNavigation(false);
  // The model never holds more rows than the window, so Qt's as-needed policy could not tell that
  // the dataset goes on beyond it.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setMinimumSectionSize(8);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(fontMetrics().height() + 6);
  // One fixed line height for all rows is what VisibleRowCount divides by; with a font height of
  // 16 a line takes 20 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setWordWrap(false);
  SetReadOnly(false);
  FModel->OnUpdateData = [this] { CommitCell(); };
  connect(FModel, &TDataSetModel::WindowChanged, this, [this] { FollowDataSet(); });
  connect(FModel, &TDataSetModel::ColumnsChanged, this, [this] { ApplyColumns(); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { Guarded(this, [&] { ScrollBarAction(action); }); });
  // Only the ends of a drag mean something: the lowest value goes to the first record, the highest
  // to the last. Released anywhere between, the handle returns to the place UpdateScrollBar gives
  // it.
  connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
    Guarded(this, [this] {
      QScrollBar* bar = verticalScrollBar();
      TDataSet* dataSet = FModel->DataSet();
      if (!dataSet || !dataSet->Active()) return;
      if (bar->value() <= bar->minimum())
        dataSet->First();
      else if (bar->value() >= bar->maximum())
        dataSet->Last();
      UpdateScrollBar();
    });
  });
}

TDBGrid::~TDBGrid() {
  // The callbacks are cut before the detach, because the model's SetDataSource always rebinds and
  // would signal a grid that is being destroyed. The model itself is a child object and is deleted
  // later by the base class.
  FModel->OnUpdateData = nullptr;
  disconnect(FModel, nullptr, this, nullptr);
  FModel->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const {
  return FModel->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  FModel->SetDataSource(source);
  // Sizes the link's window to the visible lines at once, without waiting for a resize.
  FitWindow();
}

int TDBGrid::AddColumn(const TColumn& column) {
  return FModel->AddColumn(column);
}

void TDBGrid::SetColumnVisible(int index, bool visible) {
  // Both halves are needed: the view hides the section now, and the model's flag lets ApplyColumns
  // hide it again after a rebind.
  FModel->SetColumnVisible(index, visible);
  setColumnHidden(index, !visible);
}

void TDBGrid::SetReadOnly(bool value) {
  FModel->SetReadOnly(value);
  setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::DoubleClicked);
}

void TDBGrid::SetRowSelect(bool value) {
  FRowSelect = value;
  setSelectionBehavior(value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  FollowDataSet();
}

int TDBGrid::VisibleRowCount() const {
  const int line = verticalHeader()->defaultSectionSize();
  // A partly visible line does not count: 210 pixels at 20 a line give 10. The result is at least
  // 1 even before layout, and the inner max prevents a division by zero.
  return std::max(1, viewport()->height() / std::max(line, 1));
}

QPoint TDBGrid::CellCenter(int row, int column) const {
  return visualRect(FModel->index(row, column)).center();
}

// Widths, titles' alignment and hidden columns, after the columns were made anew.
void TDBGrid::ApplyColumns() {
  for (int i = 0; i < FModel->ColumnCount(); ++i) {
    const TColumn& column = FModel->Column(i);
    setColumnWidth(i, column.Width);
    setColumnHidden(i, !column.Visible);
  }
}

// The window holds as many records as there are whole lines.
void TDBGrid::FitWindow() {
  FModel->SetWindowRows(VisibleRowCount());
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  // The base class goes first, so that the lines are counted after its own handling of the new
  // size.
  QTableView::resizeEvent(event);
  FitWindow();
}

void TDBGrid::updateGeometries() {
  // The base class sets the scroll bar's range from the table's rows; UpdateScrollBar then
  // replaces it with the dataset's position.
  QTableView::updateGeometries();
  UpdateScrollBar();
}

// The rows never scroll: the window moves through the dataset instead.
void TDBGrid::scrollContentsBy(int dx, int) {
  // The bar's values are positions in the dataset, not row offsets, so the vertical part is
  // dropped; passing it on would shift the rows under the window.
  if (dx) QTableView::scrollContentsBy(dx, 0);
}

// Left empty because the base search would move the current cell to another row without moving the
// dataset.
void TDBGrid::keyboardSearch(const QString&) {}

void TDBGrid::UpdateScrollBar() {
  // Setting the range or value may lead back here through the view's own updates; the flag stops
  // that recursion.
  if (FSettingBar) return;
  FSettingBar = true;
  QScrollBar* bar = verticalScrollBar();
  const TDataSet* dataSet = FModel->DataSet();
  // Records that all fit the window leave nothing to scroll: the handle fills the track.
  const bool open = dataSet && dataSet->Active() && !dataSet->IsEmpty() &&
                    FModel->rowCount() >= FModel->WindowRows();
  // Three places are shown: 0 at the beginning, 2 between, 4 at the end, which leaves room to drag
  // either way from the middle. With 10 lines and 8 records the range is 0 to 0. Bof is tested
  // first, so a dataset at both ends shows 0.
  bar->setRange(0, open ? 4 : 0);
  bar->setPageStep(1);
  bar->setSingleStep(1);
  bar->setValue(!open ? 0 : dataSet->Bof() ? 0 : dataSet->Eof() ? 4 : 2);
  FSettingBar = false;
}

void TDBGrid::ScrollBarAction(int action) {
  TDataSet* dataSet = FModel->DataSet();
  if (!dataSet || !dataSet->Active()) return;
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd:
    dataSet->MoveBy(1);
    break;
  case QAbstractSlider::SliderSingleStepSub:
    dataSet->MoveBy(-1);
    break;
  case QAbstractSlider::SliderPageStepAdd:
    dataSet->MoveBy(VisibleRowCount());
    break;
  case QAbstractSlider::SliderPageStepSub:
    dataSet->MoveBy(-VisibleRowCount());
    break;
  case QAbstractSlider::SliderToMinimum:
    dataSet->First();
    break;
  case QAbstractSlider::SliderToMaximum:
    dataSet->Last();
    break;
  default:
    return; // a drag acts when it ends
  }
  // The slider moved itself; it shows where the window stands once the action is done.
  QMetaObject::invokeMethod(
      this, [this] { UpdateScrollBar(); }, Qt::QueuedConnection);
}

// The highlight follows the current record; an open cell of a record that is no longer
// current or no longer edited closes.
void TDBGrid::FollowDataSet() {
  const int row = FModel->ActiveRow();
  const QModelIndex current = currentIndex();
  // Closing does not write the text; that happens earlier, when the dataset gathers values through
  // CommitCell.
  if (FDelegate->Editor && (row != current.row() || !FModel->Link().Editing()))
    closeEditor(FDelegate->Editor, QAbstractItemDelegate::NoHint);
  if (row < 0) {
    selectionModel()->clear();
  } else {
    int column = current.isValid() ? current.column() : 0;
    // Moves right from a hidden column to a visible one: with columns 0 and 1 hidden, 0 becomes 2.
    // The search stops at the last column at the latest.
    while (column < FModel->ColumnCount() - 1 && isColumnHidden(column))
      ++column;
    const QModelIndex target = FModel->index(row, column);
    // Selecting again is skipped when the target is already current and selected, since this runs
    // after each reload.
    if (target != current || !selectionModel()->isSelected(target))
      selectionModel()->setCurrentIndex(
          target, QItemSelectionModel::ClearAndSelect |
                      (FRowSelect ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
  }
  UpdateScrollBar();
  // The indicator glyph depends on the dataset's state, which may change while the row stays.
  verticalHeader()->viewport()->update();
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Forgotten before the base class closes it: Qt deletes editors later, so the pointer would
  // still look valid, and FollowDataSet or CommitCell could use an editor already closed.
  if (editor == FDelegate->Editor) FDelegate->Editor = nullptr;
  QTableView::closeEditor(editor, hint);
}

// The open cell's text goes into the field (the dataset gathers values before a post).
void TDBGrid::CommitCell() {
  // Goes through the delegate to the model's setData and from there to SetCellText.
  if (FDelegate->Editor) commitData(FDelegate->Editor);
}

void TDBGrid::MoveBy(int distance) {
  Guarded(this, [&] {
    if (TDataSet* dataSet = FModel->DataSet(); dataSet && dataSet->Active())
      dataSet->MoveBy(distance);
  });
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  TDataSet* dataSet = FModel->DataSet();
  const bool open = dataSet && dataSet->Active();
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
  case Qt::Key_Up:
    MoveBy(-1);
    break;
  case Qt::Key_Down:
    MoveBy(1);
    break;
  case Qt::Key_PageUp:
    MoveBy(-VisibleRowCount());
    break;
  case Qt::Key_PageDown:
    MoveBy(VisibleRowCount());
    break;
  case Qt::Key_Home:
  case Qt::Key_End:
    // Home and End alone move between columns, which is the view's business; with Ctrl they go to
    // the first or last record.
    if (!control) {
      QTableView::keyPressEvent(event); // first or last column
      return;
    }
    if (open)
      Guarded(this, [&] { event->key() == Qt::Key_Home ? dataSet->First() : dataSet->Last(); });
    break;
  case Qt::Key_Escape:
    // Cancels the row's change; with none, the window's Escape.
    if (!open || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
      // Ignoring the event passes Escape on to the parent widget, so a dialog can still close by
      // it.
      event->ignore();
      return;
    }
    Guarded(this, [&] { dataSet->Cancel(); });
    break;
  default:
    // Typed characters and F2 open the cell here, through the edit triggers set by SetReadOnly.
    QTableView::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  // Only the left button chooses a record; the right one opens the column popup.
  const QModelIndex at = indexAt(event->position().toPoint());
  if (!at.isValid() || event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const int active = FModel->ActiveRow();
  if (active >= 0 && at.row() != active) {
    TDataSet* dataSet = FModel->DataSet();
    // The dataset moves before the base class handles the click: with row 4 active, a click on row
    // 7 moves by 3. If the move fails, the click ends here and the highlight stays on the record
    // the dataset kept.
    if (!Guarded(this, [&] { dataSet->MoveBy(at.row() - active); })) return;
  }
  QTableView::mousePressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit DblClick();
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  // Turning the wheel up gives a positive delta but goes back through the records: 120 moves by
  // -1, -240 by 2.
  if (steps) MoveBy(-steps);
  event->accept();
}

// --- TColumnPopup --------------------------------------------------------------------

TColumnPopup::TColumnPopup(TDBGrid& grid, const QStringList& items) : QMenu(&grid), FGrid(grid) {
  int column = 0;
  for (const QString& caption : items) {
    if (caption == QStringLiteral("-")) {
      addSeparator();
      continue;
    }
    // Counts columns only: for the items Name, "-", Price the columns are 0 and 1, while the menu
    // positions are 0 and 2.
    const int index = column++;
    QAction* item = addAction(
        caption.isEmpty() && index < grid.ColumnCount() ? grid.Column(index).Title : caption);
    item->setCheckable(true);
    // Checked before the signal is connected, so building the menu does not call SetColumnVisible.
    item->setChecked(true);
    // The menu flips the mark first; the column follows the item's new mark.
    connect(item, &QAction::toggled, this, [this, index](bool checked) {
      // Checked at each toggle, because the menu may list more items than the grid has columns at
      // that moment.
      if (index < FGrid.ColumnCount()) FGrid.SetColumnVisible(index, checked);
    });
  }
  // With this policy the grid emits the signal connected below, which opens the menu at the
  // clicked point.
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup(FGrid.viewport()->mapToGlobal(at)); });
}

QAction* TColumnPopup::Item(int position) const {
  const QList<QAction*> list = actions();
  return position >= 0 && position < list.size() ? list[position] : nullptr;
}
