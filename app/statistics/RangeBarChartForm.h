// The range bar charts: every range of one run as a red bar, its height the range's count
// or one of its sums. The result window that opens the chart hands over its mode, its
// first title and label ending, and the run's rows (TRangeBars); the chart draws the count
// bars, shows itself modally and afterwards puts its measure buttons back into their
// neutral wording. Its measure buttons redraw the bars from the same rows in the mode's
// own wording. Every member is one TRangeBarChartSpec with its table of modes.
#pragma once

#include "Share.h"
#include "ShareChartForm.h"
#include "UiForms.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace Ui {
class RangeBarChart;
}
class QPushButton;
class TChartView;
class TDataSet;

// One mode: the result windows it serves and the wording of its redraws.
struct TBarMode {
  std::string_view Caption{};                // the mode text, the window's caption
  std::array<std::string_view, 2> Openers{}; // its result windows
  std::string_view Stem{};                   // the titles' beginning, up to "szerinti megoszlás"
  std::string_view GrossWord{};              // the gross (ERT) measure's word in the title
  std::string_view Ending{};                 // after a bar's number: count, net and VAT bars
  std::string_view GrossEnding{};            // after a bar's number: gross bars
  bool SingleSum = false;                    // the rows carry one sum (ERT): no VAT measure
};

struct TRangeBarChartSpec {
  std::string_view FormId{};
  std::string_view Caption{};   // the design caption, replaced by every opener
  std::array<int, 4> Buttons{}; // the button number of each measure; 0: none
  // The measure words of the titles; the gross one is the mode's.
  std::array<std::string_view, 4> Words{};
  // The buttons' design wording and the neutral wording openers give back.
  std::array<TButtonText, 4> Design{};
  std::array<TButtonText, 4> Neutral{};
  std::span<const TBarMode> Modes{};
};

class TRangeBarChartForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TRangeBarChartForm(const TRangeBarChartSpec& spec);
  ~TRangeBarChartForm() override;

  // The opener's hand-over: fills the chart, shows it modally, and restores the neutral
  // wording once it has closed.
  void ShowBars(const TRangeBars& bars);
  // Fills the chart as ShowBars does, without showing it (screenshots, tests).
  void Fill(const TRangeBars& bars);
  void RestoreNeutral();

  // A measure button: redraws the bars by the measure in the mode's wording.
  void MeasureClick(TShareMeasure measure);

  const TRangeBarChartSpec& Spec() const { return FSpec; }
  TChartView& Chart1() const;
  // Button n of the window; nullptr when the member has none.
  QPushButton* Button(int number) const;
  // The mode of the opener of the showing; nullptr for an opener the member does not know.
  const TBarMode* Mode() const { return FMode; }
  // The mode of a result window, or nullptr.
  const TBarMode* ModeOf(std::string_view opener) const;

private:
  // One bar per row, numbered from 1, the value the field's; the first row is always
  // read, so a run without rows draws one bar of 0. Leaves the last row current.
  void DrawBars(TDataSet& rows, const char* field, std::string_view ending);
  QPushButton* MeasureButton(TShareMeasure measure) const;

  const TRangeBarChartSpec& FSpec;
  std::unique_ptr<Ui::RangeBarChart> FUi;
  const TBarMode* FMode = nullptr;
  TDataSet* FRows = nullptr;
};

// The router the result windows reach through RangeBarChart(): it shows the chart window
// the hand-over names when that window is registered, and nothing otherwise.
void RegisterRangeBarCharts();
