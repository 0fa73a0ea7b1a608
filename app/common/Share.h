// Shares of a whole, and what a statistics window hands to the share pies and the range
// bar chart. The chart windows register their implementations here; until one is
// registered the windows that would open it open nothing.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

class TDataSet;

// A part's share of a whole in whole per cent: part × 100 / whole divided in floating
// point and rounded to the nearest whole number, an exact half to the even neighbour
// (12.5 gives 12, 37.5 gives 38). whole must not be 0.
int Share(int64_t part, int64_t whole);

// The measures of a range run's rows: the count (TAR), the net sum (BAR), the VAT sum
// (AR), the gross or single sum (ERT).
enum TShareMeasure { smCount, smNet, smVat, smGross };
inline constexpr std::array<TShareMeasure, 4> AllShareMeasures = {smCount, smNet, smVat, smGross};
// The run row's field of each measure.
inline constexpr const char* ShareMeasureFields[4] = {"TAR", "BAR", "AR", "ERT"};

// A button's wording as a window's texts give it (UTF-8).
struct TButtonText {
  std::string_view Caption{};
  std::string_view Hint{};
};

// How a measure button of a chart window shows while the window is open.
struct TMeasureButton {
  bool Enabled = true;
  QString Caption;
  QString Hint;
};

// One range (or value) against the whole: what the opener writes into a share pie before
// it shows it.
struct TSharePie {
  std::string_view Opener;         // the form id of the window that opens the pie, "TForm270"
  std::string_view PieForm;        // "TForm266", "TForm220" or the count-only "TForm298"
  QString Title;                   // the first chart title: the count measure's
  QString CategoryCaption;         // Label1, "Dátum kategória:"
  QString CategoryWord;            // v_dcsz and the selected slice's label, "Dátum kat."
  QString RowLabel;                // Label4: the row's SZOV
  QString RowCountText;            // Label5: the row's TAR text
  int RowShare = 0;                // Label6 and Label13: the row's share of the count total
  QString TotalCaption;            // Label14 of the count-only pie, "Összes ország (egész):"
  std::array<int64_t, 4> Totals{}; // v_all_elof, v_all_bar, v_all_ar, v_all_ert
  std::array<int64_t, 4> Row{};    // v_elof, v_bar, v_ar, v_ert
  std::array<QString, 4> Titles;   // v_t_elof, v_t_bar, v_t_ar, v_t_ert
  bool InvoiceWording = false;     // v_szamla
  // The measure buttons while the pie shows, by measure (the pie knows its button of
  // each); an unset one, or an empty caption or hint, stays as the pie has it.
  std::array<std::optional<TMeasureButton>, 4> Buttons;
};

// A share pie window. ShowShare fills the window from pie, draws the first pie (the
// selected slice blue, "Egyéb" red), shows it modally and, when it closes, puts its
// measure buttons back into their neutral wording.
class IShareChart {
public:
  virtual void ShowShare(const TSharePie& pie) = 0;

protected:
  ~IShareChart() = default;
};

// All ranges of a run as bars: what a result window hands to the range bar chart.
struct TRangeBars {
  std::string_view Opener;    // the form id of the result window, "TForm270"
  std::string_view ChartForm; // "TForm271" or "TForm224"
  // The chart window's caption: it tells the chart which result window opened it (the
  // chart compares it trimmed).
  QString ModeCaption;
  QString Title;       // the first chart title: the count measure's
  QString LabelEnding; // after the bar's number: ". dátum kat."
  // The run's rows (the result window's grid dataset); the chart walks them from the
  // first to the last and leaves the last current.
  TDataSet* Rows = nullptr;
  // The measure buttons while the chart shows, by measure (the chart knows its button of
  // each); an unset one, or an empty caption or hint, stays as the chart has it.
  std::array<std::optional<TMeasureButton>, 4> Buttons;
};

// The range bar chart window. ShowBars draws one red bar of the count per row, shows the
// window modally and, when it closes, puts its measure buttons back into their neutral
// wording.
class IRangeBarChart {
public:
  virtual void ShowBars(const TRangeBars& bars) = 0;

protected:
  ~IRangeBarChart() = default;
};

// The registered chart windows (not owned), or nullptr while none is registered.
IShareChart* ShareChart();
void SetShareChart(IShareChart* chart);
IRangeBarChart* RangeBarChart();
void SetRangeBarChart(IRangeBarChart* chart);
