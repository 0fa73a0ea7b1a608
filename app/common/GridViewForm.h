// TGridViewForm: the grid window of a register's overview pair. Each grid (the head table;
// for the invoices also the items) is read-only and carries a right-click menu of column
// switches: one checkable item per column, "-" items separating groups. A switch lasts
// for the run, since the window is never destroyed. A double click on the head grid opens
// the pair's record view where the member names one.
#pragma once

#include "OverviewForm.h"
#include "RecordViewForm.h"

#include <span>

class TColumnPopup;
class TDBGrid;

struct TGridSpec {
  const char* Name;       // "DBGrid1"
  std::string_view Table; // short name
  const char* Group;      // the group box caption; "" none
  std::span<const TGridColumn> Columns;
  // The switch items in menu order: a column's item caption (its title when nullptr or
  // the column's Item), "-" for a separator. Empty: one item per column.
  std::span<const char* const> Items;
  const char* PopupName; // "PopupMenu1"
  const char* Hint;      // "short|long"
};

struct TGridViewParams {
  TOverviewTop Top;
  std::span<const TGridSpec> Grids;
  // The record view a double click on the first grid opens; empty: none.
  std::string_view RecordView = {};
};

// The width of a grid's column that shows field of the table of that short name: wide
// enough for the title and for the values the column can hold (a text column's size, up
// to 30 characters; 12 characters for a number), so that neither is clipped.
int ColumnWidth(const QWidget& grid, std::string_view table, const char* field,
                const QString& title);

class TGridViewForm : public TOverviewForm {
  Q_OBJECT

public:
  TGridViewForm(std::string_view formId, const TGridViewParams& params);
  ~TGridViewForm() override;

  const TGridViewParams& Params() const { return FParams; }
  TDBGrid& Grid(int index) const { return *FGrids.at(size_t(index)); }
  TColumnPopup& Popup(int index) const { return *FPopups.at(size_t(index)); }

protected:
  void FormShow() override;

private:
  const TGridViewParams& FParams;
  std::vector<TDBGrid*> FGrids;
  std::vector<TColumnPopup*> FPopups;
};
