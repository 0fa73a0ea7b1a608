/*
 * Builds a window of read-only grids from a parameter set: the constructor creates one grid and
 * one column menu per grid description, in the same order. The data sources are attached when the
 * form shows, by matching the position of a grid with its description. The form keeps a reference
 * to the parameters and reads them again on showing and on a double click, so they must outlive
 * it.
 */
#include "GridViewForm.h"

#include "DbGrid.h"
#include "Schema.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
QStringList SwitchItems(const TGridSpec& spec) {
  QStringList items;
  if (spec.Items.empty()) {
    // Without an item list the menu follows the columns, and a column's title stands in where it
    // has no caption of its own.
    for (const TGridColumn& column : spec.Columns)
      items.push_back(QString::fromUtf8(column.Item ? column.Item : column.Title));
    return items;
  }
  for (const char* item : spec.Items)
    items.push_back(QString::fromUtf8(item));
  return items;
}

} // namespace

int ColumnWidth(const QWidget& grid, std::string_view table, const char* field,
                const QString& title) {
  const Schema::TTable* definition = Schema::FindByShortName(table);
  const Schema::TColumn* column = definition ? definition->FindColumn(field) : nullptr;
  // A text column of size 50 counts as 30 characters. An unknown table or field counts as 0, which
  // leaves the title and the 70 pixel minimum to decide.
  const int chars = !column                                        ? 0
                    : column->Kind == Schema::TColumnKind::Text    ? std::min(column->Size, 30)
                    : column->Kind == Schema::TColumnKind::Memo    ? 30
                    : column->Kind == Schema::TColumnKind::Boolean ? 4
                                                                   : 12;
  // Titles are bold.
  QFont bold = grid.font();
  bold.setBold(true);
  // With a bold title 100 pixels wide and a "0" of 7 pixels, a number column gets the largest of
  // 70, 120 and 96, so 120.
  return std::max({70, QFontMetrics(bold).horizontalAdvance(title) + 20,
                   grid.fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12});
}

TGridViewForm::TGridViewForm(std::string_view formId, const TGridViewParams& params)
    : TOverviewForm(formId, params.Top), FParams(params) {
  auto* body = new QVBoxLayout(&Body());
  body->setContentsMargins(0, 0, 0, 0);
  for (const TGridSpec& spec : params.Grids) {
    auto* grid = new TDBGrid(&Body());
    grid->setObjectName(QString::fromUtf8(spec.Name));
    grid->SetReadOnly(true);
    grid->Model().SetBooleanTexts(FlagText(true), FlagText(false));
    for (const TGridColumn& column : spec.Columns) {
      const QString title = QString::fromUtf8(column.Title);
      grid->AddColumn(
          TColumn(column.Field, title, ColumnWidth(*grid, spec.Table, column.Field, title)));
    }
    SetHint(grid, QString::fromUtf8(spec.Hint));
    auto* popup = new TColumnPopup(*grid, SwitchItems(spec));
    popup->setObjectName(QString::fromUtf8(spec.PopupName));
    grid->setMinimumSize(760, 180);
    if (*spec.Group) {
      auto* box = new QGroupBox(QString::fromUtf8(spec.Group), &Body());
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(grid);
      body->addWidget(box, 1);
    } else {
      body->addWidget(grid, 1);
    }
    // Both lists grow by one for each description, which keeps an index valid for FGrids, FPopups
    // and the parameters alike.
    FGrids.push_back(grid);
    FPopups.push_back(popup);
  }
  if (!params.RecordView.empty() && !FGrids.empty())
    On(FGrids.front(), &TDBGrid::DblClick, [this] { Forms::ShowModal(FParams.RecordView); });
  FitToContents();
}

TGridViewForm::~TGridViewForm() = default;

void TGridViewForm::FormShow() {
  // The sources are set before the base class's own show step runs.
  for (size_t i = 0; i < FGrids.size(); ++i)
    FGrids[i]->SetDataSource(&SourceOf(FParams.Grids[i].Table));
  TOverviewForm::FormShow();
}
