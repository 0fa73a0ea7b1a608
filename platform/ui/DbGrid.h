// The data grid: a table of a data source's records around the current one.
//
// The grid shows the window of records that its data link holds in the dataset's buffer
// ring, one row per visible line: the dataset fetches the records of that window and no
// more, so a grid opens at once over a table of any size, and the grid never asks for the
// dataset's RecordCount. Painting reads the window's records without moving the cursor
// (no scroll events run). The current record is the highlighted row: a move of the
// dataset (another control, a Locate, the navigator) moves the highlight, and a click, a
// key, the wheel or the scroll bar moves the dataset (its scroll events run once per
// move). A refresh, a filter change or a master's move reloads the window.
//
// The vertical scroll bar knows only where the window stands (at the beginning, at the
// end, between), as the toolkit's grids over datasets without record numbers do: its
// arrows and page areas move by a record and by a page, dragging it to an end goes there.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QMenu>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataLink;
class TDataSet;
class TDataSource;
class TField;
class TGridDelegate;

// One column of a grid: the field it shows, its title, width in pixels, the alignment of
// its cells and of its title, its background colour (invalid: the grid's). Cells without an
// alignment of their own follow their field, as the toolkit's columns do: numbers at the
// right, everything else at the left.
struct TColumn {
  TColumn() = default;
  TColumn(std::string fieldName, QString title, int width, Qt::Alignment alignment = {},
          Qt::Alignment titleAlignment = Qt::AlignLeft, QColor color = QColor())
      : FieldName(std::move(fieldName)), Title(std::move(title)), Width(width),
        Alignment(alignment), TitleAlignment(titleAlignment), Color(color) {}

  std::string FieldName;
  QString Title;
  int Width = 64;
  Qt::Alignment Alignment;
  Qt::Alignment TitleAlignment = Qt::AlignLeft;
  QColor Color;
  bool Visible = true;
  bool ReadOnly = false;
};

// What the row indicator shows for a row.
enum TRowIndicator { riNone, riCurrent, riEdit, riInsert };

// The grid's model: the data link's window of records as rows, the columns as columns.
// Titles are bold and navy.
class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  TDataLink& Link() const;

  // Columns; without any, the dataset's visible fields make one each when it opens.
  int AddColumn(const TColumn& column);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const TColumn& Column(int index) const { return FColumns.at(static_cast<size_t>(index)); }
  void SetColumnVisible(int index, bool visible);
  // A column's background (invalid: the grid's); its cells are painted anew.
  void SetColumnColor(int index, const QColor& color);
  // The field of a column while the dataset is open, else null.
  TField* FieldOf(int column) const;
  // Where a column's cells stand: its own alignment, else its field's.
  Qt::Alignment CellAlignment(int column) const;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // The texts Boolean fields show (not edit) with; empty: the field's own.
  void SetBooleanTexts(const QString& trueText, const QString& falseText);
  // How many records the window holds (the visible lines).
  void SetWindowRows(int rows);
  int WindowRows() const;
  // The current record's row, -1 when there is none.
  int ActiveRow() const;
  TRowIndicator Indicator(int row) const;
  // Writes text into the field of a cell of the current row, putting the record into
  // edit state first; raises what the field raises. False when it cannot be edited.
  bool SetCellText(int row, int column, const QString& text);

  // Called when the dataset gathers the controls' values (the grid writes its open cell).
  std::function<void()> OnUpdateData;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
  // The window or the current record changed (the grid moves its highlight).
  void WindowChanged();
  // The columns were made anew (the grid lays them out again).
  void ColumnsChanged();

private:
  class TGridLink;
  void Reload();
  void Rebind();
  QString CellText(int row, int column, bool forEditing) const;

  std::unique_ptr<TGridLink> FLink;
  std::vector<TColumn> FColumns;
  std::vector<TField*> FFields;
  int FRows = 0;
  bool FReadOnly = false;
  QString FTrueText, FFalseText;
  bool FDefaultColumns = false;
  bool FDestroying = false;
};

class TDBGrid : public QTableView {
  Q_OBJECT

public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSetModel& Model() const { return *FModel; }

  int AddColumn(const TColumn& column);
  int ColumnCount() const { return FModel->ColumnCount(); }
  const TColumn& Column(int index) const { return FModel->Column(index); }
  void SetColumnVisible(int index, bool visible);
  bool ColumnVisible(int index) const { return Column(index).Visible; }
  void SetColumnColor(int index, const QColor& color) { FModel->SetColumnColor(index, color); }

  // A read-only grid takes no typing; an editable one edits the current row's cells in
  // place (typing, F2 or a double click opens the cell), writing the value
  // when the cell closes or the dataset gathers values.
  bool ReadOnly() const { return FModel->ReadOnly(); }
  void SetReadOnly(bool value);
  // The whole current row is highlighted instead of its cell.
  void SetRowSelect(bool value);

  // The row of the current record in the window, -1 when none.
  int CurrentRow() const { return FModel->ActiveRow(); }
  // Lines that show records.
  int VisibleRowCount() const;
  // The middle of a cell, for clicks in tests and scripts.
  QPoint CellCenter(int row, int column) const;

signals:
  void DblClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void keyboardSearch(const QString& search) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
  friend class TGridDelegate;
  void MoveBy(int distance);
  void ScrollBarAction(int action);
  void FollowDataSet();
  void UpdateScrollBar();
  void ApplyColumns();
  void FitWindow();
  void CommitCell();

  TDataSetModel* FModel;
  TGridDelegate* FDelegate;
  bool FRowSelect = false;
  bool FSettingBar = false;
};

// The right-click menu of a grid that shows and hides its columns: one checkable item per
// column in column order, "-" standing for a separator between groups. Item positions count
// the separators, column positions do not. Every item starts checked; unchecking an item
// hides its column, checking it shows the column again in its place.
class TColumnPopup : public QMenu {
  Q_OBJECT

public:
  // items: the captions, "-" for a separator; an empty caption takes the column's title.
  TColumnPopup(TDBGrid& grid, const QStringList& items);
  // The item at a position of the menu (separators count).
  QAction* Item(int position) const;

private:
  TDBGrid& FGrid;
};
