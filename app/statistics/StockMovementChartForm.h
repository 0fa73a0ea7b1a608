// The stock movement charts: one product's warehouse movements between two dates drawn as
// a line chart over the movements listed in a grid: goods received (TForm293), goods
// issued (TForm294), both (TForm295) or the stock after each movement (TForm296). While a
// window is open it filters the shared movement table to its drawing; closing it gives the
// table back the filter, filtered flag and index it had when the window was shown.
#pragma once

#include "StatisticsForms.h"
#include "UiForms.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Ui {
class StockMovementChart;
}
class QDate;
class TChartView;
class TDBGrid;
class TFilterGuard;
class TIndexGuard;
class TQvlTable;

// What a member draws of each movement.
enum class TStockPoints {
  Receipts, // BEVET into the one series
  Issues,   // KIVET into the one series
  Both,     // BEVET above 0 into "Bevét" (red), else KIVET above 0 into "Kivét" (blue)
  Stock,    // KESZL into the one series
};

struct TStockColumn {
  const char* Field = nullptr;
  const char* Title = nullptr;
};

struct TStockMovementChartSpec {
  std::string_view FormId;
  const char* Caption;
  const char* ChartTitle;
  TStockPoints Points;
  // "MEGNEV = 'x' and \"DAT\" >= ..." with blanks around the operators, or without them.
  bool SpacedFilter;
  // The quantity condition closing the filter ("" for none).
  const char* QuantityCondition;
  // Shown titled "Figyelem" when the product has no movement in the period.
  const char* NoMovementMessage;
  // The grid's columns after MEGNEV, TTSZ and DAT; a column without a field ends them.
  std::array<TStockColumn, 4> Columns;
  // Label5, above the product chooser.
  const char* ProductLabel = "Termék";
};

class TStockMovementChartForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TStockMovementChartForm(const TStockMovementChartSpec& spec);
  ~TStockMovementChartForm() override;

  TChartView& Chart1() const;
  TDBGrid& DBGrid1() const;

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void BitBtn2Click(); // "Beállít"
  void ClearSeries();
  void DrawMovement(TQvlTable& movements);

  const TStockMovementChartSpec& FSpec;
  std::unique_ptr<Ui::StockMovementChart> FUi;
  std::unique_ptr<TFilterGuard> FSavedFilter;
  std::unique_ptr<TIndexGuard> FSavedIndex;
};

// The filter of one product's movements between two dates (both inclusive), each value
// quoted with its inner quotes doubled.
std::string StockMovementFilter(const TStockMovementChartSpec& spec, const QString& product,
                                const QDate& start, const QDate& end);

// The four windows, in the order of the menu.
const std::vector<TStatisticsForm>& StockMovementChartForms();
